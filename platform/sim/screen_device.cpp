// The console device's screen for the mender (console/mender.h) on the
// simulated machine: the screen of Setup::console, as the BIOS data area and
// video memory show it on a real one. Writes into it are recorded, so that
// the run's result shows them too.
#include "machine.h"
#include "mender.h"

namespace console {
namespace device {

using sim::detail::Current;

void Size(int16_t* rows, int16_t* columns) {
  *rows = Screen::kRows;
  *columns = Screen::kCols;
}

void Cursor(int16_t* row, int16_t* column) {
  *row = Current().screen().CursorRow() - 1;
  *column = Current().screen().CursorCol() - 1;
}

uint16_t Cell(int16_t row, int16_t column) {
  const console::Cell& c = Current().screen().At(row + 1, column + 1);
  return static_cast<uint16_t>(c.ch | c.attr << 8);
}

// A cell written into video memory keeps its place in a two-byte character;
// what the console's reverse video flag says is for text it wrote itself.
void SetCell(int16_t row, int16_t column, uint16_t cell) {
  console::Cell c = Current().screen().At(row + 1, column + 1);
  c.ch = static_cast<uint8_t>(cell);
  c.attr = static_cast<uint8_t>(cell >> 8);
  c.reverse = false;
  Current().SetCell(row + 1, column + 1, c);
}

void EraseRows(int16_t top, int16_t row, int16_t column) {
  console::Cell blank = Current().screen().At(row + 1, column + 1);
  blank.ch = ' ';
  blank.wide = 0;
  for (int r = top + 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kCols; ++c) Current().SetCell(r, c, blank);
}

void ScrollDown(int16_t top, int16_t lines) { Current().ScrollDown(top + 1, lines); }

// The copy needs memory as DOS would give it (a block of its own): a machine
// with too little free memory has no room for it.
bool SaveCells(int16_t first, int16_t count) {
  sim::detail::Machine& m = Current();
  if ((count * 2 + 15) / 16 > m.setup().memoryParagraphs) return false;
  m.scratch.clear();
  m.scratchFirst = first;
  for (int i = first; i < first + count; ++i)
    m.scratch.push_back(m.screen().At(i / Screen::kCols + 1, i % Screen::kCols + 1));
  return true;
}

namespace {
bool SameCell(const console::Cell& a, const console::Cell& b) {
  return a.ch == b.ch && a.attr == b.attr;
}
}  // namespace

int16_t ChangedCells() {
  sim::detail::Machine& m = Current();
  int16_t changed = 0;
  for (size_t i = 0; i < m.scratch.size(); ++i) {
    const int cell = m.scratchFirst + static_cast<int>(i);
    changed +=
        !SameCell(m.scratch[i], m.screen().At(cell / Screen::kCols + 1, cell % Screen::kCols + 1));
  }
  return changed;
}

void RestoreCells() {
  sim::detail::Machine& m = Current();
  for (size_t i = 0; i < m.scratch.size(); ++i) {
    const int cell = m.scratchFirst + static_cast<int>(i);
    const int row = cell / Screen::kCols + 1, col = cell % Screen::kCols + 1;
    if (!SameCell(m.scratch[i], m.screen().At(row, col))) m.SetCell(row, col, m.scratch[i]);
  }
  ForgetCells();
}

void ForgetCells() { Current().scratch.clear(); }

}  // namespace device
}  // namespace console
