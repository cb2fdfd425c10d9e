/*
 * Learns the 256 glyphs and 16 colours of a text screen from a picture, and uses them to turn
 * pictures of cells back into byte and attribute. Learn or Load fills palette_ and glyphs_ and
 * then calls Index, which builds the lookup from glyph to bytes that the other methods need, so
 * one of the two must succeed first. Many codes look alike on screen; Canonical picks one to stand
 * for them, and Decode, BlinkOf and LookAlikes give their answers in that form. Decode reads a
 * single picture and never reports blinking, while BlinkOf works it out from the two phases.
 */
#include "glyphs.h"

#include <stdio.h>
#include <string.h>

#include <set>
#include <sstream>

namespace kb {
namespace {

using Pixels = std::array<uint8_t, kCellWidth * kCellHeight>;

// The 256 glyphs fill rows 0 to 3, so the blocks in row 5 do not overlap them.
constexpr int kPaletteRow = 5;  // KBTEST GLYPHS: the colour blocks' row (0-based)
// Lies outside the palette's 0 to 15, so an unused place matches no colour.
constexpr int kNoColour = 0xFF;

bool Empty(const Mask& m) {
  for (uint8_t r : m) {
    if (r != 0) return false;
  }
  return true;
}

bool Full(const Mask& m) {
  for (uint8_t r : m) {
    if (r != 0xFF) return false;
  }
  return true;
}

// The inverted glyph with its two colours swapped gives the same picture, which is why one cell
// can be written in two ways.
Mask Complement(const Mask& m) {
  Mask c;
  for (int r = 0; r < kCellHeight; ++r) c[r] = static_cast<uint8_t>(~m[r]);
  return c;
}

// The pixels of one colour in a cell as a glyph mask.
Mask MaskOf(const Pixels& px, int colour) {
  Mask m = {};
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      // The leftmost pixel is bit 80h and the rightmost 01h. Learn, Render and DecodeUnderCursor
      // use the same order.
      if (px[y * kCellWidth + x] == colour) m[y] |= static_cast<uint8_t>(0x80 >> x);
    }
  }
  return m;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Takes exactly `digits` hex digits, without sign or prefix, and leaves `out` alone on failure.
bool ParseHex(const std::string& s, size_t digits, uint32_t* out) {
  if (s.size() != digits) return false;
  uint32_t v = 0;
  for (char c : s) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  *out = v;
  return true;
}

}  // namespace

// Checks the picture while taking it in. palette_ and glyphs_ are written along the way and the
// index is rebuilt at the very end, so the table can be relied on only after true.
bool GlyphTable::Learn(const Image& shot, const std::string& origin, std::string* error) {
  if (shot.width != kScreenWidth || shot.height != kScreenHeight) {
    *error = "the window is " + std::to_string(shot.width) + "x" + std::to_string(shot.height) +
             ", not the 640x400 of 80x25 text";
    return false;
  }
  // The colours: each block must be of one colour, all 16 different.
  for (int c = 0; c < 16; ++c) {
    const int x0 = c * kCellWidth, y0 = kPaletteRow * kCellHeight;
    palette_[c] = shot.At(x0, y0);
    for (int y = 0; y < kCellHeight; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        if (shot.At(x0 + x, y0 + y) != palette_[c]) {
          *error = "not the glyph table's screen: colour block " + std::to_string(c) +
                   " is not of one colour";
          return false;
        }
      }
    }
    // Two equal colours would make PaletteIndex give the first for both, and attributes could no
    // longer be told apart.
    for (int d = 0; d < c; ++d) {
      if (palette_[d] == palette_[c]) {
        *error = "not the glyph table's screen: colours " + std::to_string(d) + " and " +
                 std::to_string(c) + " are the same";
        return false;
      }
    }
  }
  const uint32_t black = palette_[0], white = palette_[15];
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      const int index = row * kCols + col;
      // The glyphs are drawn in colour 15 on colour 0, one cell per byte value from the top left.
      // Past the 256th cell everything but the colour blocks must be black, so white is refused
      // there as well.
      const bool glyph = index < 256;
      if (row == kPaletteRow && col < 16) continue;
      Mask m = {};
      for (int y = 0; y < kCellHeight; ++y) {
        for (int x = 0; x < kCellWidth; ++x) {
          const uint32_t p = shot.At(col * kCellWidth + x, row * kCellHeight + y);
          if (p == white && glyph) {
            m[y] |= static_cast<uint8_t>(0x80 >> x);
          } else if (p != black) {
            char where[64];
            snprintf(where, sizeof where, "row %d, column %d", row + 1, col + 1);
            *error = std::string("not the glyph table's screen: an unexpected colour at ") + where;
            return false;
          }
        }
      }
      if (glyph) glyphs_[index] = m;
    }
  }
  // Catches a picture in the right colours whose glyphs are not where they belong.
  if (!Empty(glyphs_[0x20]) || Empty(glyphs_['A'])) {
    *error = "not the glyph table's screen: 20h is not blank or 41h is";
    return false;
  }
  origin_ = origin;
  Index();
  return true;
}

// Must run after any change to glyphs_. Bytes are added in rising order, so front() of a group is
// its lowest byte, and Canonical relies on that to choose the same one each time.
void GlyphTable::Index() {
  byMask_.clear();
  for (int b = 0; b < 256; ++b) byMask_[glyphs_[b]].push_back(static_cast<uint8_t>(b));
  blankByte_ = fullByte_ = -1;
  // Counting down leaves the lowest byte that fits; -1 stays when the font has no such glyph.
  for (int b = 255; b >= 0; --b) {
    if (Empty(glyphs_[b])) blankByte_ = b;
    if (Full(glyphs_[b])) fullByte_ = b;
  }
  // The space is preferred to a lower byte that is blank too, such as 00h in many fonts.
  if (Empty(glyphs_[0x20])) blankByte_ = 0x20;
}

std::string GlyphTable::Save() const {
  std::string out = "kbscreen glyphs 1\norigin " + origin_ + "\npalette";
  char buf[80];
  for (uint32_t c : palette_) {
    snprintf(buf, sizeof buf, " %06X", c);
    out += buf;
  }
  out += "\n";
  for (int b = 0; b < 256; ++b) {
    snprintf(buf, sizeof buf, "%02X ", b);
    out += buf;
    for (uint8_t r : glyphs_[b]) {
      snprintf(buf, sizeof buf, "%02X", r);
      out += buf;
    }
    out += "\n";
  }
  return out;
}

// Reads the form Save writes, with the three heading lines in fixed order. As with Learn, the
// table is filled while reading and is whole only after true.
bool GlyphTable::Load(const std::string& text, std::string* error) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != "kbscreen glyphs 1") {
    *error = "not a glyph table (its first line is not \"kbscreen glyphs 1\")";
    return false;
  }
  if (!std::getline(in, line) || line.compare(0, 7, "origin ") != 0) {
    *error = "glyph table: no origin line";
    return false;
  }
  origin_ = line.substr(7);
  if (!std::getline(in, line) || line.compare(0, 7, "palette") != 0) {
    *error = "glyph table: no palette line";
    return false;
  }
  std::istringstream colours(line.substr(7));
  for (uint32_t& c : palette_) {
    std::string word;
    if (!(colours >> word) || !ParseHex(word, 6, &c)) {
      *error = "glyph table: a bad palette line";
      return false;
    }
  }
  // Counts distinct bytes, so the glyph lines may come in any order, and a repeated line cannot
  // make up for a missing one.
  std::set<int> seen;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string byte, rows;
    uint32_t b = 0;
    // Two hex digits for each pixel row of the glyph. A blank line has no fields and is refused as
    // well.
    if (!(fields >> byte >> rows) || !ParseHex(byte, 2, &b) || rows.size() != 2 * kCellHeight) {
      *error = "glyph table: a bad line: " + line;
      return false;
    }
    for (int r = 0; r < kCellHeight; ++r) {
      uint32_t v = 0;
      if (!ParseHex(rows.substr(static_cast<size_t>(r) * 2, 2), 2, &v)) {
        *error = "glyph table: a bad line: " + line;
        return false;
      }
      glyphs_[b][r] = static_cast<uint8_t>(v);
    }
    seen.insert(static_cast<int>(b));
  }
  if (seen.size() != 256) {
    *error = "glyph table: " + std::to_string(seen.size()) + " glyphs instead of 256";
    return false;
  }
  Index();
  return true;
}

// Returns the groups of bytes that are drawn alike and so cannot be told apart in a picture.
std::vector<std::vector<uint8_t>> GlyphTable::SharedGlyphs() const {
  std::vector<std::vector<uint8_t>> groups;
  for (const auto& entry : byMask_) {
    if (entry.second.size() > 1) groups.push_back(entry.second);
  }
  return groups;
}

// The one code used for a cell of a single colour. Colours 0 to 7 become the background of a
// blank, so 4 gives attribute 47h. Brighter ones cannot be a background, because bit 7 means
// blink, and need the full block as foreground; in a font without one they fall back to their low
// three bits.
CellCode GlyphTable::Solid(int colour) const {
  if (colour > 7 && fullByte_ >= 0)
    return {static_cast<uint8_t>(fullByte_), static_cast<uint8_t>(colour)};
  return {static_cast<uint8_t>(blankByte_ >= 0 ? blankByte_ : 0x20),
          static_cast<uint8_t>((colour & 7) << 4 | 7)};
}

CellCode GlyphTable::Canonical(CellCode code) const {
  const int fg = code.attr & 0x0F, bg = (code.attr >> 4) & 7;
  const bool blink = (code.attr & 0x80) != 0;
  const Mask& m = glyphs_[code.ch];
  // No glyph can be seen, so the foreground and the blink bit make no difference and are dropped.
  if (Empty(m) || fg == bg) return Solid(bg);
  // A full block that blinks is left out here, since its other phase shows the background.
  if (Full(m) && !blink) return Solid(fg);
  const uint8_t first = byMask_.at(m).front();
  // Blinking rules out the swapped form: its hidden phase would show the other colour.
  if (blink) return {first, code.attr};
  CellCode best = {first, static_cast<uint8_t>(bg << 4 | fg)};
  const auto complement = byMask_.find(Complement(m));
  // The swap makes the foreground a background, so it must be 7 or lower. The lower byte wins:
  // attribute 17h turns into 71h when the complement's byte is the smaller. Both ways of writing
  // the cell therefore end in the same code.
  if (complement != byMask_.end() && fg <= 7 && complement->second.front() < best.ch) {
    best = {complement->second.front(), static_cast<uint8_t>(fg << 4 | bg)};
  }
  return best;
}

// Lists the canonical code first, then the others that show the same glyph in the same colours,
// and the complements with colours swapped. The equality test in `add` keeps the canonical one
// from appearing twice.
std::vector<CellCode> GlyphTable::LookAlikes(CellCode code) const {
  const CellCode canonical = Canonical(code);
  std::vector<CellCode> out = {canonical};
  // A solid cell is not spelled out: any byte shows one when its two colours are equal.
  if (SolidColour(canonical) >= 0) return out;
  const int fg = canonical.attr & 0x0F, bg = (canonical.attr >> 4) & 7;
  const uint8_t blink = canonical.attr & 0x80;
  const Mask& m = glyphs_[canonical.ch];
  auto add = [&out](CellCode c) {
    for (const CellCode& o : out) {
      if (o == c) return;
    }
    out.push_back(c);
  };
  for (uint8_t b : byMask_.at(m)) add({b, static_cast<uint8_t>(blink | bg << 4 | fg)});
  const auto complement = byMask_.find(Complement(m));
  if (blink == 0 && fg <= 7 && complement != byMask_.end()) {
    for (uint8_t b : complement->second) add({b, static_cast<uint8_t>(fg << 4 | bg)});
  }
  return out;
}

// Gives the colour of a cell that shows just one, or -1. The blink bit is ignored, so a blinking
// full block counts as its shown phase.
int GlyphTable::SolidColour(CellCode code) const {
  const int fg = code.attr & 0x0F, bg = (code.attr >> 4) & 7;
  const Mask& m = glyphs_[code.ch];
  if (Empty(m) || fg == bg) return bg;
  if (Full(m)) return fg;
  return -1;
}

// Blinking hides the glyph: the hidden phase shows the background alone.
// The shown phase may be any cell that looks like `shown`: its own glyph
// on its background, or the complement glyph with the colours swapped.
bool GlyphTable::BlinkOf(CellCode shown, CellCode hidden, CellCode* out) const {
  const int background = SolidColour(hidden);
  if (background < 0 || background > 7) return false;
  const int colour = SolidColour(shown);
  if (colour >= 0) {
    // Equal colours in both phases mean nothing blinks, and a solid shown phase needs the full
    // block as its glyph. Hidden colour 1 and shown colour 14 give attribute 9Eh.
    if (colour == background || fullByte_ < 0) return false;
    *out = {static_cast<uint8_t>(fullByte_), static_cast<uint8_t>(0x80 | background << 4 | colour)};
    return true;
  }
  const Mask& m = glyphs_[shown.ch];
  const int fg = shown.attr & 0x0F, bg = (shown.attr >> 4) & 7;
  if (bg == background) {
    *out = Canonical({shown.ch, static_cast<uint8_t>(0x80 | bg << 4 | fg)});
    return true;
  }
  const auto complement = byMask_.find(Complement(m));
  // The hidden colour is the foreground of `shown`, so the blinking glyph is the complement with
  // the colours exchanged.
  if (fg == background && complement != byMask_.end()) {
    *out = Canonical({complement->second.front(), static_cast<uint8_t>(0x80 | fg << 4 | bg)});
    return true;
  }
  return false;
}

int GlyphTable::PaletteIndex(uint32_t rgb) const {
  for (int i = 0; i < 16; ++i) {
    if (palette_[i] == rgb) return i;
  }
  return -1;
}

bool GlyphTable::FindCell(const Mask& mask, int fg, int bg, CellCode* out) const {
  if (bg > 7) return false;  // bit 7 is blink, so no background is bright
  const auto found = byMask_.find(mask);
  if (found == byMask_.end()) return false;
  *out = Canonical({found->second.front(), static_cast<uint8_t>(bg << 4 | fg)});
  return true;
}

// `row` and `col` count from 0 here. A plain cell gives kCell, one partly covered by the cursor
// kCursor; anything else keeps the default kind. The hash is set in each case, so pictures that
// cannot be read can still be compared.
Look GlyphTable::Decode(const Image& shot, int row, int col) const {
  Pixels px;
  uint32_t hash = 2166136261u;
  bool strange = false;
  // The first three colours the cell shows; a cell of more (a shot torn
  // across it) is no glyph on a background, so the count stops there.
  constexpr int kKept = 3;
  int colours[kKept] = {kNoColour, kNoColour, kNoColour};
  int distinct = 0;
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      const uint32_t rgb = shot.At(col * kCellWidth + x, row * kCellHeight + y);
      hash = (hash ^ rgb) * 16777619u;
      const int index = PaletteIndex(rgb);
      if (index < 0) {
        // The pixel's place in `px` is left unset, so `px` must not be used once this is true; the
        // return after the loop sees to that.
        strange = true;
        continue;
      }
      px[y * kCellWidth + x] = static_cast<uint8_t>(index);
      // Starting as known when the list is full keeps a fourth colour from being written past its
      // end.
      bool known = distinct == kKept;
      for (int i = 0; i < distinct && !known; ++i) known = colours[i] == index;
      if (!known) colours[distinct++] = index;
    }
  }
  Look look;
  look.hash = hash;
  if (strange) return look;
  if (distinct == 1) {
    look.kind = Look::kCell;
    look.code = Solid(colours[0]);
    return look;
  }
  if (distinct == 2) {
    const int a = colours[0], b = colours[1];
    // A picture does not tell which colour is the foreground, so both ways are tried. If both fit,
    // Canonical brings them to the same code, and the order does not matter.
    if (FindCell(MaskOf(px, a), a, b, &look.code) || FindCell(MaskOf(px, b), b, a, &look.code)) {
      look.kind = Look::kCell;
      return look;
    }
  }
  Look under = DecodeUnderCursor(px);
  under.hash = hash;
  return under;
}

// The cursor covers a band of pixel rows with the cell's foreground colour.
// Its rows lie within a run of rows of one colour; the rows outside such a
// run must then show a cell exactly. A run that holds rows of the glyph as
// well only widens the choice: the cell is known when exactly one fits.
Look GlyphTable::DecodeUnderCursor(const Pixels& px) const {
  int rowColour[kCellHeight];
  for (int y = 0; y < kCellHeight; ++y) {
    rowColour[y] = px[y * kCellWidth];
    for (int x = 1; x < kCellWidth; ++x) {
      // -1 marks a row of mixed colours, which the cursor cannot be covering.
      if (px[y * kCellWidth + x] != rowColour[y]) rowColour[y] = -1;
    }
  }
  std::set<std::pair<uint8_t, uint8_t>> found;
  for (int top = 0; top < kCellHeight; ++top) {
    const int fg = rowColour[top];
    if (fg < 0 || (top > 0 && rowColour[top - 1] == fg)) continue;  // not the start of a run
    int end = top;
    while (end + 1 < kCellHeight && rowColour[end + 1] == fg) ++end;
    // A cell of one colour throughout leaves no rows to judge the glyph by.
    if (top == 0 && end == kCellHeight - 1) continue;
    // The background: the one other colour outside the run.
    int bg = -1;
    bool fits = true;
    // Outside the run there may be just the run's colour and one other. A third colour, or a
    // bright background, rules this run out.
    for (int y = 0; fits && y < kCellHeight; ++y) {
      if (y >= top && y <= end) continue;
      for (int x = 0; x < kCellWidth; ++x) {
        const int c = px[y * kCellWidth + x];
        if (c == fg) continue;
        if (bg < 0) bg = c;
        fits = fits && c == bg;
      }
    }
    if (!fits || bg > 7) continue;
    for (const auto& entry : byMask_) {
      bool match = true;
      for (int y = 0; match && y < kCellHeight; ++y) {
        if (y >= top && y <= end) continue;
        for (int x = 0; match && x < kCellWidth; ++x) {
          const bool set = (entry.first[y] & (0x80 >> x)) != 0;
          match = set == (px[y * kCellWidth + x] == fg);
        }
      }
      if (!match) continue;
      // Outside the run only the foreground shows: any background fits, so
      // the cell cannot be known.
      if (bg < 0) return Look();
      const CellCode c = Canonical({entry.second.front(), static_cast<uint8_t>(bg << 4 | fg)});
      // The set holds canonical codes, so look-alikes, or two runs leading to the same cell, count
      // as one answer.
      found.insert({c.ch, c.attr});
    }
  }
  Look look;
  // None or several candidates leave the cell undecoded instead of guessing.
  if (found.size() == 1) {
    look.kind = Look::kCursor;
    look.code = {found.begin()->first, found.begin()->second};
  }
  return look;
}

// The way back from Decode: palette indexes, not RGB, row by row. With blinkOn false a blinking
// cell is drawn in its hidden phase, as background alone; a steady cell is the same either way.
std::array<uint8_t, kCellWidth * kCellHeight> GlyphTable::Render(CellCode code,
                                                                 bool blinkOn) const {
  const int fg = code.attr & 0x0F, bg = (code.attr >> 4) & 7;
  const bool shown = blinkOn || (code.attr & 0x80) == 0;
  Pixels px;
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      const bool set = shown && (glyphs_[code.ch][y] & (0x80 >> x)) != 0;
      px[y * kCellWidth + x] = static_cast<uint8_t>(set ? fg : bg);
    }
  }
  return px;
}

}  // namespace kb
