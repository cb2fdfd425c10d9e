// The screen copy and the worms that crawl over the text screen while the
// saver is on. Resident: everything here runs inside the timer interrupt,
// except the initial layout, which the installing run makes (main.cpp).
#pragma once

#include <stdint.h>

#include "platform.h"

namespace zamuri {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kWorms = 10;
constexpr int kWormCells = 10;

// Cell words written by the worms: attribute 07h (light grey on black) in
// the high byte, the character in the low byte.
constexpr uint16_t kBlankCell = 0x0720;  // the cell a worm leaves
constexpr uint16_t kDotCell = 0x072E;    // a body cell
constexpr uint8_t kDot = 0x2E;           // a dot is an obstacle, whoever drew it
constexpr uint8_t kHeadBits = 0x25;      // OR-ed into the head's character

// The screen as it was when the saver started, cell by cell in screen order.
extern uint16_t ScreenBuffer[plat::kScreenCells];

// 1 when the screen is a V-text buffer (DOS/V: plat::FindTextScreen), whose
// cells show only once the BIOS has drawn them again: every cell the worms
// change is drawn again at once, with the cells whose look the change alters
// (both halves of a two-byte character it hits), and a restore draws all
// 2000. 0 on any other screen, where what is written shows at once.
extern uint16_t VTextScreen;
// 1 when the screen's cells came back while the BIOS could not be asked to
// draw them (a call of INT 10h was in progress): RedrawScreen is owed.
extern uint16_t RedrawOwed;

// Ten worms in parallel tables indexed by worm number. Each worm's ten
// cells form a ring: ringIndex is the slot of the oldest cell, which is
// also where the next head goes; the head is slot (ringIndex + 9) mod 10.
// Columns 1-80, rows 1-25.
struct WormTableState {
  int16_t columns[kWorms][kWormCells];
  int16_t rows[kWorms][kWormCells];
  uint16_t ringIndex[kWorms];
  uint16_t tries[kWorms];      // moves tried in the current step
  int16_t headColumn[kWorms];  // the head while a step is being made, and after it
  int16_t headRow[kWorms];
};
extern WormTableState WormTable;

// The worm StepWorm moves.
extern uint16_t CurrentWorm;

// Copies the 2000 cells of the screen into ScreenBuffer, and back.
void SaveScreen();
void RestoreScreen();

// On a V-text screen, has the BIOS draw all 2000 cells again; nothing on
// any other.
void RedrawScreen();

// Moves worm CurrentWorm by one cell and redraws it: its oldest cell is
// blanked, its head becomes a dot, and the new head, one random step away
// (through an edge to the opposite one) on a cell that is not a dot, gets
// 25h OR-ed into its character. After six moves onto dots the head stays
// where it was.
void StepWorm();

}  // namespace zamuri
