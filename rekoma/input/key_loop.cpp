#include "input/key_loop.h"

#include "commands/aliases.h"
#include "commands/dispatcher.h"
#include "commands/history_file.h"
#include "commands/history_list.h"
#include "format.h"
#include "input/console.h"
#include "input/history.h"
#include "input/line_editor.h"
#include "input/prompt.h"
#include "input/text.h"
#include "platform.h"

namespace rekoma {

StartOptions Options = {false, false, {0}, nullptr};
char RequestBuffer[kLineBytes];
char Prompt[kPromptBytes];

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

// Extended keys: the byte after 00h.
void ExtendedKey(uint8_t scan) {
  switch (scan) {
    case 0x47: DeleteLeft(); break;  // Home works as Backspace
    case 0x48: RecallOlder(); break;
    case 0x50: RecallNewer(); break;
    case 0x4B: MoveLeft(); break;
    case 0x4D: MoveRight(); break;
    case 0x52: ToggleInsert(); break;
    case 0x53: DeleteAtCursor(); break;
    // A letter the platform could not give as Shift-JIS (a Linux terminal's
    // character that Shift-JIS has not got, bytes that are no character).
    case plat::kScanKeyWithoutForm: RefuseKey(); break;
    default: break;  // function keys, PgUp, PgDn, End...: nothing
  }
}

void FinishLine() {
  switch (ClassifyLine()) {
    case LineKind::kListFromOldest:
      ShowHistoryList(ListMode::kContainingOldestFirst, RequestBuffer + 1);
      break;
    case LineKind::kPrefixRecall: FindNewestWithPrefix(RequestBuffer + 1); break;
    case LineKind::kListFromNewest:
      ShowHistoryList(ListMode::kBeginningNewestFirst, RequestBuffer + 1);
      break;
    case LineKind::kListMulti: ShowHistoryList(ListMode::kMultiNewestFirst, RequestBuffer + 1); break;
    case LineKind::kMultiCommand: DispatchMultiCommand(); break;
    case LineKind::kSingleCommand: DispatchCommand(); break;
  }
}

void HandleKey(uint8_t key) {
  // The key at which this system's shells end (Ctrl-D on Linux) leaves on
  // an empty line as QUIT does.
  if (key != 0 && key == plat::EndOfInputKey() && EditLine.length == 0) {
    SetText("QUIT");
    DispatchCommand();
    return;
  }
  if (IsLeadByte(key)) {
    const uint8_t second = ReadKey();
    if (IsTrailByte(second)) {
      TypeDoubleByte(key, second);
      return;
    }
    // A first byte that no second byte follows is no Shift-JIS letter: it
    // is refused, and the byte after it is a key of its own (Enter, an
    // arrow), never a first byte itself.
    RefuseKey();
    key = second;
  }
  switch (key) {
    case 0x03:  // Ctrl-C: drop the line
      plat::Print("^C\n");
      plat::Print("\n");
      ResetLine();
      return;
    case 0x07:  // Ctrl-G
    case 0x08:  // Backspace
      DeleteLeft();
      return;
    case 0x19: ResetLine(); return;       // Ctrl-Y
    case 0x02: JumpStartOrEnd(); return;  // Ctrl-B
    case 0x14: DeleteToEnd(); return;     // Ctrl-T
    case 0x11: BlankLeft(); return;       // Ctrl-Q
    case 0x0D:
      if (LineMayRun()) FinishLine();
      return;
    case 0x00: ExtendedKey(ReadKey()); return;
    case 0x09: TypeByte(' '); return;  // Tab types a space
    default: break;
  }
  if ((key >= 0x20 && key <= 0x7E) || (key >= 0xA0 && key <= 0xDF)) {
    TypeByte(key);
  } else if (key >= 0x80) {
    RefuseKey();  // 80h, FDh-FFh: letters of no Shift-JIS character
  }
  // every other byte (a control key without a meaning here) is dropped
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

LineKind ClassifyLine() {
  CopyText(RequestBuffer, kLineBytes, SkipSpaces(EditLine.text));
  switch (RequestBuffer[0]) {
    case '!': return LineKind::kListFromOldest;
    case '?': return LineKind::kPrefixRecall;
    case '#': return LineKind::kListFromNewest;
    case '$': return LineKind::kListMulti;
    default: break;
  }
  for (const char* p = RequestBuffer; *p != 0; ++p) {
    if (*p == ';') return LineKind::kMultiCommand;
  }
  return LineKind::kSingleCommand;
}

void BuildPrompt() {
  Prompt[0] = static_cast<char>('A' + plat::CurrentDrive());
  Prompt[1] = ':';
  Prompt[2] = '\\';
  char path[64];
  if (plat::CurrentDirectory(0, path) < 0) path[0] = 0;
  int length = TextLength(path);
  const char* shown = path;
  char* out = Prompt + 3;
  if (length > kPromptDirectoryMax - 1) {
    // Too deep to show whole: "\..." and the last components that fit. The
    // cut is made on a character boundary, at a backslash when one is near.
    constexpr int kTail = kPromptDirectoryMax - 4;  // after "\..."
    int start = 0;
    while (start < length - kTail) start += IsLeadByte(static_cast<uint8_t>(path[start])) ? 2 : 1;
    int cut = -1;
    for (int i = start; i < length; i += IsLeadByte(static_cast<uint8_t>(path[i])) ? 2 : 1) {
      if (path[i] == '\\') {
        cut = i;
        break;
      }
    }
    out[0] = out[1] = out[2] = '.';
    out += 3;
    if (cut >= 0) {
      start = cut;
    } else {  // one long name: cut inside it, one more character for the backslash
      start += IsLeadByte(static_cast<uint8_t>(path[start])) ? 2 : 1;
      *out++ = '\\';
    }
    shown = path + start;
    length -= start;
  }
  for (int i = 0; i < length; ++i) *out++ = shown[i];
  *out++ = '>';
  *out = 0;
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
  for (;;) HandleKey(ReadKey());
}
