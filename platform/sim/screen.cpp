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

#include "dosfs.h"

namespace sim {
namespace {

enum State { kText = 0, kEscape = 1, kControl = 2 };

bool IsLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan, white)
// as PC attribute colours.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kMaxParams = 16;
constexpr size_t kMaxParamBytes = 64;

}  // namespace

Screen::Screen() { Clear(); }

void Screen::Clear() {
  for (auto& row : cells_) {
    for (Cell& c : row) c = Cell();
  }
  row_ = col_ = savedRow_ = savedCol_ = 0;
  attr_ = 0x07;
  reverse_ = conceal_ = false;
  bells_ = 0;
  state_ = kText;
  params_.clear();
  pendingLead_ = 0;
}

void Screen::Feed(const std::string& bytes) {
  for (char c : bytes) Put(static_cast<uint8_t>(c));
}

uint8_t Screen::DisplayAttr() const {
  uint8_t a = attr_;
  if (conceal_) a = static_cast<uint8_t>((a & 0xF0) | ((a >> 4) & 0x07));
  if (reverse_) {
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
  c.reverse = reverse_;
  return c;
}

void Screen::Put(uint8_t b) {
  if (state_ == kEscape) {
    state_ = kText;
    if (b == '[') {
      state_ = kControl;
      params_.clear();
      return;
    }
    if (b == 0x1B) {
      state_ = kEscape;
      return;
    }
    // ESC followed by anything else: the ESC is dropped, the byte is shown.
  } else if (state_ == kControl) {
    if (b >= 0x40 && b <= 0x7E) {
      state_ = kText;
      Sequence(static_cast<char>(b));
    } else if (b >= 0x20 && b < 0x40) {
      if (params_.size() < kMaxParamBytes) params_ += static_cast<char>(b);
    } else {
      state_ = kText;  // a control byte breaks the sequence off
    }
    return;
  }

  if (pendingLead_ != 0) {
    const uint8_t lead = pendingLead_;
    pendingLead_ = 0;
    if (IsTrail(b)) {
      PutPair(lead, b);
      return;
    }
    PutCell(lead);  // a lead byte without its second byte shows on its own
  }

  switch (b) {
    case 0x1B:
      state_ = kEscape;
      return;
    case '\r':
      col_ = 0;
      return;
    case '\n':
      LineFeed();
      return;
    case 0x08:  // moves left, erases nothing
      if (col_ > 0) --col_;
      return;
    case 0x0C:  // moves right
      if (col_ < kCols - 1) ++col_;
      return;
    case 0x07:
      ++bells_;
      return;
    case '\t':
      do {
        PutCell(' ');
      } while (col_ % 8 != 0);
      return;
    default:
      break;
  }
  if (b < 0x20 || b == 0x7F) return;
  if (IsLead(b)) {
    // A two-byte character never starts in the last column: it moves to the
    // next line whole.
    if (col_ == kCols - 1) {
      col_ = 0;
      LineFeed();
    }
    pendingLead_ = b;
    return;
  }
  PutCell(b);
}

void Screen::PutCell(uint8_t b) {
  Cell c = Blank();
  c.ch = b;
  cells_[row_][col_] = c;
  Repair(row_);
  ++col_;
  AdvanceAfterWrite();
}

void Screen::PutPair(uint8_t lead, uint8_t trail) {
  Cell c = Blank();
  c.ch = lead;
  c.wide = 1;
  cells_[row_][col_] = c;
  c.ch = trail;
  c.wide = 2;
  cells_[row_][col_ + 1] = c;
  Repair(row_);
  col_ += 2;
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
  EraseRows(kRows - 1, kRows - 1);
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
    }
  }
}

void Screen::EraseCells(int row, int from, int to) {
  for (int c = from; c <= to; ++c) cells_[row][c] = Blank();
  Repair(row);
}

void Screen::EraseRows(int from, int to) {
  for (int r = from; r <= to; ++r) {
    for (int c = 0; c < kCols; ++c) cells_[r][c] = Blank();
  }
}

void Screen::Sequence(char final) {
  // Private sequences ("ESC[>5h", "ESC[?25l") change nothing on the text.
  if (!params_.empty() && (params_[0] == '?' || params_[0] == '>' || params_[0] == '=')) return;
  // Parameters as numbers; an empty one is absent (its default applies).
  int values[kMaxParams] = {};
  bool present[kMaxParams] = {};
  int count = params_.empty() ? 0 : 1;
  for (const char ch : params_) {
    if (ch == ';') {
      if (count < kMaxParams) ++count;
    } else if (ch >= '0' && ch <= '9' && values[count - 1] < 10000) {
      values[count - 1] = values[count - 1] * 10 + (ch - '0');
      present[count - 1] = true;
    }
  }
  // The first parameter with its default of 1 (0 also means 1 for moves).
  auto n = [&](int i) { return i < count && present[i] && values[i] > 0 ? values[i] : 1; };
  auto p0 = [&]() { return count > 0 && present[0] ? values[0] : 0; };
  auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };

  switch (final) {
    case 'H':
    case 'f':
      row_ = clamp(n(0) - 1, 0, kRows - 1);
      col_ = clamp(n(1) - 1, 0, kCols - 1);
      break;
    case 'A':
      row_ = clamp(row_ - n(0), 0, kRows - 1);
      break;
    case 'B':
      row_ = clamp(row_ + n(0), 0, kRows - 1);
      break;
    case 'C':
      col_ = clamp(col_ + n(0), 0, kCols - 1);
      break;
    case 'D':
      col_ = clamp(col_ - n(0), 0, kCols - 1);
      break;
    case 'J':
      if (p0() == 0) {
        EraseCells(row_, col_, kCols - 1);
        if (row_ < kRows - 1) EraseRows(row_ + 1, kRows - 1);
      } else if (p0() == 1) {
        if (row_ > 0) EraseRows(0, row_ - 1);
        EraseCells(row_, 0, col_);
      } else if (p0() == 2) {
        EraseRows(0, kRows - 1);
        row_ = col_ = 0;
      }
      break;
    case 'K':
      if (p0() == 0) {
        EraseCells(row_, col_, kCols - 1);
      } else if (p0() == 1) {
        EraseCells(row_, 0, col_);
      } else if (p0() == 2) {
        EraseCells(row_, 0, kCols - 1);
      }
      break;
    case 'L': {
      const int lines = clamp(n(0), 1, kRows - row_);
      for (int r = kRows - 1; r >= row_ + lines; --r)
        memcpy(cells_[r], cells_[r - lines], sizeof cells_[r]);
      EraseRows(row_, row_ + lines - 1);
      col_ = 0;
      break;
    }
    case 'M': {
      const int lines = clamp(n(0), 1, kRows - row_);
      for (int r = row_; r + lines < kRows; ++r)
        memcpy(cells_[r], cells_[r + lines], sizeof cells_[r]);
      EraseRows(kRows - lines, kRows - 1);
      col_ = 0;
      break;
    }
    case 'm':
      Graphics(values, count);
      break;
    case 's':
      savedRow_ = row_;
      savedCol_ = col_;
      break;
    case 'u':
      row_ = savedRow_;
      col_ = savedCol_;
      break;
    default:  // modes, reports and the like leave the screen as it is
      break;
  }
}

void Screen::Graphics(const int* values, int count) {
  if (count == 0) count = 1;  // "ESC[m" is "ESC[0m"
  for (int i = 0; i < count; ++i) {
    const int v = values[i];
    if (v == 0) {
      attr_ = 0x07;
      reverse_ = conceal_ = false;
    } else if (v == 1) {
      attr_ |= 0x08;
    } else if (v == 5) {
      attr_ |= 0x80;
    } else if (v == 7) {
      reverse_ = true;
    } else if (v == 8) {
      conceal_ = true;
    } else if (v >= 30 && v <= 37) {
      attr_ = static_cast<uint8_t>((attr_ & ~0x07) | kAnsiToPc[v - 30]);
    } else if (v >= 40 && v <= 47) {
      attr_ = static_cast<uint8_t>((attr_ & ~0x70) | (kAnsiToPc[v - 40] << 4));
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
    out += hostfs::SjisToUtf8(Row(r));
    out += "\n";
  }
  snprintf(line, sizeof line, "cursor at row %d, column %d\n", CursorRow(), CursorCol());
  out += line;
  return out;
}

}  // namespace sim
