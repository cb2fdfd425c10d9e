// Resident: the screen copy and the worms.
#include "worms.h"

#include "random.h"
#include "vtext.h"

namespace zamuri {

uint16_t ScreenBuffer[plat::kScreenCells];
WormTableState WormTable;
uint16_t CurrentWorm;
uint16_t VTextScreen;
uint16_t RedrawOwed;

namespace {

// A move, by the random number modulo 4: right, left, down, up.
constexpr int16_t kColumnStep[4] = {1, -1, 0, 0};
constexpr int16_t kRowStep[4] = {0, 0, 1, -1};

// At most this many moves are tried in one step.
constexpr uint16_t kMaxTries = 6;

uint16_t CellAt(int16_t column, int16_t row) {
  return static_cast<uint16_t>((row - 1) * kColumns + (column - 1));
}

// A cell's character byte, for the walks of vtext.h.
struct ScreenByte {
  uint8_t operator()(uint16_t cell) const { return plat::VideoCharacter(cell); }
};

// The cells whose look the change of cell `cell` from the character
// `before` alters, as RedrawVideo takes them: the first in the low word,
// the count in the high one. A function of its own, so that its frame is
// gone before the BIOS is called: the BIOS runs on the resident part's
// stack, which is small.
__attribute__((noinline)) uint32_t ChangedCells(uint16_t cell, uint8_t before) {
  uint16_t first, count;
  plat::vtext::ChangedSpan(ScreenByte(), plat::kScreenCells, cell, before, &first, &count);
  return static_cast<uint32_t>(count) << 16 | first;
}

// A worm's write: the whole cell, or with `characterOnly` its character
// byte alone (the low byte of `value`). On a V-text screen the BIOS then
// draws again the cells whose look the change alters.
void Draw(uint16_t cell, uint16_t value, bool characterOnly) {
  const uint8_t before = VTextScreen != 0 ? plat::VideoCharacter(cell) : 0;
  if (characterOnly) {
    plat::SetVideoCharacter(cell, static_cast<uint8_t>(value));
  } else {
    plat::SetVideoCell(cell, value);
  }
  if (VTextScreen == 0) return;
  const uint32_t span = ChangedCells(cell, before);
  plat::RedrawVideo(static_cast<uint16_t>(span), static_cast<uint16_t>(span >> 16));
}

}  // namespace

void SaveScreen() { plat::CopyFromVideo(ScreenBuffer); }

void RestoreScreen() { plat::CopyToVideo(ScreenBuffer); }

void RedrawScreen() {
  if (VTextScreen != 0) plat::RedrawVideo(0, plat::kScreenCells);
}

void StepWorm() {
  const uint16_t w = CurrentWorm;
  if (w >= kWorms) return;
  WormTableState& t = WormTable;
  // The ring's arithmetic without division: (oldest + 9) mod 10 is the slot
  // before the oldest, (oldest + 1) mod 10 the one after it.
  const uint16_t oldest = t.ringIndex[w];
  const uint16_t head = static_cast<uint16_t>(oldest == 0 ? kWormCells - 1 : oldest - 1);

  Draw(CellAt(t.columns[w][oldest], t.rows[w][oldest]), kBlankCell, false);
  Draw(CellAt(t.columns[w][head], t.rows[w][head]), kDotCell, false);

  // Each try starts again from the head before the step; the seventh pass
  // gives up and leaves the head there, on the dot just drawn.
  t.tries[w] = 0;
  for (;;) {
    t.headColumn[w] = t.columns[w][head];
    t.headRow[w] = t.rows[w][head];
    if (t.tries[w]++ >= kMaxTries) break;
    const unsigned move = static_cast<unsigned>(Random()) % 4;
    int16_t column = static_cast<int16_t>(t.headColumn[w] + kColumnStep[move]);
    int16_t row = static_cast<int16_t>(t.headRow[w] + kRowStep[move]);
    if (column > kColumns) column = 1;
    if (column < 1) column = kColumns;
    if (row > kRows) row = 1;
    if (row < 1) row = kRows;
    t.headColumn[w] = column;
    t.headRow[w] = row;
    if (plat::VideoCharacter(CellAt(column, row)) != kDot) break;
  }

  const uint16_t cell = CellAt(t.headColumn[w], t.headRow[w]);
  Draw(cell, static_cast<uint16_t>(plat::VideoCharacter(cell) | kHeadBits), true);
  t.columns[w][oldest] = t.headColumn[w];
  t.rows[w][oldest] = t.headRow[w];
  t.ringIndex[w] = static_cast<uint16_t>(oldest == kWormCells - 1 ? 0 : oldest + 1);
}

}  // namespace zamuri
