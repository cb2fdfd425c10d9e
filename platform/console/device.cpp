// The console device's screen for the mender (mender.h), on the BIOS's text
// screen (bios.h): its size and cursor as the BIOS keeps them; its cells in
// the shown page of text video memory (B800h, or B000h in the monochrome
// mode 7), or on a DOS/V machine in the V-text buffer that INT 10h FEh
// names (asked once, at the first look; an answer that leaves the address as
// it was is a PC's or an AX's, and every access is then what it has always
// been); the rows erased and moved by the BIOS scroll (INT 10h 06h, 07h),
// which draws what it changes itself. A cell written into a V-text buffer
// shows only once the BIOS has drawn it again (INT 10h FFh): every write
// here is followed by that, for the rows it changed, whole, so that no half
// of a two-byte character stays. The copy of cells the mender asks for
// takes a DOS memory block of its own while it is held, so that it costs
// the program no memory of its own (the program has given the rest of its
// memory back to DOS at start).
#include "bios.h"
#include "mender.h"
#include "platform.h"

namespace console {
namespace {

constexpr uint8_t kMonochromeMode = 7;

uint16_t VideoSegment() { return bios::VideoMode() == kMonochromeMode ? 0xB000 : 0xB800; }

// Where the cells are, once asked.
struct TextScreen {
  bool asked;
  bool buffered;  // a V-text buffer at `buffer`, drawn only when asked to
  bios::Address buffer;
};
TextScreen text;

bool Buffered() {
  if (!text.asked) {
    const bios::Address preset{VideoSegment(), 0};
    text.buffer = bios::TextBuffer(preset);
    text.buffered = text.buffer != preset;
    text.asked = true;
  }
  return text.buffered;
}

int16_t Columns() {
  int16_t rows, columns;
  device::Size(&rows, &columns);
  return columns;
}

// Cell `index` in screen order.
bios::Address At(int16_t index) {
  if (Buffered()) {
    return bios::Address{text.buffer.segment,
                         static_cast<uint16_t>(text.buffer.offset + index * 2)};
  }
  return bios::Address{VideoSegment(), static_cast<uint16_t>(bios::PageStart() + index * 2)};
}

uint16_t CellWord(int16_t index) { return bios::Word(At(index)); }

// On a V-text buffer, the rows that hold cells `first` to `last` are drawn
// again whole: a character never runs from one row into the next on this
// screen, so a row's first cell is always a character's.
void RedrawRows(int16_t first, int16_t last) {
  if (!Buffered()) return;
  const int16_t columns = Columns();
  const int16_t top = static_cast<int16_t>(first / columns * columns);
  bios::Redraw(At(top), static_cast<uint16_t>((last / columns + 1) * columns - top));
}

// The copy of cells: its block (0: none), where the cells start, how many.
struct Saved {
  uint16_t block;
  int16_t first, count;
};
Saved saved;

uint16_t SavedCell(int16_t i) { return bios::BlockWord(saved.block, static_cast<uint16_t>(i * 2)); }

}  // namespace

namespace device {

void Size(int16_t* rows, int16_t* columns) {
  uint8_t r, c;
  plat::ScreenSize(&r, &c);
  *rows = r;
  *columns = c;
}

void Cursor(int16_t* row, int16_t* column) { bios::Cursor(row, column); }

uint16_t Cell(int16_t row, int16_t column) {
  return CellWord(static_cast<int16_t>(row * Columns() + column));
}

void SetCell(int16_t row, int16_t column, uint16_t cell) {
  const int16_t index = static_cast<int16_t>(row * Columns() + column);
  bios::SetWord(At(index), cell);
  RedrawRows(index, index);
}

void EraseRows(int16_t top, int16_t row, int16_t column) {
  bios::ClearRows(top, static_cast<uint8_t>(Cell(row, column) >> 8));
}

void ScrollDown(int16_t top, int16_t lines) { bios::ScrollDown(top, lines); }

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
    bios::SetBlockWord(saved.block, static_cast<uint16_t>(i * 2),
                       CellWord(static_cast<int16_t>(first + i)));
  return true;
}

int16_t ChangedCells() {
  int16_t changed = 0;
  for (int16_t i = 0; i < saved.count; ++i)
    changed += SavedCell(i) != CellWord(static_cast<int16_t>(saved.first + i));
  return changed;
}

void RestoreCells() {
  for (int16_t i = 0; i < saved.count; ++i)
    bios::SetWord(At(static_cast<int16_t>(saved.first + i)), SavedCell(i));
  if (saved.count > 0) RedrawRows(saved.first, static_cast<int16_t>(saved.first + saved.count - 1));
  ForgetCells();
}

void ForgetCells() {
  if (saved.block != 0) plat::MemoryFree(saved.block);
  saved = Saved();
}

}  // namespace device
}  // namespace console
