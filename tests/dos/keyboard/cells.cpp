/*
 * Reads, writes, queries and compares text screens held as cells of byte and attribute. A screen
 * comes in through Cells::Read, which takes the form Cells::Write gives, or from console output
 * through FromConsole. ParseCondition turns a step's words into a Condition, and Holds tests it on
 * a screen. Differences and DifferenceReport both rest on SameCell, which compares looks when it
 * has a GlyphTable and stored bytes and attributes when the pointer is null. Text is matched as
 * Shift-JIS bytes; UTF-8 is made for the views people read.
 */
#include "cells.h"

#include <stdio.h>
#include <stdlib.h>

#include <sstream>

#include "screen.h"
#include "sjis.h"
#include "sjis_utf8.h"

namespace kb {
namespace {

using sjis::IsLead;
using sjis::IsTrail;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Takes off spaces (20h) and nothing else, so a row that ends in 00h bytes keeps them and does not
// count as blank.
std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// One character in UTF-8 as the row view shows it.
std::string ViewOf(const std::string& sjis) {
  const uint8_t b = static_cast<uint8_t>(sjis[0]);
  if (sjis.size() == 1) {
    const wchar_t picture = console::ControlPicture(b);
    if (picture != 0) {
      // Builds the three UTF-8 bytes by hand. The fixed first byte E2h is right for pictures from
      // U+2000 to U+2FFF; U+263A, for example, becomes E2h 98h BAh.
      std::string out;
      out.push_back(static_cast<char>(0xE2));
      out.push_back(static_cast<char>(0x80 | ((picture >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (picture & 0x3F)));
      return out;
    }
  }
  const std::string u = sjis::ToUtf8(sjis);
  if (!u.empty()) return u;
  return sjis.size() == 2 ? "\xE3\x80\x93" : "?";  // 〓 for a pair without a character
}

// The shortest prompt is four bytes, such as C:\>. The row must end in >, so a prompt with a
// command typed after it does not count.
bool IsPrompt(const std::string& row) {
  return row.size() >= 4 &&
         ((row[0] >= 'A' && row[0] <= 'Z') || (row[0] >= 'a' && row[0] <= 'z')) && row[1] == ':' &&
         row[2] == '\\' && row.back() == '>';
}

std::string LastRow(const Cells& s) {
  for (int r = kRows; r >= 1; --r) {
    const std::string row = s.Row(r);
    if (!row.empty()) return row;
  }
  return "";
}

// The whole string must be a number: *end catches "12x", and the test for an empty string is
// needed because strtol stops at the terminator there too. `out` is written on success alone.
bool ParseNumber(const std::string& s, int low, int high, int* out) {
  char* end = nullptr;
  const long v = strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != 0 || v < low || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

std::string Cells::Row(int r) const {
  std::string s;
  for (int c = 1; c <= kCols; ++c) {
    const Cell& x = At(r, c);
    s.push_back(x.known ? static_cast<char>(x.code.ch) : '?');
  }
  return Trimmed(s);
}

std::string Cells::RowView(int r) const {
  std::string out;
  for (int c = 1; c <= kCols; ++c) {
    const Cell& x = At(r, c);
    if (!x.known) {
      out += "?";
      continue;
    }
    std::string ch(1, static_cast<char>(x.code.ch));
    // Two cells become one character when both are known and the pair converts to UTF-8. Otherwise
    // the lead byte is shown by itself and the next cell is looked at afresh. A lead byte in the
    // last column has no partner and stays single.
    if (IsLead(x.code.ch) && c < kCols && At(r, c + 1).known && IsTrail(At(r, c + 1).code.ch)) {
      const std::string pair = ch + static_cast<char>(At(r, c + 1).code.ch);
      if (!sjis::ToUtf8(pair).empty()) {
        ch = pair;
        // The trail byte's cell is used up along with the lead's.
        ++c;
      }
    }
    out += ViewOf(ch);
  }
  return out;
}

std::string Cells::View() const {
  std::string out;
  char label[16];
  for (int r = 1; r <= kRows; ++r) {
    snprintf(label, sizeof label, "%2d|", r);
    out += label + RowView(r) + "|\n";
  }
  return out;
}

std::string Cells::Write() const {
  std::string out = "kbscreen cells 1\n";
  out += View();
  // Three characters and the terminator are enough: the buffer holds a row number up to 25 or one
  // byte in hex.
  char hex[4];
  for (int r = 1; r <= kRows; ++r) {
    snprintf(hex, sizeof hex, "%02d", r);
    std::string bytes = hex, attrs;
    bytes += ' ';
    for (int c = 1; c <= kCols; ++c) {
      const Cell& x = At(r, c);
      if (x.known) {
        snprintf(hex, sizeof hex, "%02X", x.code.ch);
        bytes += hex;
        snprintf(hex, sizeof hex, "%02X", x.code.attr);
        attrs += hex;
      } else {
        bytes += "??";
        attrs += "??";
      }
    }
    out += bytes + " " + attrs + "\n";
  }
  // Without a cursor seen there is no cursor line, and Read then leaves both positions at 0.
  if (cursorRow > 0)
    out += "cursor " + std::to_string(cursorRow) + " " + std::to_string(cursorCol) + "\n";
  return out;
}

// Reads what Write gives. Rows may come in any order and a repeated row replaces the earlier one,
// but each of the 25 must be there. The cells are filled as lines are read, so after false the
// screen may be partly overwritten.
bool Cells::Read(const std::string& text, std::string* error) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != "kbscreen cells 1") {
    *error = "not a screen of cells (its first line is not \"kbscreen cells 1\")";
    return false;
  }
  bool seen[kRows] = {};
  // Clears a cursor left from an earlier Read into the same object, since the cursor line is
  // optional.
  cursorRow = cursorCol = 0;
  while (std::getline(in, line)) {
    // The view's rows have their bar at index 2, as in " 1|C:\>", while a row of cells has a space
    // there, as in "01 433A". That is how the readable part is passed over.
    if (line.empty() || line[0] == '#' || (line.size() > 2 && line[2] == '|')) continue;
    std::istringstream fields(line);
    std::string first, bytes, attrs;
    fields >> first;
    if (first == "cursor") {
      fields >> cursorRow >> cursorCol;
      continue;
    }
    int r = 0;
    if (!(fields >> bytes >> attrs) || !ParseNumber(first, 1, kRows, &r) ||
        bytes.size() != 2 * kCols || attrs.size() != 2 * kCols) {
      *error = "screen of cells: a bad line: " + line.substr(0, 40);
      return false;
    }
    for (int c = 0; c < kCols; ++c) {
      Cell& x = cell[r - 1][c];
      const std::string b = bytes.substr(static_cast<size_t>(c) * 2, 2);
      const std::string a = attrs.substr(static_cast<size_t>(c) * 2, 2);
      x.known = b != "??" && a != "??";
      if (!x.known) continue;
      const int b1 = HexDigit(b[0]), b2 = HexDigit(b[1]), a1 = HexDigit(a[0]), a2 = HexDigit(a[1]);
      if (b1 < 0 || b2 < 0 || a1 < 0 || a2 < 0) {
        *error = "screen of cells: a bad cell in row " + std::to_string(r);
        return false;
      }
      x.code = {static_cast<uint8_t>(b1 << 4 | b2), static_cast<uint8_t>(a1 << 4 | a2)};
    }
    seen[r - 1] = true;
  }
  for (int r = 0; r < kRows; ++r) {
    if (!seen[r]) {
      *error = "screen of cells: row " + std::to_string(r + 1) + " is missing";
      return false;
    }
  }
  return true;
}

// The model starts fresh on each call, so `bytes` must be the output from its beginning, not just
// what was added since the last call. The cells keep their default of known.
Cells FromConsole(const std::string& bytes) {
  console::Screen screen;
  screen.Feed(bytes);
  Cells out;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      const console::Cell& x = screen.At(r, c);
      out.cell[r - 1][c - 1].code = {x.ch, x.attr};
    }
  }
  out.cursorRow = screen.CursorRow();
  out.cursorCol = screen.CursorCol();
  return out;
}

bool ParseCondition(const std::string& source, Condition* out, std::string* error) {
  *out = Condition();
  out->source = source;
  // Words are taken off the front one by one; what is left is the TEXT.
  std::string rest = source;
  // Skips the spaces before a word but takes off just one after it, so further spaces belong to
  // TEXT: "row 3  ab" leaves " ab" with its leading space.
  auto word = [&rest] {
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string::npos) {
      rest.clear();
      return std::string();
    }
    const size_t end = rest.find(' ', start);
    std::string w = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
    return w;
  };
  const std::string what = word();
  bool ok = true;
  if (what == "has" || what == "lacks" || what == "last") {
    out->kind = what == "has"     ? Condition::kHas
                : what == "lacks" ? Condition::kLacks
                                  : Condition::kLast;
    // A TEXT is required because an empty one is found in every row, which would make `has` always
    // true and `lacks` always false.
    ok = !rest.empty();
  } else if (what == "row" || what == "rowhas") {
    out->kind = what == "row" ? Condition::kRow : Condition::kRowHas;
    // `row` may go without TEXT, and then asks for a blank row; `rowhas` may not, since an empty
    // text would always be found.
    ok = ParseNumber(word(), 1, kRows, &out->row) && (what == "row" || !rest.empty());
  } else if (what == "prompt" || what == "changed") {
    out->kind = what == "prompt" ? Condition::kPrompt : Condition::kChanged;
    ok = rest.find_first_not_of(' ') == std::string::npos;
  } else if (what == "attr") {
    out->kind = Condition::kAttr;
    // The declarators are initialised from left to right, so the calls take the words in the order
    // they stand. A missing word comes back empty: that fails for row, column and attribute, and
    // leaves the count at its default of 1.
    const std::string row = word(), col = word(), attr = word(), count = word();
    ok = ParseNumber(row, 1, kRows, &out->row) && ParseNumber(col, 1, kCols, &out->col) &&
         attr.size() == 2 && HexDigit(attr[0]) >= 0 && HexDigit(attr[1]) >= 0 &&
         (count.empty() || ParseNumber(count, 1, kRows * kCols, &out->count)) && rest.empty();
    if (ok) out->attr = static_cast<uint8_t>(HexDigit(attr[0]) << 4 | HexDigit(attr[1]));
  } else {
    ok = false;
  }
  out->text = sjis::FromUtf8(rest);
  if (!ok) *error = "a bad screen condition: " + source;
  return ok;
}

// Answers for one screen without changing it. `glyphs` matters to kAttr and `since` to kChanged;
// either may be null.
bool Holds(const Condition& c, const Cells& screen, const GlyphTable* glyphs, const Cells* since) {
  switch (c.kind) {
    case Condition::kHas:
    case Condition::kLacks: {
      bool found = false;
      for (int r = 1; r <= kRows && !found; ++r)
        found = screen.Row(r).find(c.text) != std::string::npos;
      // The search is shared: `has` wants found to be true, `lacks` wants it false.
      return found == (c.kind == Condition::kHas);
    }
    // Row has lost its trailing spaces, so those of the text must go too or the two could never be
    // equal.
    case Condition::kRow: return screen.Row(c.row) == Trimmed(c.text);
    case Condition::kRowHas: return screen.Row(c.row).find(c.text) != std::string::npos;
    case Condition::kLast: return LastRow(screen) == Trimmed(c.text);
    case Condition::kPrompt: return IsPrompt(LastRow(screen));
    case Condition::kChanged:
      // With no earlier screen to compare with, the screen counts as changed.
      if (since == nullptr) return true;
      for (int r = 1; r <= kRows; ++r) {
        for (int col = 1; col <= kCols; ++col) {
          const Cell& a = screen.At(r, col);
          const Cell& b = since->At(r, col);
          // A cell that becomes known or unknown is a change as well. The cursor is not looked at.
          if (a.known != b.known || a.code != b.code) return true;
        }
      }
      return false;
    case Condition::kAttr:
      for (int i = 0; i < c.count; ++i) {
        // Counts on through the screen, so a run goes past column 80 into the next row: row 1,
        // column 80 with a count of 2 tests the last cell of row 1 and the first of row 2. A run
        // past the last cell fails.
        const int index = (c.row - 1) * kCols + (c.col - 1) + i;
        if (index >= kRows * kCols) return false;
        const Cell& x = screen.cell[index / kCols][index % kCols];
        if (!x.known) return false;
        // Asks whether the same character in the wanted attribute would look the same. With a
        // blank glyph at 20h, a space in 07h passes for 0Fh, because just the black background
        // shows; without glyphs the attributes must be equal.
        const CellCode want = {x.code.ch, c.attr};
        if (glyphs != nullptr ? glyphs->Canonical(want) != glyphs->Canonical(x.code)
                              : x.code.attr != c.attr) {
          return false;
        }
      }
      return true;
  }
  return false;
}

namespace {

// An unknown cell equals nothing, not even another unknown one, so a gap in a screen is reported
// instead of passing for a match.
bool SameCell(const GlyphTable* glyphs, const Cell& x, const Cell& y) {
  if (!x.known || !y.known) return false;
  if (glyphs == nullptr) return x.code == y.code;
  return glyphs->Canonical(x.code) == glyphs->Canonical(y.code);
}

std::string CellText(const Cell& cell) {
  if (!cell.known) return "unknown";
  char buf[16];
  snprintf(buf, sizeof buf, "%02X/%02X", cell.code.ch, cell.code.attr);
  return buf;
}

}  // namespace

std::vector<std::string> Differences(const GlyphTable* glyphs, const Cells& a, const Cells& b,
                                     int from, int to) {
  std::vector<std::string> out;
  for (int r = from; r <= to; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      if (SameCell(glyphs, a.At(r, c), b.At(r, c))) continue;
      out.push_back("row " + std::to_string(r) + ", column " + std::to_string(c) + ": " +
                    CellText(a.At(r, c)) + " against " + CellText(b.At(r, c)));
    }
  }
  return out;
}

std::vector<std::string> Differences(const GlyphTable& glyphs, const Cells& a, const Cells& b,
                                     int from, int to) {
  return Differences(&glyphs, a, b, from, to);
}

// Walks the rows once, counting each differing cell while the detail is cut off at fixed limits,
// and puts the heading in front at the end, when the totals are known. An empty string means
// agreement, so a caller can test for that alone.
std::string DifferenceReport(const GlyphTable* glyphs, const Cells& expected, const Cells& actual,
                             int from, int to, bool cursor) {
  constexpr int kRowsShown = 6, kCellsShown = 12;
  std::string report, cellLines;
  std::vector<int> rows;
  int count = 0;
  for (int r = from; r <= to; ++r) {
    std::string marks;
    for (int c = 1; c <= kCols; ++c) {
      const bool same = SameCell(glyphs, expected.At(r, c), actual.At(r, c));
      marks += same ? ' ' : '^';
      if (same) continue;
      if (++count <= kCellsShown) {
        cellLines += "  row " + std::to_string(r) + ", column " + std::to_string(c) + ": " +
                     CellText(expected.At(r, c)) + " expected, " + CellText(actual.At(r, c)) +
                     " seen\n";
      }
    }
    if (marks.find('^') == std::string::npos) continue;
    // The row is noted before the limit is applied, so the heading names the rows whose text is
    // left out too.
    rows.push_back(r);
    if (static_cast<int>(rows.size()) > kRowsShown) continue;
    char label[16];
    snprintf(label, sizeof label, "%2d", r);
    // Both labels are 11 characters, and with the row number and the bar the text starts at column
    // 14. The line of marks is indented by the same 14 spaces, so changing one means changing the
    // others.
    report += std::string("  expected ") + label + "|" + expected.RowView(r) + "|\n";
    report += std::string("  seen     ") + label + "|" + actual.RowView(r) + "|\n";
    while (!marks.empty() && marks.back() == ' ') marks.pop_back();
    report += "              " + marks + "\n";
    // The same characters: only the colours differ, which the rows cannot show.
    if (expected.RowView(r) == actual.RowView(r)) {
      // Each pair of attributes is listed once, however many cells show it. Cells that are unknown
      // on either side are left out, as they have no attributes to give.
      std::vector<std::string> pairs;
      for (int c = 1; c <= kCols; ++c) {
        const Cell& x = expected.At(r, c);
        const Cell& y = actual.At(r, c);
        if (SameCell(glyphs, x, y) || !x.known || !y.known) continue;
        char pair[48];
        snprintf(pair, sizeof pair, "%02X expected, %02X seen", x.code.attr, y.code.attr);
        bool known = false;
        for (const std::string& p : pairs) known = known || p == pair;
        if (!known) pairs.push_back(pair);
      }
      std::string list;
      for (size_t i = 0; i < pairs.size(); ++i) list += (i ? "; " : "") + pairs[i];
      report += "              (the same characters; attributes " + list + ")\n";
    }
  }
  // Position 0 means the cursor was not seen, and a cursor missing from either screen is no
  // difference.
  const bool cursorDiffers =
      cursor && expected.cursorRow > 0 && actual.cursorRow > 0 &&
      (expected.cursorRow != actual.cursorRow || expected.cursorCol != actual.cursorCol);
  if (count == 0 && !cursorDiffers) return "";
  std::string head;
  if (count > 0) {
    std::string list;
    for (size_t i = 0; i < rows.size(); ++i) list += (i ? ", " : "") + std::to_string(rows[i]);
    head = std::to_string(count) + " cells differ, in rows " + list + " (" +
           (glyphs ? "as they look" : "byte and attribute") + "; the first " +
           std::to_string(rows.size() < kRowsShown ? rows.size() : kRowsShown) + " rows):\n";
    // The dots stand for the differing cells after the twelfth.
    if (count > kCellsShown) cellLines += "  ...\n";
  }
  if (cursorDiffers) {
    head += "the cursor is at row " + std::to_string(actual.cursorRow) + ", column " +
            std::to_string(actual.cursorCol) + ", expected at row " +
            std::to_string(expected.cursorRow) + ", column " + std::to_string(expected.cursorCol) +
            "\n";
  }
  return head + report + cellLines;
}

// Sorts the cells of `animated` into unknown, unchanged, changed as a worm may leave them, and
// changed in another way. The last kind adds to `changed` and also gets a line in notWorms.
WormsReport CompareWorms(const GlyphTable& glyphs, const Cells& base, const Cells& animated,
                         int from, int to) {
  WormsReport report;
  char line[160];
  for (int r = from; r <= to; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      const Cell& was = base.At(r, c);
      const Cell& now = animated.At(r, c);
      if (!now.known) {
        ++report.unknown;
        continue;
      }
      const CellCode seen = glyphs.Canonical(now.code);
      if (was.known && seen == glyphs.Canonical(was.code)) continue;
      ++report.changed;
      // Blank, dot, "%" and "/" are accepted whatever the cell held before, because a worm may
      // have crossed it more than once.
      std::vector<CellCode> left = {{0x20, 0x07}, {0x2E, 0x07}, {0x25, 0x07}, {0x2F, 0x07}};
      if (was.known) {
        // The head over an untouched character: 41h becomes 65h, in the old attribute. Without a
        // known base cell there is no character to work from, so the four fixed cells must do.
        left.push_back(CellCode{static_cast<uint8_t>(was.code.ch | 0x25), was.code.attr});
      }
      bool fits = false;
      // Canonical on both sides lets a cell pass that a worm would leave looking the same under
      // another code.
      for (const CellCode& w : left) fits = fits || seen == glyphs.Canonical(w);
      if (fits) continue;
      snprintf(line, sizeof line, "row %d, column %d: %02X/%02X, was %02X/%02X", r, c, now.code.ch,
               now.code.attr, was.code.ch, was.code.attr);
      report.notWorms.push_back(line);
    }
  }
  return report;
}

}  // namespace kb
