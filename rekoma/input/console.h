// rekoma's console layer: keys without echo, the cursor shape of the two
// editing modes, and the few ways the program moves the screen cursor.
// Every other part of rekoma draws only through these and the output stream
// (plat::Print, plat::PutLine).
#pragma once

#include <stdint.h>

namespace rekoma {

// One key byte, no echo, no break check. Keys without a character code come
// as 00h (key::kExtended); the next call gives their scan code.
uint8_t ReadKey();

// The keys rekoma acts on: control keys as ReadKey gives them, and the scan
// codes that follow key::kExtended. Every other key types its character or
// means nothing.
namespace key {
constexpr uint8_t kExtended = 0x00;  // a scan code follows
constexpr uint8_t kCtrlB = 0x02;
constexpr uint8_t kCtrlC = 0x03;  // Ctrl-C (and Ctrl-Break)
constexpr uint8_t kCtrlG = 0x07;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kCr = 0x0D;  // Enter
constexpr uint8_t kCtrlQ = 0x11;
constexpr uint8_t kCtrlT = 0x14;
constexpr uint8_t kCtrlY = 0x19;
constexpr uint8_t kEsc = 0x1B;
// Scan codes, the byte after kExtended.
constexpr uint8_t kHome = 0x47;
constexpr uint8_t kUp = 0x48;
constexpr uint8_t kLeft = 0x4B;
constexpr uint8_t kRight = 0x4D;
constexpr uint8_t kDown = 0x50;
constexpr uint8_t kIns = 0x52;
constexpr uint8_t kDel = 0x53;
}  // namespace key

// The cursor of insert mode when `insert`, else that of overwrite mode.
void SetCursorShape(bool insert);

// How a text of the line, the history or the alias table shows: every
// Shift-JIS character as it is, and every byte that the console would act
// on or that is no character in a form that shows it, in reverse video:
// a control byte (01h-1Fh, 7Fh) as a caret and a letter ("^[" for ESC, "^?"
// for 7Fh), a first byte that no second byte follows as its value in
// hexadecimal ("<81>"). So the screen never takes a byte of a text for a
// sequence, and every byte that runs shows. Walked by the editor's
// characters (CharBytes): a first byte takes the byte after it along.
//
// ShownWidth: the columns the first `bytes` bytes of `text` take (`bytes`
// ends on a character boundary). WriteShown: writes the text so, straight
// to standard output; with `maxColumns`, a text wider than that shows its
// start and "…" in its last two columns; `inReverse` tells that reverse
// video is on, so the marked bytes show the other way round.
int ShownWidth(const char* text, int bytes);
void WriteShown(const char* text, int maxColumns = 0, bool inReverse = false);

// Cursor to row, column (both from 1).
void MoveCursorTo(int row, int column);

// n backspaces (cursor left, nothing erased); nothing when n <= 0.
void CursorBack(int n);

// Cursor one column right.
void CursorForward();

// The bell (07h).
void Bell();

// Does the screen have the 80 columns and 25 rows that the history list and
// the help pages are laid out for (more is fine)? Asked anew on every call:
// a Linux terminal can be resized at any moment.
bool FullScreenFits();

// Writes, in two lines (Japanese, then English), that the list or the help
// is not shown because the screen is too small, with the size it needs and
// the size it has.
void SayScreenTooSmall();

// The escape sequences rekoma sends.
namespace esc {
constexpr const char* kEraseToLineEnd = "\x1b[0K";
constexpr const char* kEraseLine = "\x1b[2K";
constexpr const char* kToColumnOne = "\x1b[80D";
constexpr const char* kEraseToScreenEnd = "\x1b[0J";
constexpr const char* kEraseScreen = "\x1b[2J";
constexpr const char* kInsertLine = "\x1b[1L";
constexpr const char* kDeleteLine = "\x1b[1M";
constexpr const char* kReverse = "\x1b[7m";
constexpr const char* kNormal = "\x1b[0m";
}  // namespace esc

}  // namespace rekoma
