// The BIOS's text screen for the console device (console/bios.h,
// console/device.cpp): the BIOS data area at 0040h, video memory and DOS
// memory blocks through far access, INT 10h for the V-text buffer (FEh,
// FFh) and the scrolls (06h, 07h).
#include "bios.h"
#include "dos.h"
#include "platform.h"

namespace console {
namespace bios {
namespace {

constexpr uint16_t kBiosData = 0x0040;
constexpr uint16_t kVideoMode = 0x49, kPageStart = 0x4E, kCursors = 0x50, kPage = 0x62;

// INT 10h function AH with AL, BH, CX, DX; some BIOSes change BP.
void VideoScroll(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  asm volatile(
      "pushl %%ebp\n\t"
      "int $0x10\n\t"
      "popl %%ebp"
      : "+a"(ax)
      : "b"(bx), "c"(cx), "d"(dx)
      : "memory", "cc");
}

// The bottom right corner of the screen, as DH, DL.
uint16_t LastCell() {
  uint8_t rows, columns;
  plat::ScreenSize(&rows, &columns);
  return static_cast<uint16_t>((rows - 1) << 8 | (columns - 1));
}

}  // namespace

uint8_t VideoMode() { return dos::PeekByte(kBiosData, kVideoMode); }

uint16_t PageStart() { return dos::PeekWord(kBiosData, kPageStart); }

void Cursor(int16_t* row, int16_t* column) {
  const uint16_t at = static_cast<uint16_t>(kCursors + dos::PeekByte(kBiosData, kPage) * 2);
  *column = dos::PeekByte(kBiosData, at);
  *row = dos::PeekByte(kBiosData, static_cast<uint16_t>(at + 1));
}

Address TextBuffer(Address preset) {
  dos::AskTextBuffer(&preset.segment, &preset.offset);
  return preset;
}

void Redraw(Address first, uint16_t count) {
  dos::RedrawTextBuffer(first.segment, first.offset, count);
}

uint16_t Word(Address at) { return dos::PeekWord(at.segment, at.offset); }

void SetWord(Address at, uint16_t word) { dos::PokeWord(at.segment, at.offset, word); }

// INT 10h 06h with AL = 0 clears the window (CH/CL to DH/DL) in BH's colours.
void ClearRows(int16_t top, uint8_t attribute) {
  VideoScroll(0x0600, static_cast<uint16_t>(attribute << 8), static_cast<uint16_t>(top << 8),
              LastCell());
}

// INT 10h 07h: AL lines, BH the attribute of the rows left (the caller
// erases them), CH/CL the window's top left, DH/DL its bottom right.
void ScrollDown(int16_t top, int16_t lines) {
  VideoScroll(static_cast<uint16_t>(0x0700 | lines), 0x0700, static_cast<uint16_t>(top << 8),
              LastCell());
}

uint16_t BlockWord(uint16_t block, uint16_t offset) { return dos::PeekWord(block, offset); }

void SetBlockWord(uint16_t block, uint16_t offset, uint16_t word) {
  dos::PokeWord(block, offset, word);
}

}  // namespace bios
}  // namespace console
