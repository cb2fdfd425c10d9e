// The block dump: a 256-byte block as sixteen rows of hexadecimal with a
// text column that follows DumpMode, drawn on rows 2 to 21; loading blocks
// for display; the cursor on a byte's cells; and printing.
//
// FormatBlock is a function of the block and DumpMode (and in mode "U" of
// the widths the screen gives its characters), so the screen and the
// printed listings show the same rows.
#pragma once

#include <stdint.h>

#include "platform_ports.h"

namespace tovani {

constexpr int kBlockBytes = 256;

// Blocks are numbered from 1: block n holds the file's bytes from (n - 1) x
// 256 on.
using BlockNumber = int32_t;
constexpr int kBlockRows = 16;
constexpr int kHexLineBytes =
    49;  // per row: 16 x (space, two digits), one more space before column 8
// Per row: 16 cells and a space, or a two-byte character run over into a
// 17th cell; where the screen may show UTF-8 (mode "U"), up to 28 bytes of
// UTF-8 in the 16 cells (a narrow character of three bytes in each third
// cell) and the space.
constexpr int kTextLineBytes = plat::kUnicodeScreens ? 29 : 17;

// The rows of a block: the hex lines, and the text lines with their lengths
// in bytes (17 but in mode "U").
struct FormattedBlock {
  char hex[kBlockRows][kHexLineBytes];
  char text[kBlockRows][kTextLineBytes];
  // The characters the text column shows in two cells: bit o (byte o / 8,
  // bit o % 8) when one stands from byte offset o's cell on.
  uint8_t pairs[kBlockBytes / 8];
  uint8_t textLength[kBlockRows];
};

// Whether a two-byte character starts at p[0] in the current DumpMode: 0,
// or non-zero (in modes "J" and "E" the Shift-JIS code to show).
uint16_t PairCode(const uint8_t* p);

// p[0], p[1] as a Shift-JIS two-byte character in the dump: a lead byte of
// sjis::IsLead or FDh (the dump takes FDh as one too), then a second byte of
// sjis::IsTrail (40h-7Eh, 80h-FCh).
bool IsShiftJisPair(const uint8_t* p);

void FormatBlock(const uint8_t* buffer, FormattedBlock* out);

// Rows 2 to 21 from the buffer; the cursor ends at row 22, column 1.
void ShowBlock(const uint8_t* buffer);

// The two-byte characters the text column shows since the last ShowBlock
// (FormattedBlock::pairs); the patch edit clears those it draws over.
extern uint8_t ShownPairs[kBlockBytes / 8];

// A byte that the text column shows as itself in a one-byte cell (ASCII, and
// half-width katakana but in the EUC-JP and UTF-8 modes); any other shows as
// ".".
bool ShownAsItself(uint8_t b);

// Block n of the file into the buffer, zero bytes after what was read. The
// byte count (0..256). A read error shows "READ ERROR" and ends the program
// with exit status 255.
int LoadBlock(int handle, BlockNumber n, uint8_t* buffer);

// LoadBlock and ShowBlock; "EOF" at row 2 when the block is empty.
int GotoBlock(int handle, BlockNumber n, uint8_t* buffer);

// The cursor onto the first hex digit, or the text cell, of a byte offset
// (taken modulo 256) of the shown block.
void LocateHexCell(uint16_t offset);
void LocateTextCell(uint16_t offset);

// ---- Printing -------------------------------------------------------------------

// One byte to the printer.
void PrintChar(uint8_t c);

// count 0: the text up to its zero byte; otherwise exactly count bytes.
void PrintText(const char* text, int count);

// A path as the screen shows it (PutShown): one-byte letters in capitals.
void PrintShown(const char* text);

// CR, LF.
void PrintNewLine();

// The O command: the block in the screen layout, 24 lines, no form feed.
void PrintOneBlock(const uint8_t* buffer, BlockNumber block);

// The L command: ranges of blocks asked for on row 23 and printed in the
// wide layout, six blocks to a page, each page headed by the file's path and
// ended by a form feed; until ESC or an empty start field.
void PrintRange(int handle);

// One block in the wide layout: 32 bytes to a line of 146 columns with the
// file address, 11 lines.
void PrintWideBlock(const uint8_t* buffer, BlockNumber block);

}  // namespace tovani
