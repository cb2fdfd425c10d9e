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

EditLineRecord& L = EditLine;

int PromptLength() { return TextLength(Prompt); }

bool IsLeadAt(int offset) { return IsLeadByte(static_cast<uint8_t>(L.text[offset])); }

// Does a two-byte character end right before the cursor? Only a walk from
// the start tells, because a second byte may have any value, also one of
// the first-byte range.
bool TwoByteBeforeCursor() {
  bool twoByte = false;
  for (int i = 0; i < L.cursor;) {
    twoByte = IsLeadAt(i) && L.text[i + 1] != 0;
    i += twoByte ? 2 : 1;
  }
  return twoByte;
}

// Moves the bytes from `from` to the zero byte (included) by `shift`
// places: positive toward the end, negative toward the start.
void ShiftTail(int from, int shift) {
  if (shift > 0) {
    for (int i = L.length; i >= from; --i) L.text[i + shift] = L.text[i];
  } else {
    for (int i = from; i <= L.length; ++i) L.text[i + shift] = L.text[i];
  }
  L.length = static_cast<int16_t>(L.length + shift);
}

// After an insertion at the old cursor: show the tail from there and bring
// the screen cursor back behind the inserted character.
void ShowTailFrom(int from, int advance) {
  WriteRaw(L.text + from);
  L.cursor = static_cast<int16_t>(L.cursor + advance);
  CursorBack(L.length - L.cursor);
}

// After a deletion: erase what was on the screen line from the cursor on,
// show the tail again and come back.
void RedrawTailAfterDelete() {
  plat::Print(esc::kEraseToLineEnd);
  WriteRaw(L.text + L.cursor);
  CursorBack(L.length - L.cursor);
}

// A typed key that does not fit: it is dropped, with a bell, and the line
// is marked as cut short.
void DropKey() {
  Bell();
  L.keyDropped = 1;
}

}  // namespace

void TypeByte(uint8_t c) {
  const int limit = kScreenLimit - PromptLength();
  if (L.insertMode == 1 || L.cursor == L.length) {
    if (L.length >= limit) return DropKey();
    ShiftTail(L.cursor, 1);
    L.text[L.cursor] = static_cast<char>(c);
    ShowTailFrom(L.cursor, 1);
    return;
  }
  if (L.cursor >= limit) return DropKey();
  L.text[L.cursor] = static_cast<char>(c);
  plat::Print("%c", c);
  ++L.cursor;
}

void TypeDoubleByte(uint8_t first, uint8_t second) {
  const int limit = kScreenLimit - 1 - PromptLength();
  if (L.insertMode == 0 && L.cursor != L.length) {
    if (L.cursor >= limit) return DropKey();
    if (L.cursor == L.length - 1) {  // only the last byte is overwritten: the line grows
      L.text[L.cursor + 2] = 0;
      ++L.length;
    }
    L.text[L.cursor] = static_cast<char>(first);
    L.text[L.cursor + 1] = static_cast<char>(second);
    plat::Print("%c%c", first, second);
    L.cursor = static_cast<int16_t>(L.cursor + 2);
    return;
  }
  if (L.length >= limit) return DropKey();
  ShiftTail(L.cursor, 2);
  L.text[L.cursor] = static_cast<char>(first);
  L.text[L.cursor + 1] = static_cast<char>(second);
  ShowTailFrom(L.cursor, 2);
}

void MoveLeft() {
  if (L.cursor == 0) return;
  const int step = (L.cursor >= 2 && TwoByteBeforeCursor()) ? 2 : 1;
  CursorBack(step);
  L.cursor = static_cast<int16_t>(L.cursor - step);
}

void MoveRight() {
  if (L.cursor == L.length) return;
  // A first byte with nothing after it (malformed text) counts as one byte,
  // so the cursor never passes the end.
  if (IsLeadAt(L.cursor) && L.text[L.cursor + 1] != 0) {
    CursorForward();
    CursorForward();
    L.cursor = static_cast<int16_t>(L.cursor + 2);
  } else {
    CursorForward();
    ++L.cursor;
  }
}

void DeleteLeft() {
  L.keyDropped = 0;
  if (L.cursor == 0) return;
  const int step = (L.cursor >= 2 && TwoByteBeforeCursor()) ? 2 : 1;
  ShiftTail(L.cursor, -step);
  L.cursor = static_cast<int16_t>(L.cursor - step);
  CursorBack(step);
  RedrawTailAfterDelete();
}

void DeleteAtCursor() {
  L.keyDropped = 0;
  if (L.text[L.cursor] == 0) return;
  const int width = (IsLeadAt(L.cursor) && L.text[L.cursor + 1] != 0) ? 2 : 1;
  ShiftTail(L.cursor + width, -width);
  RedrawTailAfterDelete();
}

void DeleteToEnd() {
  L.keyDropped = 0;
  plat::Print(esc::kEraseToScreenEnd);
  L.text[L.cursor] = 0;
  L.length = L.cursor;
}

void BlankLeft() {
  L.keyDropped = 0;
  CursorBack(L.cursor);
  for (int i = 0; i < L.cursor; ++i) L.text[i] = ' ';
  plat::ConsoleWrite(L.text, static_cast<uint16_t>(L.cursor));
}

void JumpStartOrEnd() {
  CursorBack(L.cursor);
  if (L.endToggle == 0) {
    L.cursor = 0;
    L.endToggle = 1;
  } else {
    plat::Print("%s", L.text);
    L.cursor = L.length;
    L.endToggle = 0;
  }
}

void ToggleInsert() {
  L.insertMode = L.insertMode == 0 ? 1 : 0;
  SetCursorShape(L.insertMode == 1);
}

bool LineMayRun() {
  if (L.keyDropped == 0) return true;
  Bell();
  return false;
}

void RedrawPrompt() {
  plat::Print("\x1b[%dD", PromptLength() + L.cursor);
  plat::Print(esc::kEraseLine);
  plat::Print(esc::kToColumnOne);
  plat::Print("%s", Prompt);
}

void ResetLine() {
  RedrawPrompt();
  L.text[0] = 0;
  ResetRecall();
  L.cursor = 0;
  L.length = 0;
  L.endToggle = 0;
  L.keyDropped = 0;
}

void SetText(const char* t) {
  L.length = static_cast<int16_t>(CopyText(L.text, kLineBytes, t));
  L.cursor = L.length;
  L.keyDropped = 0;
}

}  // namespace rekoma
