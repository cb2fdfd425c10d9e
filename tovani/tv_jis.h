// tovani's console layer (cursor, colours, clearing, keys), the JIS code
// conversion, the number conversion, the patch edit and the byte-position
// prompt.
//
// Every screen of tovani is drawn and every key read through the console
// layer: ANSI sequences for the console driver, one DOS call per byte, and
// keys without echo with the extended keys turned into single codes.
#pragma once

#include <stdint.h>

#include "sjis.h"
#include "tv_dump.h"

namespace tovani {

// ---- Key codes as GetKey returns them ----------------------------------------

namespace key {
constexpr uint8_t kBreak = 0x03;  // Ctrl-C, Ctrl-Break
constexpr uint8_t kLeft = 0x08;   // left arrow, Backspace, Ctrl-H
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kDown = 0x0A;   // down arrow, PgUp, Ctrl-J
constexpr uint8_t kUp = 0x0B;     // up arrow, PgDn, Ctrl-K
constexpr uint8_t kRight = 0x0C;  // right arrow, Ctrl-L
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kIns = 0x12;  // Ins, Ctrl-R
constexpr uint8_t kCls = 0x1A;  // Ctrl-Z
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kHome = 0x1E;
constexpr uint8_t kDel = 0x7F;
}  // namespace key

// A Shift-JIS lead byte as the console reads it (81h-9Fh, E0h-FCh): the byte
// after it is the second byte of the same character. The bytes of a text
// before its zero byte.
using sjis::IsLead;
using sjis::TextLength;

// ---- Console output ---------------------------------------------------------------

// Cursor to row, column (both from 1): ESC [ rr ; cc H, always two digits each.
void Locate(int row, int column);

// Colour codes: high nibble 3 (foreground) or 4 (background), low nibble
// the colour number 1..8.
namespace colour {
constexpr uint8_t kBlue = 0x31, kRed = 0x32, kMagenta = 0x33, kGreen = 0x34, kCyan = 0x35,
                  kYellow = 0x36, kWhite = 0x37, kBlack = 0x38;
constexpr uint8_t kOnBlue = 0x41, kOnRed = 0x42, kOnMagenta = 0x43, kOnGreen = 0x44, kOnCyan = 0x45,
                  kOnYellow = 0x46, kOnWhite = 0x47, kOnBlack = 0x48;
}  // namespace colour

// A colour code (colour::). On a monochrome setting background codes become
// reverse video (kOnBlack: normal) and foreground codes write nothing.
void SetColor(uint8_t code);

// White on black: colour::kWhite, then colour::kOnBlack.
void ResetColors();

// One byte to the console; an LF is preceded by a CR.
void PutChar(uint8_t c);

// count 0: the text up to its zero byte; otherwise at most count bytes,
// stopping early at a zero byte. Returns the number written.
int PutText(const char* text, int count = 0);

// The bytes of `text` from byte `from` on, written as PutText does; with
// `capitals` its one-byte letters in capitals (the second byte of a
// two-byte character stays as it is): the file field shows a name so, and
// keeps it as typed. A control byte (below 20h, and 7Fh) shows as "?": a
// name from the command line never acts on the console.
void PutShown(const char* text, int from, bool capitals);

// A formatted text (format.h's printf subset), written as PutText does.
void PutFormat(const char* format, ...);

void PutNewLine();
void Beep();
void ClearScreen();
void ClearToScreenEnd();
void ClearToLineEnd();

// A label in label colours at row, column, then ":"; the cursor ends just
// after the ":".
void ShowLabel(int row, int column, const char* text);

// A message at row 2, column 1, white on red (monochrome: reverse).
void ShowError(const char* text);

// A fault the program cannot go on after: `text` by ShowError (and again
// on the user's screen where the platform takes the program's screen away
// at the end), then the end with exit status `code`.
[[noreturn]] void FailWith(const char* text, uint8_t code);

// Row 2 from column 1: width spaces.
void ClearMessage(int width);

// ---- Keys ---------------------------------------------------------------------

// One key code: a pushed-back key first, else a key from DOS; an extended
// key through KeyTable (0 for keys not in it).
uint8_t GetKey();

// Puts c back for the next GetKey. -1 when a key is already waiting there
// (then c is lost), else 0. A pushed-back 0 is lost.
int UngetKey(uint8_t c);

// Asks up to `tries` times whether a key is waiting; a waiting key is read
// and dropped, and the answer is true.
bool PollKey(int tries);

// "どれかキーを押してください。" at row 25, column 25, then one key, dropped.
void WaitAnyKey();

// An extended key's scan code and the code GetKey gives for it.
struct KeyTableEntry {
  uint8_t scan;
  uint8_t code;
};
constexpr int kKeyTableSize = 10;
inline constexpr KeyTableEntry KeyTable[kKeyTableSize] = {
    {0x4B, key::kLeft},   // left arrow
    {0x48, key::kUp},     // up arrow
    {0x50, key::kDown},   // down arrow
    {0x4D, key::kRight},  // right arrow
    {0x52, key::kIns},    // Ins
    {0x53, key::kDel},    // Del
    {0x47, key::kHome},   // Home
    {0x4F, 0x00},         // End
    {0x49, key::kDown},   // PgUp
    {0x51, key::kUp},     // PgDn
};

// ---- JIS conversion -----------------------------------------------------------

// The Shift-JIS code of a JIS X 0208 code (first byte high, second low), or
// 0 when either byte lies outside 21h..7Eh.
uint16_t JisToShiftJis(uint16_t code);

// The J command: a range of the shown block converted from JIS.
void JisConversionDisplay(const uint8_t* buffer);

// ---- Number conversion --------------------------------------------------------

// The N command.
void NumberConversion();

// A typed number: decimal digits (1234), hexadecimal with letters (1A2B),
// with an "H" after it (12H) or an "X" or "$" before it (0X1F, X1F, $1F).
// 1 when read as decimal, 2 as hexadecimal, -1 when the text does not
// begin with a number or the number does not fit in 32 bits; sets value.
int ParseNumberText(const char* text, uint32_t* value);

// ---- Patch edit -------------------------------------------------------------

// The P command on the shown block (`buffer`): bytes entered in hex, as
// text or as a filled range into the block's entry of PatchStore, each
// shown at once highlighted; "WRITE! OK (Y/N) : " keeps them (Y) or throws
// them away (N). A block wholly past the end of the file, or a new block
// while PatchStore holds 32, is refused with a message at row 2. Returns
// the block number.
BlockNumber PatchCommand(int handle, uint8_t* buffer, BlockNumber block);

// The offset the next START POSITION prompt of the edit starts at: 0 at the
// start of every edit, then the offset after the last byte entered in hex
// or as text.
extern uint16_t PatchPosition;

// The edit of a block's working copy: entries until ESC at START POSITION.
// True when an entry changed the copy (a String entry counts, even empty).
bool EditPatchCopy(uint8_t* copy);

// Hex bytes from offset p on, two digits each, until ESC, CR on an empty
// field or the end of the block. True when a byte was entered.
bool PatchHexBytes(uint8_t* copy, uint16_t p);

// A text's bytes from offset p on, as typed (ASCII, half-width katakana,
// Shift-JIS). Always true.
bool PatchString(uint8_t* copy, uint16_t p);

// One byte value into every offset from `start` to an END POSITION chosen
// with the cursor (the ends in either order). True when the range was filled.
bool PatchFill(uint8_t* copy, uint16_t start);

// ---- Byte position prompt ---------------------------------------------------

// The offset last chosen (0..255) and the key that ended the last choice (0
// after CR or ESC, else the typed key, which is waiting for the next GetKey).
extern uint16_t SelectedPosition;
extern uint8_t PositionKey;

// A byte offset of the shown block, chosen with the cursor on its hex cell:
// label (nullptr: "START POSITION") at row, column, the offset in hex after
// it. start -1 continues from SelectedPosition. The offset, or -1 for ESC.
int PositionSelector(int row, int column, const char* label, int start);

}  // namespace tovani
