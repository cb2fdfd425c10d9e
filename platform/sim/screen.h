// The AX text screen as the console driver keeps it: 80x25 cells of a
// character byte and an attribute, fed with the bytes a program writes.
// Understands Shift-JIS (a two-byte character takes two cells), CR, LF,
// BS (one column left, nothing erased), 0Ch (one column right), BEL, and the
// ANSI sequences the programs send: CUP (H, f), CUU/CUD/CUF/CUB (A B C D),
// ED (0J 2J), EL (0K 1K 2K), IL (L), DL (M), SGR (m: 0, 1, 4, 5, 7, 8 and
// colours 30-37, 40-47), save/restore cursor (s, u). Writing past column 80
// wraps; a line feed on row 25 scrolls.
#pragma once

#include <stdint.h>

#include <string>

namespace sim {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // PC attribute: low nibble foreground, bit 4-6 background,
                        // bit 7 blink; as displayed (reverse video already swapped)
  uint8_t wide = 0;     // 0: a one-cell character; 1, 2: first, second half of a
                        // two-byte character (ch holds its first, second byte)
  bool reverse = false; // written in reverse video (SGR 7)
};

class Screen {
 public:
  static constexpr int kRows = 25, kCols = 80;
  Screen();
  void Feed(const std::string& bytes);
  void Clear();
  // Row r (1..25) as Shift-JIS bytes, trailing spaces removed.
  std::string Row(int r) const;
  const Cell& At(int row, int col) const;  // 1-based
  int CursorRow() const { return row_ + 1; }
  int CursorCol() const { return col_ + 1; }
  bool Reverse(int row, int col) const;  // the cell is in reverse video
  // All 25 rows converted to UTF-8, numbered, for failure messages.
  std::string Dump() const;
  // BEL bytes seen since the screen was made or cleared.
  int Bells() const { return bells_; }

 private:
  Cell cells_[kRows][kCols];
  int row_ = 0, col_ = 0;
  int savedRow_ = 0, savedCol_ = 0;
  uint8_t attr_ = 0x07;
  bool reverse_ = false;
  bool conceal_ = false;
  int bells_ = 0;
  // escape parsing state
  int state_ = 0;
  std::string params_;
  uint8_t pendingLead_ = 0;
  void Put(uint8_t b);
  void PutCell(uint8_t b);
  void PutPair(uint8_t lead, uint8_t trail);
  void AdvanceAfterWrite();
  void LineFeed();
  void Sequence(char final);
  void Graphics(const int* values, int count);
  Cell Blank() const;
  uint8_t DisplayAttr() const;
  void EraseCells(int row, int from, int to);  // 0-based, inclusive
  void EraseRows(int from, int to);
  void Repair(int row);
};

}  // namespace sim
