#include "input/line_editor.h"

#include "format.h"
#include "input/console.h"
#include "input/history.h"
#include "input/prompt.h"
#include "input/text.h"
#include "platform.h"

namespace rekoma {

EditLineRecord EditLine = {{0}, 0, 0, 0, 0, 0};

namespace {

constexpr int kScreenColumns = 80;

int PromptLength() { return TextLength(Prompt); }

// The columns bytes from..to of the line take on the screen.
int Columns(int from, int to) { return ShownWidth(EditLine.text + from, to - from); }

// Where the character that ends right before the cursor starts. Only a walk
// from the start tells, because a second byte may have any value, also one
// of the first-byte range.
int CharBeforeCursor() {
  int start = 0;
  for (int i = 0; i < EditLine.cursor; i += CharBytes(EditLine.text, i)) start = i;
  return start;
}

// Do the `n` bytes at `from` show as `n` columns, in whole characters that
// end at from + n (or at the line's end before it)? Then bytes that take
// their place one for one leave the rest of the screen line as it is.
bool ShownAsTyped(int from, int n) {
  int i = from;
  while (i < from + n && EditLine.text[i] != 0) {
    const int bytes = CharBytes(EditLine.text, i);
    if (Columns(i, i + bytes) != bytes) return false;
    i += bytes;
  }
  return i == from + n || EditLine.text[i] == 0;
}

// Moves the bytes from `from` to the zero byte (included) by `shift`
// places: positive toward the end, negative toward the start.
void ShiftTail(int from, int shift) {
  if (shift > 0) {
    for (int i = EditLine.length; i >= from; --i) EditLine.text[i + shift] = EditLine.text[i];
  } else {
    for (int i = from; i <= EditLine.length; ++i) EditLine.text[i + shift] = EditLine.text[i];
  }
  EditLine.length = static_cast<int16_t>(EditLine.length + shift);
}

// After an insertion at the old cursor: show the tail from there and bring
// the screen cursor back behind the inserted character.
void ShowTailFrom(int from, int advance) {
  WriteShown(EditLine.text + from);
  EditLine.cursor = static_cast<int16_t>(EditLine.cursor + advance);
  CursorBack(Columns(EditLine.cursor, EditLine.length));
}

// After a deletion: erase what was on the screen line from the cursor on,
// show the tail again and come back.
void RedrawTailAfterDelete() {
  plat::Print(esc::kEraseToLineEnd);
  WriteShown(EditLine.text + EditLine.cursor);
  CursorBack(Columns(EditLine.cursor, EditLine.length));
}

// After bytes at the cursor were overwritten with `advance` typed bytes
// that took the place of something shown otherwise (a marked byte, half a
// two-byte character): the rest of the line is shown again.
void RedrawAfterOverwrite(int advance) {
  plat::Print(esc::kEraseToLineEnd);
  ShowTailFrom(EditLine.cursor, advance);
}

}  // namespace

void RefuseKey() {
  Bell();
  EditLine.keyDropped = 1;
}

void TypeByte(uint8_t c) {
  const int limit = kScreenLimit - PromptLength();
  if (EditLine.insertMode == 1 || EditLine.cursor == EditLine.length) {
    if (EditLine.length >= limit) return RefuseKey();
    ShiftTail(EditLine.cursor, 1);
    EditLine.text[EditLine.cursor] = static_cast<char>(c);
    ShowTailFrom(EditLine.cursor, 1);
    return;
  }
  if (EditLine.cursor >= limit) return RefuseKey();
  const bool inPlace = ShownAsTyped(EditLine.cursor, 1);
  EditLine.text[EditLine.cursor] = static_cast<char>(c);
  if (!inPlace) return RedrawAfterOverwrite(1);
  plat::Print("%c", c);
  ++EditLine.cursor;
}

void TypeDoubleByte(uint8_t first, uint8_t second) {
  const int limit = kScreenLimit - 1 - PromptLength();
  if (EditLine.insertMode == 0 && EditLine.cursor != EditLine.length) {
    if (EditLine.cursor >= limit) return RefuseKey();
    const bool inPlace = ShownAsTyped(EditLine.cursor, 2);
    // Only the last byte is overwritten: the line grows.
    if (EditLine.cursor == EditLine.length - 1) {
      EditLine.text[EditLine.cursor + 2] = 0;
      ++EditLine.length;
    }
    EditLine.text[EditLine.cursor] = static_cast<char>(first);
    EditLine.text[EditLine.cursor + 1] = static_cast<char>(second);
    if (!inPlace) return RedrawAfterOverwrite(2);
    plat::Print("%c%c", first, second);
    EditLine.cursor = static_cast<int16_t>(EditLine.cursor + 2);
    return;
  }
  if (EditLine.length >= limit) return RefuseKey();
  ShiftTail(EditLine.cursor, 2);
  EditLine.text[EditLine.cursor] = static_cast<char>(first);
  EditLine.text[EditLine.cursor + 1] = static_cast<char>(second);
  ShowTailFrom(EditLine.cursor, 2);
}

void MoveLeft() {
  if (EditLine.cursor == 0) return;
  const int start = CharBeforeCursor();
  CursorBack(Columns(start, EditLine.cursor));
  EditLine.cursor = static_cast<int16_t>(start);
}

void MoveRight() {
  if (EditLine.cursor == EditLine.length) return;
  // A first byte with nothing after it (malformed text) counts as one byte,
  // so the cursor never passes the end.
  const int next = EditLine.cursor + CharBytes(EditLine.text, EditLine.cursor);
  for (int n = Columns(EditLine.cursor, next); n > 0; --n) CursorForward();
  EditLine.cursor = static_cast<int16_t>(next);
}

void DeleteLeft() {
  EditLine.keyDropped = 0;
  if (EditLine.cursor == 0) return;
  const int start = CharBeforeCursor();
  const int columns = Columns(start, EditLine.cursor);
  ShiftTail(EditLine.cursor, start - EditLine.cursor);
  EditLine.cursor = static_cast<int16_t>(start);
  CursorBack(columns);
  RedrawTailAfterDelete();
}

void DeleteAtCursor() {
  EditLine.keyDropped = 0;
  if (EditLine.text[EditLine.cursor] == 0) return;
  const int width = CharBytes(EditLine.text, EditLine.cursor);
  ShiftTail(EditLine.cursor + width, -width);
  RedrawTailAfterDelete();
}

void DeleteToEnd() {
  EditLine.keyDropped = 0;
  plat::Print(esc::kEraseToScreenEnd);
  EditLine.text[EditLine.cursor] = 0;
  EditLine.length = EditLine.cursor;
}

void BlankLeft() {
  EditLine.keyDropped = 0;
  const int shown = Columns(0, EditLine.cursor);
  CursorBack(shown);
  for (int i = 0; i < EditLine.cursor; ++i) EditLine.text[i] = ' ';
  plat::ConsoleWrite(EditLine.text, static_cast<uint16_t>(EditLine.cursor));
  // Marked bytes took more columns than the blanks do: the rest moves left.
  if (shown != EditLine.cursor) RedrawTailAfterDelete();
}

void JumpStartOrEnd() {
  CursorBack(Columns(0, EditLine.cursor));
  if (EditLine.endToggle == 0) {
    EditLine.cursor = 0;
    EditLine.endToggle = 1;
  } else {
    WriteShown(EditLine.text);
    EditLine.cursor = EditLine.length;
    EditLine.endToggle = 0;
  }
}

void ToggleInsert() {
  EditLine.insertMode = EditLine.insertMode == 0 ? 1 : 0;
  SetCursorShape(EditLine.insertMode == 1);
}

bool LineMayRun() {
  if (EditLine.keyDropped == 0) return true;
  Bell();
  return false;
}

void RedrawPrompt() {
  // A line wider than the screen (a recalled entry whose marked bytes take
  // two columns each) runs on into the rows below, as the AX wraps at
  // column 80: back to the row it starts on, and erased with the rows after.
  const int at = PromptLength() + Columns(0, EditLine.cursor);
  const bool wraps = PromptLength() + Columns(0, EditLine.length) >= kScreenColumns;
  if (at >= kScreenColumns) plat::Print("\x1b[%dA", at / kScreenColumns);
  plat::Print("\x1b[%dD", at);
  plat::Print(wraps ? esc::kEraseToScreenEnd : esc::kEraseLine);
  plat::Print(esc::kToColumnOne);
  plat::Print("%s", Prompt);
}

void ResetLine() {
  RedrawPrompt();
  EditLine.text[0] = 0;
  ResetRecall();
  EditLine.cursor = 0;
  EditLine.length = 0;
  EditLine.endToggle = 0;
  EditLine.keyDropped = 0;
}

void SetText(const char* t) {
  EditLine.length = static_cast<int16_t>(CopyText(EditLine.text, kLineBytes, t));
  EditLine.cursor = EditLine.length;
  EditLine.keyDropped = 0;
}

}  // namespace rekoma
