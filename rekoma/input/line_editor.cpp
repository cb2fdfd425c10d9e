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

int PromptLength() { return TextLength(Prompt); }

bool IsLeadAt(int offset) { return IsLeadByte(static_cast<uint8_t>(EditLine.text[offset])); }

// Does a two-byte character end right before the cursor? Only a walk from
// the start tells, because a second byte may have any value, also one of
// the first-byte range.
bool TwoByteBeforeCursor() {
  bool twoByte = false;
  for (int i = 0; i < EditLine.cursor;) {
    twoByte = IsLeadAt(i) && EditLine.text[i + 1] != 0;
    i += twoByte ? 2 : 1;
  }
  return twoByte;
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
  WriteRaw(EditLine.text + from);
  EditLine.cursor = static_cast<int16_t>(EditLine.cursor + advance);
  CursorBack(EditLine.length - EditLine.cursor);
}

// After a deletion: erase what was on the screen line from the cursor on,
// show the tail again and come back.
void RedrawTailAfterDelete() {
  plat::Print(esc::kEraseToLineEnd);
  WriteRaw(EditLine.text + EditLine.cursor);
  CursorBack(EditLine.length - EditLine.cursor);
}

// A typed key that does not fit: it is dropped, with a bell, and the line
// is marked as cut short.
void DropKey() {
  Bell();
  EditLine.keyDropped = 1;
}

}  // namespace

void TypeByte(uint8_t c) {
  const int limit = kScreenLimit - PromptLength();
  if (EditLine.insertMode == 1 || EditLine.cursor == EditLine.length) {
    if (EditLine.length >= limit) return DropKey();
    ShiftTail(EditLine.cursor, 1);
    EditLine.text[EditLine.cursor] = static_cast<char>(c);
    ShowTailFrom(EditLine.cursor, 1);
    return;
  }
  if (EditLine.cursor >= limit) return DropKey();
  EditLine.text[EditLine.cursor] = static_cast<char>(c);
  plat::Print("%c", c);
  ++EditLine.cursor;
}

void TypeDoubleByte(uint8_t first, uint8_t second) {
  const int limit = kScreenLimit - 1 - PromptLength();
  if (EditLine.insertMode == 0 && EditLine.cursor != EditLine.length) {
    if (EditLine.cursor >= limit) return DropKey();
    // Only the last byte is overwritten: the line grows.
    if (EditLine.cursor == EditLine.length - 1) {
      EditLine.text[EditLine.cursor + 2] = 0;
      ++EditLine.length;
    }
    EditLine.text[EditLine.cursor] = static_cast<char>(first);
    EditLine.text[EditLine.cursor + 1] = static_cast<char>(second);
    plat::Print("%c%c", first, second);
    EditLine.cursor = static_cast<int16_t>(EditLine.cursor + 2);
    return;
  }
  if (EditLine.length >= limit) return DropKey();
  ShiftTail(EditLine.cursor, 2);
  EditLine.text[EditLine.cursor] = static_cast<char>(first);
  EditLine.text[EditLine.cursor + 1] = static_cast<char>(second);
  ShowTailFrom(EditLine.cursor, 2);
}

void MoveLeft() {
  if (EditLine.cursor == 0) return;
  const int step = (EditLine.cursor >= 2 && TwoByteBeforeCursor()) ? 2 : 1;
  CursorBack(step);
  EditLine.cursor = static_cast<int16_t>(EditLine.cursor - step);
}

void MoveRight() {
  if (EditLine.cursor == EditLine.length) return;
  // A first byte with nothing after it (malformed text) counts as one byte,
  // so the cursor never passes the end.
  if (IsLeadAt(EditLine.cursor) && EditLine.text[EditLine.cursor + 1] != 0) {
    CursorForward();
    CursorForward();
    EditLine.cursor = static_cast<int16_t>(EditLine.cursor + 2);
  } else {
    CursorForward();
    ++EditLine.cursor;
  }
}

void DeleteLeft() {
  EditLine.keyDropped = 0;
  if (EditLine.cursor == 0) return;
  const int step = (EditLine.cursor >= 2 && TwoByteBeforeCursor()) ? 2 : 1;
  ShiftTail(EditLine.cursor, -step);
  EditLine.cursor = static_cast<int16_t>(EditLine.cursor - step);
  CursorBack(step);
  RedrawTailAfterDelete();
}

void DeleteAtCursor() {
  EditLine.keyDropped = 0;
  if (EditLine.text[EditLine.cursor] == 0) return;
  const int width = (IsLeadAt(EditLine.cursor) && EditLine.text[EditLine.cursor + 1] != 0) ? 2 : 1;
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
  CursorBack(EditLine.cursor);
  for (int i = 0; i < EditLine.cursor; ++i) EditLine.text[i] = ' ';
  plat::ConsoleWrite(EditLine.text, static_cast<uint16_t>(EditLine.cursor));
}

void JumpStartOrEnd() {
  CursorBack(EditLine.cursor);
  if (EditLine.endToggle == 0) {
    EditLine.cursor = 0;
    EditLine.endToggle = 1;
  } else {
    plat::Print("%s", EditLine.text);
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
  plat::Print("\x1b[%dD", PromptLength() + EditLine.cursor);
  plat::Print(esc::kEraseLine);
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
