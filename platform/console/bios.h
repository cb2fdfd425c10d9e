// What the console device (device.cpp, console::device of mender.h) asks a
// home for: the BIOS's text screen, its video memory and its data area. The
// DOS home gives the real BIOS's (platform/dos16/screen.cpp), the simulated
// machine its own (platform/sim/screen_device.cpp), so that the device's
// decisions (where the cells are, which cells to have drawn again) are the
// same code on both.
#pragma once

#include <stdint.h>

namespace console {
namespace bios {

// A far address, segment and offset.
struct Address {
  uint16_t segment, offset;
};
inline bool operator==(Address a, Address b) {
  return a.segment == b.segment && a.offset == b.offset;
}
inline bool operator!=(Address a, Address b) { return !(a == b); }

// The BIOS data area: the video mode (0040:0049), the shown page's start in
// video memory (004Eh) and its cursor (0050h + page x 2, rows and columns
// from 0).
uint8_t VideoMode();
uint16_t PageStart();
void Cursor(int16_t* row, int16_t* column);

// INT 10h FEh with ES:DI = `preset`: a DOS/V BIOS answers with the address
// of its V-text buffer, from which it draws the text screen; any other
// leaves ES:DI, and so the answer, as it was.
Address TextBuffer(Address preset);

// INT 10h FFh (DOS/V): the BIOS draws `count` cells of its V-text buffer
// again from the one at `first` (a two-byte character whole, from its first
// byte on).
void Redraw(Address first, uint16_t count);

// A word of video memory.
uint16_t Word(Address at);
void SetWord(Address at, uint16_t word);

// INT 10h 06h with AL = 0: rows `top` to the last, all columns, become
// blanks in `attribute`. INT 10h 07h: rows `top` to the last move down by
// `lines`; the rows they leave are for the caller to erase.
void ClearRows(int16_t top, uint8_t attribute);
void ScrollDown(int16_t top, int16_t lines);

// A word of a memory block the device took with plat::MemoryAllocate, at a
// byte offset (the copy of cells).
uint16_t BlockWord(uint16_t block, uint16_t offset);
void SetBlockWord(uint16_t block, uint16_t offset, uint16_t word);

}  // namespace bios
}  // namespace console
