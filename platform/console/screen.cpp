// The AX console screen: bytes in, 80x25 cells out.
//
// A model of our own rather than a terminal library: the AX console is an
// ANSI.SYS-style driver with Shift-JIS, and what matters here are its own
// rules (a two-byte character never straddles two lines, BS does not erase,
// 0Ch moves right, the cursor wraps as soon as column 80 is written), which a
// VT100 emulator fed with UTF-8 would get subtly wrong.
#include "screen.h"

#include <stdio.h>
#include <string.h>

#include "sjis_utf8.h"

namespace console {
namespace {

// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan, white)
// as PC attribute colours.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A control picture in UTF-8 (they all lie in U+2400..U+243F).
void AppendControlPicture(uint8_t b, std::string* out) {
  const wchar_t wc = ControlPicture(b);
  out->push_back(static_cast<char>(0xE2));
  out->push_back(static_cast<char>(0x80 | ((wc >> 6) & 0x3F)));
  out->push_back(static_cast<char>(0x80 | (wc & 0x3F)));
}

}  // namespace

wchar_t ControlPicture(uint8_t b) {
  if (b < 0x20) return static_cast<wchar_t>(0x2400 + b);
  return b == 0x7F ? 0x2421 : 0;
}

Screen::Screen() { Clear(); }

Screen::Screen(const Rules& rules) : rules_(rules) { Clear(); }

void Screen::Clear() {
  Erase();
  savedRow_ = savedCol_ = 0;
  pen_ = Pen();
  plainText_ = rules_.plainTextAfterReset;
  bells_ = scrolls_ = 0;
  parser_.Reset();
  ForgetWrites();
}

void Screen::Erase() {
  for (auto& row : cells_) {
    for (Cell& c : row) c = Cell();
  }
  row_ = col_ = 0;
}

void Screen::Feed(const std::string& bytes) {
  Action actions[Parser::kMaxActions];
  for (char c : bytes) {
    const int n = parser_.Put(static_cast<uint8_t>(c), actions);
    for (int i = 0; i < n; ++i) Apply(actions[i]);
  }
}

uint8_t Screen::DisplayAttr() const {
  uint8_t a = pen_.attr;
  if (pen_.conceal) a = static_cast<uint8_t>((a & 0xF0) | ((a >> 4) & 0x07));
  if (pen_.reverse) {
    // Foreground and background swap; intensity stays with the foreground
    // bit and blink with bit 7, as the PC attribute has them.
    const uint8_t fg = a & 0x07, bg = (a >> 4) & 0x07;
    a = static_cast<uint8_t>((a & 0x88) | (fg << 4) | bg);
  }
  return a;
}

Cell Screen::Blank() const {
  Cell c;
  c.attr = DisplayAttr();
  c.reverse = pen_.reverse;
  return c;
}

void Screen::Apply(const Action& a) {
  auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
  switch (a.op) {
    case Op::kChar:
    case Op::kGlyph:     // a control byte shows its glyph, as on a PC
    case Op::kLoneLead:  // a lead byte without its second byte shows on its own
      PutCell(a.byte);
      break;
    case Op::kLead:
      // A two-byte character never starts in the last column: it moves to
      // the next line whole.
      if (col_ == kCols - 1) {
        col_ = 0;
        LineFeed();
      }
      break;
    case Op::kPair: PutPair(a.byte, a.trail); break;
    case Op::kCr: col_ = 0; break;
    case Op::kLf: LineFeed(); break;
    case Op::kBackspace:  // moves left, erases nothing
      if (col_ > 0) --col_;
      break;
    case Op::kRight:
      if (col_ < kCols - 1) ++col_;
      break;
    case Op::kBell: ++bells_; break;
    case Op::kTab: do { PutCell(' ');
      } while (col_ % 8 != 0);
      break;
    case Op::kCursorTo:
      row_ = clamp(a.n - 1, 0, kRows - 1);
      col_ = clamp(a.m - 1, 0, kCols - 1);
      break;
    case Op::kUp: row_ = clamp(row_ - a.n, 0, kRows - 1); break;
    case Op::kDown: row_ = clamp(row_ + a.n, 0, kRows - 1); break;
    case Op::kForward: col_ = clamp(col_ + a.n, 0, kCols - 1); break;
    case Op::kBack: col_ = clamp(col_ - a.n, 0, kCols - 1); break;
    case Op::kEraseDisplay:
      if (rules_.eraseDisplayErasesAll) {
        EraseRows(0, kRows - 1);
        row_ = col_ = 0;
      } else if (a.n == 0) {
        EraseCells(row_, col_, kCols - 1);
        if (row_ < kRows - 1) EraseRows(row_ + 1, kRows - 1);
      } else if (a.n == 1) {
        if (row_ > 0) EraseRows(0, row_ - 1);
        EraseCells(row_, 0, col_);
      } else {
        EraseRows(0, kRows - 1);
        row_ = col_ = 0;
      }
      break;
    case Op::kEraseLine:
      if (a.n == 0 || rules_.eraseLineFromCursor) {
        EraseCells(row_, col_, kCols - 1);
      } else if (a.n == 1) {
        EraseCells(row_, 0, col_);
      } else {
        EraseCells(row_, 0, kCols - 1);
      }
      break;
    case Op::kInsertLines: {
      if (rules_.insertLinesIgnored) break;
      const int lines = clamp(a.n, 1, kRows - row_);
      for (int r = kRows - 1; r >= row_ + lines; --r)
        memcpy(cells_[r], cells_[r - lines], sizeof cells_[r]);
      MarkRows(row_, kRows - 1);
      EraseRows(row_, row_ + lines - 1);
      col_ = 0;
      break;
    }
    case Op::kDeleteLines: {
      const int lines = clamp(a.n, 1, kRows - row_);
      for (int r = row_; r + lines < kRows; ++r)
        memcpy(cells_[r], cells_[r + lines], sizeof cells_[r]);
      MarkRows(row_, kRows - 1);
      EraseRows(kRows - lines, kRows - 1);
      if (!rules_.deleteLinesKeepColumn) col_ = 0;
      break;
    }
    case Op::kGraphics: Graphics(a.values, a.count); break;
    case Op::kSave:
      savedRow_ = row_;
      savedCol_ = col_;
      break;
    case Op::kRestore:
      row_ = savedRow_;
      col_ = savedCol_;
      break;
    case Op::kIgnored:  // modes, reports and the like leave the screen as it is
      break;
  }
}
void Screen::SetCell(int row, int col, const Cell& cell) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return;
  cells_[row - 1][col - 1] = cell;
}

void Screen::ScrollDown(int top, int lines) {
  if (top < 1 || top > kRows || lines < 1) return;
  for (int r = kRows - 1; r >= top - 1 + lines; --r)
    memcpy(cells_[r], cells_[r - lines], sizeof cells_[r]);
}

// A character's cell: in the pen's colours, or in the cell's own where the
// console writes characters without colours.
Cell Screen::Written(int col) const {
  Cell c = Blank();
  if (plainText_) {
    c.attr = cells_[row_][col].attr;
    c.reverse = cells_[row_][col].reverse;
  }
  return c;
}

bool Screen::ConsoleWrote(int row, int col) const {
  return row >= 1 && row <= kRows && col >= 1 && col <= kCols && written_[row - 1][col - 1];
}

void Screen::ForgetWrites() { memset(written_, 0, sizeof written_); }

void Screen::MarkRows(int from, int to) {
  for (int r = from; r <= to; ++r) memset(written_[r], 1, sizeof written_[r]);
}

void Screen::PutCell(uint8_t b) {
  Cell c = Written(col_);
  c.ch = b;
  cells_[row_][col_] = c;
  written_[row_][col_] = true;
  Repair(row_);
  ++col_;
  AdvanceAfterWrite();
}

void Screen::PutPair(uint8_t lead, uint8_t trail) {
  Cell c = Written(col_);
  c.ch = lead;
  c.wide = 1;
  Cell second = Written(col_ + 1);
  second.ch = trail;
  second.wide = 2;
  cells_[row_][col_] = c;
  cells_[row_][col_ + 1] = second;
  written_[row_][col_] = written_[row_][col_ + 1] = true;
  Repair(row_);
  col_ += 2;
  AdvanceAfterWrite();
}

void Screen::PutUnicode(uint32_t code, int cells) {
  // Like a two-byte character, a wide one never starts in the last column.
  if (cells == 2 && col_ == kCols - 1) {
    col_ = 0;
    LineFeed();
  }
  Cell c = Written(col_);
  c.ch = '?';
  c.unicode = code;
  c.wide = cells == 2 ? 1 : 0;
  cells_[row_][col_] = c;
  if (cells == 2) {
    Cell second = Written(col_ + 1);
    second.ch = '?';
    second.unicode = code;
    second.wide = 2;
    cells_[row_][col_ + 1] = second;
  }
  Repair(row_);
  col_ += cells;
  AdvanceAfterWrite();
}

// The console wraps as soon as the last column is written, as the BIOS
// teletype output does.
void Screen::AdvanceAfterWrite() {
  if (col_ >= kCols) {
    col_ = 0;
    LineFeed();
  }
}

void Screen::LineFeed() {
  if (row_ < kRows - 1) {
    ++row_;
    return;
  }
  for (int r = 0; r < kRows - 1; ++r) memcpy(cells_[r], cells_[r + 1], sizeof cells_[r]);
  MarkRows(0, kRows - 1);
  EraseRows(kRows - 1, kRows - 1);
  ++scrolls_;
}

// Half of a two-byte character left behind by an overwrite or an erase
// becomes a blank, as on the screen.
void Screen::Repair(int row) {
  Cell* cells = cells_[row];
  for (int c = 0; c < kCols; ++c) {
    const bool orphanLead = cells[c].wide == 1 && (c == kCols - 1 || cells[c + 1].wide != 2);
    const bool orphanTrail = cells[c].wide == 2 && (c == 0 || cells[c - 1].wide != 1);
    if (orphanLead || orphanTrail) {
      cells[c].ch = ' ';
      cells[c].wide = 0;
      cells[c].unicode = 0;
    }
  }
}

void Screen::EraseCells(int row, int from, int to) {
  for (int c = from; c <= to; ++c) {
    cells_[row][c] = Blank();
    written_[row][c] = true;
  }
  Repair(row);
}

void Screen::EraseRows(int from, int to) {
  for (int r = from; r <= to; ++r) {
    for (int c = 0; c < kCols; ++c) cells_[r][c] = Blank();
  }
  MarkRows(from, to);
}

void Screen::Graphics(const int* values, int count) {
  if (rules_.plainTextAfterReset) plainText_ = values[count - 1] == 0;
  for (int i = 0; i < count; ++i) {
    const int v = values[i];
    if (v == 0) {
      pen_ = Pen();
    } else if (v == 1) {
      pen_.attr |= 0x08;
    } else if (v == 5) {
      pen_.attr |= 0x80;
    } else if (v == 7) {
      pen_.reverse = true;
    } else if (v == 8) {
      pen_.conceal = true;
    } else if (v >= 30 && v <= 37) {
      pen_.attr = static_cast<uint8_t>((pen_.attr & ~0x07) | kAnsiToPc[v - 30]);
    } else if (v >= 40 && v <= 47) {
      pen_.attr = static_cast<uint8_t>((pen_.attr & ~0x70) | (kAnsiToPc[v - 40] << 4));
    }
    // 4 (underline) has no form in a colour text attribute: accepted, not shown.
  }
}

std::string Screen::Row(int r) const {
  if (r < 1 || r > kRows) return std::string();
  std::string out;
  for (const Cell& c : cells_[r - 1]) out += static_cast<char>(c.ch);
  const size_t end = out.find_last_not_of(' ');
  out.resize(end == std::string::npos ? 0 : end + 1);
  return out;
}

const Cell& Screen::At(int row, int col) const {
  static const Cell kOutside;
  if (row < 1 || row > kRows || col < 1 || col > kCols) return kOutside;
  return cells_[row - 1][col - 1];
}

bool Screen::Reverse(int row, int col) const { return At(row, col).reverse; }

std::string Screen::Dump() const {
  std::string out;
  char line[48];
  for (int r = 1; r <= kRows; ++r) {
    snprintf(line, sizeof line, "%2d|", r);
    out += line;
    // Text runs through the charset conversion, control bytes between them
    // become their pictures.
    const std::string row = Row(r);
    size_t start = 0;
    for (size_t i = 0; i <= row.size(); ++i) {
      const bool control = i < row.size() && ControlPicture(static_cast<uint8_t>(row[i])) != 0 &&
                           At(r, static_cast<int>(i) + 1).wide == 0;
      if (!control && i < row.size()) continue;
      out += sjis::ToUtf8(row.substr(start, i - start));
      if (control) AppendControlPicture(static_cast<uint8_t>(row[i]), &out);
      start = i + 1;
    }
    out += "\n";
  }
  snprintf(line, sizeof line, "cursor at row %d, column %d\n", CursorRow(), CursorCol());
  out += line;
  return out;
}

}  // namespace console
