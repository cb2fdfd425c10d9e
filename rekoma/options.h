// The start-up options (read in main.cpp): C, the duplicate window; D, the
// alias file; L, the history directory.
#pragma once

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

}  // namespace rekoma
