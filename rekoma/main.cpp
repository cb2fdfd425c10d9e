// rekoma: a command-line front end. The start: the options, the history
// file, the banner and the prompt; then the key loop (input/key_loop.cpp)
// until a command ends the program.
#include "commands/aliases.h"
#include "commands/history_file.h"
#include "format.h"
#include "input/console.h"
#include "input/history.h"
#include "input/key_loop.h"
#include "input/line_editor.h"
#include "input/prompt.h"
#include "input/text.h"
#include "options.h"
#include "platform.h"

namespace rekoma {

StartOptions Options = {false, false, {0}, nullptr};

namespace {

// The number at the start of an option C value (blanks skipped, optional
// sign, no digits gives 0), as its absolute value modulo 21. The modulo is
// taken digit by digit, so any length of number gives the right window.
int16_t DuplicateWindowFrom(const char* value) {
  while (*value == ' ' || *value == '\t') ++value;
  if (*value == '-' || *value == '+') ++value;
  int window = 0;
  for (; *value >= '0' && *value <= '9'; ++value) window = (window * 10 + (*value - '0')) % 21;
  return static_cast<int16_t>(window);
}

void TakeHistoryDirectory(const char* value) {
  Options.historyDirGiven = true;
  if (TextLength(value) < kHistoryDirBytes) {
    CopyText(Options.historyDir, kHistoryDirBytes, value);
    Options.historyDirTooLong = nullptr;
  } else {
    Options.historyDir[0] = 0;
    Options.historyDirTooLong = value;
  }
}

}  // namespace

void ReadOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == 0 || arg[1] == 0) continue;
    const char* value = arg + 2;
    switch (arg[1]) {
      case 'C':
      case 'c': SetDuplicateWindow(DuplicateWindowFrom(value)); break;
      case 'D':
      case 'd':
        Options.aliasesEnabled = true;
        LoadAliasFile(value);
        break;
      case 'L':
      case 'l': TakeHistoryDirectory(value); break;
      default: break;  // not an option of ours: ignored
    }
  }
}

}  // namespace rekoma

int plat::ProgramMain(int argc, char** argv) {
  using namespace rekoma;
  SetCursorShape(false);
  plat::InstallBreakContinue();
  Prompt[1] = ':';
  Prompt[2] = 0;
  ReadOptions(argc, argv);
  LoadHistoryFile();
  EditLine.text[0] = 0;
  EditLine.cursor = EditLine.length = 0;
  plat::PutLine("\nＲＥＫＯＭＡ Ｖｅｒ１．３５（ＡＸ版）");
  plat::PutLine("\"HIST\"と入力するとＨＥＬＰメッセージが表示されます\n");
  BuildPrompt();
  plat::Print("%s", Prompt);
  RunKeyLoop();
}
