// The console device's screen for the mender (console/mender.h): the text
// screen as the BIOS keeps it. Its size and the cursor come from the BIOS
// data area at 0040h, the cells from the shown page of text video memory
// (B800h, or B000h in the monochrome mode 7), the rows moved by the BIOS
// scroll (INT 10h function 07h). The copy of cells the mender asks for takes
// a DOS memory block of its own while it is held, so that it costs the
// program no memory of its own (the program has given the rest of its
// memory back to DOS at start).
#include "dos.h"
#include "mender.h"
#include "platform.h"

namespace {

constexpr uint16_t kBiosData = 0x0040;
constexpr uint16_t kVideoMode = 0x49, kPageStart = 0x4E, kCursors = 0x50, kPage = 0x62;

uint16_t VideoSegment() { return dos::PeekByte(kBiosData, kVideoMode) == 7 ? 0xB000 : 0xB800; }

// The byte offset of cell `index` (in screen order) of the shown page.
uint16_t CellOffset(int16_t index) {
  return static_cast<uint16_t>(dos::PeekWord(kBiosData, kPageStart) + index * 2);
}

// The copy of cells: its block (0: none), where the cells start, how many.
struct Saved {
  uint16_t block;
  int16_t first, count;
};
Saved saved;

uint16_t SavedCell(int16_t i) { return dos::PeekWord(saved.block, static_cast<uint16_t>(i * 2)); }
uint16_t ScreenCell(int16_t i) {
  return dos::PeekWord(VideoSegment(), CellOffset(saved.first + i));
}

}  // namespace

namespace console {
namespace device {

void Size(int16_t* rows, int16_t* columns) {
  uint8_t r, c;
  plat::ScreenSize(&r, &c);
  *rows = r;
  *columns = c;
}

void Cursor(int16_t* row, int16_t* column) {
  const uint16_t at = static_cast<uint16_t>(kCursors + dos::PeekByte(kBiosData, kPage) * 2);
  *column = dos::PeekByte(kBiosData, at);
  *row = dos::PeekByte(kBiosData, static_cast<uint16_t>(at + 1));
}

uint16_t Cell(int16_t row, int16_t column) {
  int16_t rows, columns;
  Size(&rows, &columns);
  return dos::PeekWord(VideoSegment(), CellOffset(static_cast<int16_t>(row * columns + column)));
}

void SetCell(int16_t row, int16_t column, uint16_t cell) {
  int16_t rows, columns;
  Size(&rows, &columns);
  dos::PokeWord(VideoSegment(), CellOffset(static_cast<int16_t>(row * columns + column)), cell);
}

// INT 10h 06h with AL = 0 clears the window (CH/CL to DH/DL) in BH's colours.
void EraseRows(int16_t top, int16_t row, int16_t column) {
  int16_t rows, columns;
  Size(&rows, &columns);
  uint16_t ax = 0x0600;
  asm volatile(
      "pushl %%ebp\n\t"
      "int $0x10\n\t"
      "popl %%ebp"
      : "+a"(ax)
      : "b"(static_cast<uint16_t>(Cell(row, column) & 0xFF00)),
        "c"(static_cast<uint16_t>(top << 8)),
        "d"(static_cast<uint16_t>((rows - 1) << 8 | (columns - 1)))
      : "memory", "cc");
}

// INT 10h 07h: AL lines, BH the attribute of the rows left (they are erased
// after), CH/CL the window's top left, DH/DL its bottom right. Some BIOSes
// change BP.
void ScrollDown(int16_t top, int16_t lines) {
  int16_t rows, columns;
  Size(&rows, &columns);
  uint16_t ax = static_cast<uint16_t>(0x0700 | lines);
  asm volatile(
      "pushl %%ebp\n\t"
      "int $0x10\n\t"
      "popl %%ebp"
      : "+a"(ax)
      : "b"(0x0700), "c"(static_cast<uint16_t>(top << 8)),
        "d"(static_cast<uint16_t>((rows - 1) << 8 | (columns - 1)))
      : "memory", "cc");
}

bool SaveCells(int16_t first, int16_t count) {
  ForgetCells();
  if (count > 0) {
    const int block = plat::MemoryAllocate(static_cast<uint16_t>((count * 2 + 15) / 16));
    if (block < 0) return false;
    saved.block = static_cast<uint16_t>(block);
  }
  saved.first = first;
  saved.count = count;
  for (int16_t i = 0; i < count; ++i)
    dos::PokeWord(saved.block, static_cast<uint16_t>(i * 2), ScreenCell(i));
  return true;
}

int16_t ChangedCells() {
  int16_t changed = 0;
  for (int16_t i = 0; i < saved.count; ++i) changed += SavedCell(i) != ScreenCell(i);
  return changed;
}

void RestoreCells() {
  for (int16_t i = 0; i < saved.count; ++i)
    dos::PokeWord(VideoSegment(), CellOffset(saved.first + i), SavedCell(i));
  ForgetCells();
}

void ForgetCells() {
  if (saved.block != 0) plat::MemoryFree(saved.block);
  saved = Saved();
}

}  // namespace device
}  // namespace console
