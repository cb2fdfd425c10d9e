// The line being typed at the prompt and every editing key of the key loop.
// The screen follows the text by sending only what changed: backspaces and
// escape sequences for moves, the changed tail of the line, and erase
// sequences for what is left over. Two-byte Shift-JIS characters move,
// delete and insert as one unit.
#pragma once

#include <stdint.h>

namespace rekoma {

constexpr int kLineBytes = 78;  // at most 77 bytes of text and a zero byte
constexpr int kScreenLimit = 77;  // prompt and text never take more columns by typing

struct EditLineRecord {
  char text[kLineBytes];
  int16_t cursor;      // byte offset of the cursor, 0..length
  int16_t length;      // bytes before the zero byte
  int16_t insertMode;  // 0 overwrite (at start), 1 insert; lasts across lines
  int16_t endToggle;   // next Ctrl-B: 0 to the start, 1 to the end
  // 1 once a typed key was dropped (the line was full, or the key had no
  // Shift-JIS form), until an editing key (a deletion, Ctrl-Y, a recall)
  // changes the line: until then Enter only rings, so that a line cut
  // short is never run.
  int16_t keyDropped;
};

extern EditLineRecord EditLine;

// A key that cannot be held in the line (it does not fit, or it is a
// letter that Shift-JIS has not got): the bell rings, the key is dropped and
// the line is marked as cut short (keyDropped).
void RefuseKey();
// A typed character; one that does not fit is refused.
void TypeByte(uint8_t c);
void TypeDoubleByte(uint8_t first, uint8_t second);
void MoveLeft();
void MoveRight();
void DeleteLeft();
void DeleteAtCursor();
void DeleteToEnd();
void BlankLeft();
void JumpStartOrEnd();
void ToggleInsert();

// Enter: true when the line may be run. On a line that lost a key (see
// keyDropped) it rings the bell instead.
bool LineMayRun();

// Erases the screen line and writes the prompt; the text is not changed.
void RedrawPrompt();
// A fresh, empty line behind a freshly written prompt; insert mode stays.
void ResetLine();
// Puts t (cut to 77 bytes) into the line with the cursor at its end;
// writes nothing.
void SetText(const char* t);

}  // namespace rekoma
