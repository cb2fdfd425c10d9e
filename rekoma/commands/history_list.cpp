#include "commands/history_list.h"

#include "commands/dispatcher.h"
#include "format.h"
#include "input/console.h"
#include "input/history.h"
#include "input/key_loop.h"
#include "input/line_editor.h"
#include "input/prompt.h"
#include "input/text.h"
#include "platform.h"

namespace rekoma {

namespace {

constexpr int kListRows = 23;  // rows 1..23 show entries; 24 and 25 stay empty
// An entry shows in at most 79 columns: one that filled column 80 would
// move the AX's cursor to the next row. A wider one (its control bytes
// shown as two columns each) ends in "…"; Space takes it out whole.
constexpr int kEntryColumns = 79;

int16_t MatchList[kHistoryEntries];
int16_t matchCount;
int16_t selectedIndex;
int16_t selectedRow;

constexpr const char* kNoMatchMessage[3] = {
    "一致する部分のあるコマンドは登録されていません\n",
    "それで始まるコマンドは登録されていません\n",
    "それを含む複数コマンドは登録されていません\n",
};

// Exact byte comparisons: letters keep their case, character boundaries
// are not looked at.
bool Contains(const char* text, const char* filter) {
  const int t = TextLength(text), f = TextLength(filter);
  for (int offset = 0; offset <= t - f; ++offset) {
    if (StartsWith(text + offset, filter, f)) return true;
  }
  return false;
}

bool BeginsWith(const char* text, const char* filter) { return StartsWith(text, filter, TextLength(filter)); }

bool HasSemicolon(const char* text) {
  for (; *text != 0; ++text) {
    if (*text == ';') return true;
  }
  return false;
}

bool Matches(ListMode mode, const char* text, const char* filter) {
  switch (mode) {
    case ListMode::kContainingOldestFirst: return Contains(text, filter);
    case ListMode::kBeginningNewestFirst: return BeginsWith(text, filter);
    case ListMode::kMultiNewestFirst: break;
  }
  return HasSemicolon(text) && Contains(text, filter);
}

bool SameText(const char* a, const char* b) {
  const int n = TextLength(a);
  return n == TextLength(b) && StartsWith(a, b, n);
}

// The "!" list runs oldest first, the others newest first; a text that
// occurs several times is listed once, where it is met first in that order.
void BuildMatchList(ListMode mode, const char* filter) {
  matchCount = 0;
  const int count = EntryCount();
  for (int k = 0; k < count; ++k) {
    const int i = mode == ListMode::kContainingOldestFirst ? k : count - 1 - k;
    const char* text = EntryAt(i);
    if (!Matches(mode, text, filter)) continue;
    bool repeat = false;
    for (int p = 0; p < matchCount && !repeat; ++p) repeat = SameText(EntryAt(MatchList[p]), text);
    if (!repeat) MatchList[matchCount++] = static_cast<int16_t>(i);
  }
}

const char* SelectedText() { return EntryAt(MatchList[selectedIndex]); }

void DrawPage(int start) {
  MoveCursorTo(1, 1);
  for (int row = 1; row <= kListRows && start + row - 1 < matchCount; ++row) {
    WriteShown(EntryAt(MatchList[start + row - 1]), kEntryColumns);
    plat::Print(esc::kEraseToLineEnd);
    plat::Print("\n");
  }
  plat::Print(esc::kEraseToScreenEnd);
}

void Highlight() {
  plat::Print(esc::kReverse);
  WriteShown(SelectedText(), kEntryColumns, true);
  plat::Print(esc::kNormal);
}

void Unhighlight() {
  plat::Print(esc::kNormal);
  WriteShown(SelectedText(), kEntryColumns);
}

// Moves the bar to `row` and shows it there; the cursor stays at column 1.
void ShowBarAt(int row) {
  MoveCursorTo(row, 1);
  Highlight();
  MoveCursorTo(row, 1);
}

void RedrawWithSelectionAtTop() {
  selectedRow = 1;
  MoveCursorTo(1, 1);
  DrawPage(selectedIndex);
  ShowBarAt(1);
}

void MoveUp() {
  if (selectedIndex == 0) return;
  Unhighlight();
  --selectedIndex;
  if (selectedRow > 1) {
    --selectedRow;
    ShowBarAt(selectedRow);
    return;
  }
  // On the top row: scroll the list down by one row.
  MoveCursorTo(kListRows, 1);
  plat::Print(esc::kEraseLine);
  plat::Print(esc::kToColumnOne);
  MoveCursorTo(1, 1);
  plat::Print(esc::kInsertLine);
  ShowBarAt(1);
}

void MoveDown() {
  if (selectedIndex == matchCount - 1) return;
  Unhighlight();
  ++selectedIndex;
  if (selectedRow < kListRows) {
    ++selectedRow;
    ShowBarAt(selectedRow);
    return;
  }
  // On the bottom row: scroll the list up by one row.
  MoveCursorTo(1, 1);
  plat::Print(esc::kDeleteLine);
  ShowBarAt(kListRows);
}

void NextPage() {
  const int next = selectedIndex + kListRows + 1 - selectedRow;
  if (next >= matchCount) return;
  selectedIndex = static_cast<int16_t>(next);
  RedrawWithSelectionAtTop();
}

void PreviousPage() {
  const int previous = selectedIndex - kListRows;
  if (previous < 0) return;
  selectedIndex = static_cast<int16_t>(previous);
  RedrawWithSelectionAtTop();
}

void Execute() {
  plat::Print(esc::kEraseScreen);
  SetText(SelectedText());
  switch (ClassifyLine()) {
    case LineKind::kMultiCommand: DispatchMultiCommand(); break;
    case LineKind::kSingleCommand: DispatchCommand(); break;
    default:
      // A hand-edited history can hold a list or recall request; it is not
      // run again from here. The user gets a fresh prompt.
      ResetLine();
      break;
  }
}

void TakeOut() {
  plat::Print(esc::kEraseScreen);
  SetText(SelectedText());
  ResetRecall();
  plat::Print("%s", Prompt);
  WriteShown(EditLine.text);
}

// Leaves the list because the terminal shrank while it was shown.
void LeaveTooSmall() {
  plat::Print(esc::kEraseScreen);
  SayScreenTooSmall();
  ResetLine();
}

}  // namespace

void ShowHistoryList(ListMode mode, const char* filter) {
  if (!FullScreenFits()) {  // nothing is drawn: the line below the request says why
    plat::Print("\n");
    SayScreenTooSmall();
    ResetLine();
    return;
  }
  selectedIndex = 0;
  selectedRow = 1;
  plat::Print(esc::kEraseScreen);
  if (EntryCount() == 0) {
    plat::PutLine("コマンドはまだ登録されていません\n");
    ResetLine();
    return;
  }
  BuildMatchList(mode, filter);
  if (matchCount == 0) {
    plat::PutLine(kNoMatchMessage[static_cast<uint8_t>(mode)]);
    ResetLine();
    return;
  }
  DrawPage(0);
  ShowBarAt(selectedRow);
  for (;;) {
    const uint8_t key = ReadKey();
    // An extended key brings its scan code, a two-byte character its second
    // byte: read with the first, they are never taken for keys of their own.
    const uint8_t second = key == key::kExtended || IsLead(key) ? ReadKey() : 0;
    if (!FullScreenFits()) {
      LeaveTooSmall();
      return;
    }
    switch (key) {
      case key::kExtended:
        switch (second) {
          case key::kUp: MoveUp(); break;
          case key::kDown: MoveDown(); break;
          default: break;
        }
        break;
      case 'Q':
      case 'q': PreviousPage(); break;
      case 'Z':
      case 'z': NextPage(); break;
      case key::kEsc:
        plat::Print(esc::kEraseScreen);
        ResetLine();
        return;
      case key::kCr: Execute(); return;
      case ' ': TakeOut(); return;
      default: break;  // two-byte characters too (セ ends in the Z byte)
    }
  }
}

}  // namespace rekoma
