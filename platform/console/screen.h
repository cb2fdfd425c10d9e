// The AX text screen as the console driver keeps it: 80x25 cells of a
// character byte and an attribute, fed with the bytes a program writes and
// read through the console's language (language.h): Shift-JIS (a two-byte
// character takes two cells and never starts in column 80), CR, LF, BS (one
// column left, nothing erased), 0Ch (one column right), BEL, TAB, and the
// ANSI sequences CUP (H, f), CUU/CUD/CUF/CUB (A B C D), ED (0J 1J 2J, 2J also
// homes the cursor), EL (0K 1K 2K), IL (L), DL (M), SGR (m: 0, 1, 4, 5, 7, 8,
// colours 30-37 and 40-47), save/restore cursor (s, u). Writing column 80
// wraps at once; a line feed on row 25 scrolls. A control byte the console
// does not act on takes a cell and shows its glyph, as on a PC.
#pragma once

#include <stdint.h>

#include <string>

#include "language.h"

namespace console {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;   // PC attribute: low nibble foreground, bit 4-6 background,
                         // bit 7 blink; as displayed (reverse video already swapped)
  uint8_t wide = 0;      // 0: a one-cell character; 1, 2: first, second half of a
                         // two-byte character (ch holds its first, second byte)
  bool reverse = false;  // written in reverse video (SGR 7)
  // A character beyond Shift-JIS that the posix home's writer put there
  // (PutUnicode): its code, in both halves of a wide one; ch holds "?".
  uint32_t unicode = 0;
};

// What the next character is written with: SGR's state.
struct Pen {
  uint8_t attr = 0x07;   // PC attribute before reverse video and concealing
  bool reverse = false;  // SGR 7
  bool conceal = false;  // SGR 8: the foreground takes the background's colour
  bool operator==(const Pen& o) const {
    return attr == o.attr && reverse == o.reverse && conceal == o.conceal;
  }
  bool operator!=(const Pen& o) const { return !(*this == o); }
};

// Where a console's rules differ from the AX console's (measured on the
// emulators most people run DOS programs in; see mender.h).
struct Rules {
  bool eraseDisplayErasesAll = false;  // ESC[0J, 1J: the whole screen, cursor home
  bool eraseLineFromCursor = false;    // ESC[1K, 2K: as ESC[0K
  bool insertLinesIgnored = false;     // ESC[nL does nothing
  bool deleteLinesKeepColumn = false;  // ESC[nM leaves the cursor's column as it was
  // Until the first SGR, and after every SGR whose last value is 0 (ESC[0m,
  // ESC[m), characters are written without colours: each cell keeps the
  // attribute it had. Erases still use the pen's.
  bool plainTextAfterReset = false;
};
constexpr Rules kAxRules{};
constexpr Rules kDosBoxRules{true, true, true, true, true};      // DOSBox 0.74's console
constexpr Rules kDosBoxXRules{true, true, false, false, false};  // DOSBox-X's, machine=jega
constexpr Rules kDosVRules{true, true, true, true, false};       // a DOS/V console's

class Screen {
 public:
  static constexpr int kRows = console::kRows, kCols = console::kCols;
  Screen();
  explicit Screen(const Rules& rules);
  void Feed(const std::string& bytes);
  // One action of the console's language (for readers with a parser of their own).
  void Apply(const Action& action);
  void Clear();
  // Every cell blank and the cursor home; the pen and the saved position stay.
  void Erase();
  // Row r (1..25) as Shift-JIS bytes, trailing spaces removed.
  std::string Row(int r) const;
  const Cell& At(int row, int col) const;  // 1-based
  int CursorRow() const { return row_ + 1; }
  int CursorCol() const { return col_ + 1; }
  bool Reverse(int row, int col) const;  // the cell is in reverse video
  const Pen& pen() const { return pen_; }
  // All 25 rows converted to UTF-8 (control bytes as control pictures),
  // numbered, for failure messages.
  std::string Dump() const;
  // Changes a program makes in video memory rather than through the
  // console: one cell (1-based, as At), and rows `top` (1-based) to 25
  // moved down by `lines`, the last ones falling off and the rows they leave
  // keeping what they held (as the BIOS scroll leaves them to be erased).
  void SetCell(int row, int col, const Cell& cell);
  // A character beyond Shift-JIS written at the cursor as a character of
  // `cells` cells (1 or 2) is, for a home whose screen shows Unicode.
  void PutUnicode(uint32_t code, int cells);
  void ScrollDown(int top, int lines);
  // Whether the console wrote the cell (1-based) since the last
  // ForgetWrites: a character, an erase, a scroll or a line moved. A cell
  // that only lost its other half of a two-byte character (blanked, above)
  // and cells changed through SetCell and ScrollDown are not written. (A
  // DOS/V console draws what it writes, and only that.)
  bool ConsoleWrote(int row, int col) const;
  void ForgetWrites();
  // BEL bytes seen since the screen was made or cleared.
  int Bells() const { return bells_; }
  // How often the screen has scrolled up since it was made or cleared.
  int Scrolls() const { return scrolls_; }

 private:
  Cell cells_[kRows][kCols];
  bool written_[kRows][kCols] = {};
  Rules rules_;
  bool plainText_ = false;  // Rules::plainTextAfterReset is in effect
  int row_ = 0, col_ = 0;
  int savedRow_ = 0, savedCol_ = 0;
  Pen pen_;
  int bells_ = 0;
  int scrolls_ = 0;
  Parser parser_;
  void PutCell(uint8_t b);
  void PutPair(uint8_t lead, uint8_t trail);
  void AdvanceAfterWrite();
  void LineFeed();
  void Graphics(const int* values, int count);
  Cell Blank() const;
  Cell Written(int col) const;
  uint8_t DisplayAttr() const;
  void EraseCells(int row, int from, int to);  // 0-based, inclusive
  void EraseRows(int from, int to);
  void MarkRows(int from, int to);  // 0-based, inclusive: written
  void Repair(int row);
};

// The Unicode control picture of a control byte (00h-1Fh: U+2400 on, 7Fh:
// U+2421), or 0 for any other byte.
wchar_t ControlPicture(uint8_t b);

}  // namespace console

// The simulated machine's screen is the AX console's.
namespace sim {
using console::Cell;
using console::Screen;
}  // namespace sim
