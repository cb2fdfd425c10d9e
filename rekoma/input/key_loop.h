// The key loop: every key of the command line is read here and typed,
// edited with or, at Enter, the finished line sorted and handed on.
#pragma once

#include "input/line_editor.h"

namespace rekoma {

// Reads and handles keys until a command ends the program (QUIT, LO; on
// Linux also the end of the input).
[[noreturn]] void RunKeyLoop();

enum class LineKind {
  kListFromOldest,  // "!"
  kPrefixRecall,    // "?"
  kListFromNewest,  // "#"
  kListMulti,       // "$"
  kMultiCommand,    // holds ";"
  kSingleCommand,
};

// The finished line without its leading spaces.
extern char RequestBuffer[kLineBytes];

// Copies the line into RequestBuffer and tells what kind of line it is.
LineKind ClassifyLine();

}  // namespace rekoma
