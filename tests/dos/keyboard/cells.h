// An 80x25 screen as cells of byte and attribute, in the text form that
// screens from DOSBox (kbscreen screen) and from the AX screen model
// (kbscreen sim) share, so that the two can be compared:
//
//   kbscreen cells 1
//   |C:\>DIR                       ...|      25 rows as seen: Shift-JIS as
//   ...                                      UTF-8, control bytes as their
//                                            pictures; for reading, not read
//   01 433A5C3E... 07070707...               per row: 80 bytes, 80 attributes
//   ...                                      in hex; "??" for a cell unknown
//   cursor 3 1                               where the cursor was seen (optional)
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "glyphs.h"

namespace kb {

struct Cell {
  CellCode code;
  bool known = true;
};

struct Cells {
  Cell cell[kRows][kCols];
  int cursorRow = 0, cursorCol = 0;  // 1-based; 0: not seen

  const Cell& At(int row, int col) const { return cell[row - 1][col - 1]; }  // 1-based
  // Row r (1-25) as bytes; an unknown cell as '?'; trailing spaces removed.
  std::string Row(int r) const;
  std::string Write() const;
  bool Read(const std::string& text, std::string* error);
  // The rows as seen, numbered, for messages.
  std::string View() const;
  // Row r (1-25) as seen, the view's form without its number and bars.
  std::string RowView(int r) const;
};

// The AX screen model's cells after `bytes` (a program's console output).
Cells FromConsole(const std::string& bytes);

// A condition on a screen, as the runner's steps give it:
//   has TEXT          some row holds TEXT
//   lacks TEXT        no row holds TEXT
//   row N TEXT        row N, trailing blanks removed, is TEXT
//   rowhas N TEXT     row N holds TEXT
//   last TEXT         the last row that is not blank is TEXT
//   prompt            the last row that is not blank is a DOS prompt (C:\...>)
//   attr N COL AA [COUNT]  COUNT cells (default 1) from row N, column COL on
//                     have attribute AA (hex), each compared as it looks
//   changed           the screen differs from `since`
// TEXT runs to the end, spaces and all; it is UTF-8 and is looked for in
// Shift-JIS.
struct Condition {
  enum Kind { kHas, kLacks, kRow, kRowHas, kLast, kPrompt, kAttr, kChanged } kind = kHas;
  int row = 0, col = 0, count = 1;
  uint8_t attr = 0;
  std::string text;    // Shift-JIS
  std::string source;  // as given
};
bool ParseCondition(const std::string& source, Condition* out, std::string* error);
bool Holds(const Condition& c, const Cells& screen, const GlyphTable* glyphs, const Cells* since);

// Compares two screens cell by cell as they look (GlyphTable::Canonical on
// both sides), rows `from` to `to`. Unknown cells differ from everything.
// Returns the differences as lines, empty when they agree.
std::vector<std::string> Differences(const GlyphTable& glyphs, const Cells& a, const Cells& b,
                                     int from, int to);
// The same with glyphs, or exactly (byte and attribute as stored) without:
// for screens read from video memory, which has no look-alikes.
std::vector<std::string> Differences(const GlyphTable* glyphs, const Cells& a, const Cells& b,
                                     int from, int to);

// A report of where `actual` differs from `expected` in rows `from` to `to`
// (compared as Differences does), for people: the count, then for the first
// few rows that differ both screens' row with a mark under each cell that
// differs, and the first differing cells in hex. With `cursor`, the cursors
// are compared too where both screens saw one. Empty when they agree.
std::string DifferenceReport(const GlyphTable* glyphs, const Cells& expected, const Cells& actual,
                             int from, int to, bool cursor);

// Where `animated` differs from `base` in a way zamuri's worms cannot have
// made, rows `from` to `to`, compared as they look. A worm leaves each cell
// it crosses as the cell of `base`, or as a blank (0720h), a dot (072Eh),
// or a head: `base`'s character with 25h OR-ed in, in `base`'s attribute,
// or "%" (0725h) or "/" (072Fh), a head on a cell a worm blanked or dotted.
// Unknown cells of `animated` (a shot taken during a redraw) count apart.
struct WormsReport {
  std::vector<std::string> notWorms;  // cells no worm leaves so, as lines
  int changed = 0;                    // cells that differ from `base`
  int unknown = 0;
};
WormsReport CompareWorms(const GlyphTable& glyphs, const Cells& base, const Cells& animated,
                         int from, int to);

}  // namespace kb
