#include "input/key_loop.h"

#include "commands/dispatcher.h"
#include "commands/history_list.h"
#include "format.h"
#include "input/console.h"
#include "input/history.h"
#include "input/line_editor.h"
#include "input/text.h"
#include "platform.h"

namespace rekoma {

char RequestBuffer[kLineBytes];

namespace {

// Extended keys: the scan code after key::kExtended.
void ExtendedKey(uint8_t scan) {
  switch (scan) {
    case key::kHome: DeleteLeft(); break;  // Home works as Backspace
    case key::kUp: RecallOlder(); break;
    case key::kDown: RecallNewer(); break;
    case key::kLeft: MoveLeft(); break;
    case key::kRight: MoveRight(); break;
    case key::kIns: ToggleInsert(); break;
    case key::kDel: DeleteAtCursor(); break;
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
  if (IsLead(key)) {
    const uint8_t second = ReadKey();
    if (IsTrail(second)) {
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
    case key::kCtrlC:  // drop the line
      plat::Print("^C\n");
      plat::Print("\n");
      ResetLine();
      return;
    case key::kCtrlG:
    case key::kBackspace: DeleteLeft(); return;
    case key::kCtrlY: ResetLine(); return;
    case key::kCtrlB: JumpStartOrEnd(); return;
    case key::kCtrlT: DeleteToEnd(); return;
    case key::kCtrlQ: BlankLeft(); return;
    case key::kCr:
      if (LineMayRun()) FinishLine();
      return;
    case key::kExtended: ExtendedKey(ReadKey()); return;
    case key::kTab: TypeByte(' '); return;  // Tab types a space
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

void RunKeyLoop() {
  for (;;) HandleKey(ReadKey());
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

}  // namespace rekoma
