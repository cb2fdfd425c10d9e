// Program entry: start-up options, the request buffer and the sorting of
// finished lines.
#pragma once

#include "input/line_editor.h"

namespace rekoma {

// The history directory option holds at most 49 bytes and a zero byte.
constexpr int kHistoryDirBytes = 50;

struct StartOptions {
  bool aliasesEnabled;          // option D was given (whether or not its file was read)
  bool historyDirGiven;         // option L was given
  char historyDir[kHistoryDirBytes];
  const char* historyDirTooLong;  // the value of an option L that did not fit, else null
};
extern StartOptions Options;

// Reads the arguments after the program name, left to right.
void ReadOptions(int argc, char** argv);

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
