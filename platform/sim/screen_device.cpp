// The BIOS's text screen for the console device (console/bios.h,
// console/device.cpp) on the simulated machine: the screen of
// Setup::console, laid out in video memory as on a real one. On an AX (and
// DOSBox, DOSBox-X) its cells are the shown page at B800:0000; on a DOS/V
// machine they are the V-text buffer at C402:0000, which INT 10h FEh names,
// and B800h reads back FFh and shows nothing. The BIOS data area answers
// for mode 3, page 0 and the console's cursor. Writes into the screen are
// recorded, so that the run's result shows them too; on DOS/V the BIOS's
// own (its scrolls) are drawn at once, cells written into the buffer only
// when INT 10h FFh asks.
#include <stdio.h>

#include "bios.h"
#include "hardware.h"
#include "machine.h"
#include "platform.h"

namespace console {
namespace bios {
namespace {

using sim::detail::Current;
using sim::detail::Machine;

constexpr uint16_t kTextVideo = 0xB800;
constexpr Address kVText{0xC402, 0x0000};
constexpr int kCells = Screen::kRows * Screen::kCols;

// The cell of the screen at `at`, or -1 where the machine shows no cell
// (B800h on DOS/V). Any other address is a fault of the program.
int CellIndex(Address at) {
  Machine& m = Current();
  const Address base = m.VText() ? kVText : Address{kTextVideo, 0};
  const long index = (static_cast<long>(at.offset) - base.offset) / 2;
  if (at.segment == base.segment && at.offset % 2 == 0 && index >= 0 && index < kCells) {
    return static_cast<int>(index);
  }
  if (m.VText() && at.segment == kTextVideo) return -1;
  char why[96];
  snprintf(why, sizeof why, "the console device reached %04X:%04X, which is no cell of the screen",
           at.segment, at.offset);
  sim::detail::MachineFault(why);
}

const console::Cell& CellAt(int index) {
  return Current().screen().At(index / Screen::kCols + 1, index % Screen::kCols + 1);
}

console::Cell Blank(uint8_t attribute) {
  console::Cell blank;
  blank.attr = attribute;
  return blank;
}

}  // namespace

uint8_t VideoMode() { return 3; }

uint16_t PageStart() { return 0; }

void Cursor(int16_t* row, int16_t* column) {
  *row = static_cast<int16_t>(Current().screen().CursorRow() - 1);
  *column = static_cast<int16_t>(Current().screen().CursorCol() - 1);
}

Address TextBuffer(Address preset) { return Current().VText() ? kVText : preset; }

void Redraw(Address first, uint16_t count) {
  const int index = CellIndex(first);
  if (!Current().VText() || index < 0) {
    sim::detail::MachineFault("INT 10h FFh on a screen that is no V-text buffer");
  }
  Current().Redraw(index, count);
}

uint16_t Word(Address at) {
  const int index = CellIndex(at);
  if (index < 0) return 0xFFFF;
  const console::Cell& c = CellAt(index);
  return static_cast<uint16_t>(c.ch | c.attr << 8);
}

// A cell written into video memory keeps its place in a two-byte character;
// what the console's reverse video flag says is for text it wrote itself.
void SetWord(Address at, uint16_t word) {
  const int index = CellIndex(at);
  if (index < 0) return;
  console::Cell c = CellAt(index);
  c.ch = static_cast<uint8_t>(word);
  c.attr = static_cast<uint8_t>(word >> 8);
  c.reverse = false;
  Current().SetCell(index / Screen::kCols + 1, index % Screen::kCols + 1, c, false);
}

void ClearRows(int16_t top, uint8_t attribute) {
  for (int r = top + 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kCols; ++c) Current().SetCell(r, c, Blank(attribute), true);
}

void ScrollDown(int16_t top, int16_t lines) { Current().ScrollDown(top + 1, lines); }

// The copy the device keeps in a block of the machine's memory
// (plat::MemoryAllocate): the host blocks of platform/hostmem, checked.
uint16_t BlockWord(uint16_t block, uint16_t offset) {
  uint16_t word;
  plat::FarGet(&word, block, offset, sizeof word);
  return word;
}

void SetBlockWord(uint16_t block, uint16_t offset, uint16_t word) {
  plat::FarPut(block, offset, &word, sizeof word);
}

}  // namespace bios
}  // namespace console
