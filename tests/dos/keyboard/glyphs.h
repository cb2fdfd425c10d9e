// The glyph table: how DOSBox draws each of the 256 bytes in its 80x25 text
// mode, and the 16 colours, learnt from a screenshot of KBTEST GLYPHS. With
// it, a screenshot turns back into cells of byte and attribute.
//
// Some cells look alike and cannot be told apart on the screen; they decode
// to one form of their look (Canonical):
//   - a blank glyph (00h, 20h, FFh) or a foreground equal to the background
//     shows the background only: 20h, with foreground 7;
//   - the full block (DBh) shows its foreground only: as a blank on that
//     background (colours 0-7), or as DBh on black (8-15, which cannot be a
//     background while attribute bit 7 means blink);
//   - a glyph and its complement (DDh and DEh, DCh and DFh) with the colours
//     swapped: the lower byte;
//   - bytes of one glyph (none but the blanks in DOSBox 0.74): the lowest.
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "image.h"

namespace kb {

constexpr int kRows = 25, kCols = 80;
constexpr int kCellWidth = 8, kCellHeight = 16;
constexpr int kScreenWidth = kCols * kCellWidth, kScreenHeight = kRows * kCellHeight;

// A glyph's pixels: a byte a pixel row, bit 7 the leftmost pixel.
using Mask = std::array<uint8_t, kCellHeight>;

// A cell's byte and attribute (PC attribute: bits 0-3 foreground, 4-6
// background, 7 blink).
struct CellCode {
  uint8_t ch = 0x20, attr = 0x07;
  bool operator==(const CellCode& o) const { return ch == o.ch && attr == o.attr; }
  bool operator!=(const CellCode& o) const { return !(*this == o); }
};

// What one cell of one screenshot shows.
struct Look {
  enum Kind : uint8_t {
    kCell,     // a cell, decoded (code holds its canonical form, never blinking)
    kCursor,   // a cell with the cursor drawn over it; code is the cell
    kUnknown,  // no glyph in any two colours of the palette, nor one under a cursor
  };
  Kind kind = kUnknown;
  CellCode code;
  uint32_t hash = 0;  // kUnknown: a checksum of the pixels, to tell two apart
  bool operator==(const Look& o) const {
    return kind == o.kind && (kind == kUnknown ? hash == o.hash : code == o.code);
  }
  bool operator!=(const Look& o) const { return !(*this == o); }
};

class GlyphTable {
 public:
  // Learns the table from a screenshot of KBTEST GLYPHS: byte b at cell b
  // (rows 1-4) in white on black, a full block in colour c at row 6,
  // column c+1, everything else blank, no cursor. `origin` says what drew it
  // (DOSBox's version). False, with the reason, when the screenshot is not
  // that screen.
  bool Learn(const Image& shot, const std::string& origin, std::string* error);

  // The text form: "kbscreen glyphs 1", "origin ...", "palette" and 16
  // colours, then one line per byte with its 16 pixel rows in hex.
  std::string Save() const;
  bool Load(const std::string& text, std::string* error);

  const std::string& origin() const { return origin_; }
  const Mask& glyph(uint8_t b) const { return glyphs_[b]; }
  uint32_t colour(int index) const { return palette_[index]; }

  // Bytes that share one glyph, each group in ascending order (DOSBox 0.74:
  // 00h, 20h, FFh only).
  std::vector<std::vector<uint8_t>> SharedGlyphs() const;

  // The one form of everything that looks like `code` (see the top).
  CellCode Canonical(CellCode code) const;

  // The colour a cell shows throughout when it shows no glyph (blank,
  // foreground as background, a full block), else -1. Blink is not looked at.
  int SolidColour(CellCode code) const;

  // The blinking cell that looks like `shown` in one phase and like
  // `hidden` in the other (both as Canonical gives them, not blinking), in
  // its canonical form. False when no cell blinks so.
  bool BlinkOf(CellCode shown, CellCode hidden, CellCode* out) const;

  // Every cell that looks like `code` when it shows a glyph (not a blank or
  // a full block): its own glyph's bytes in its colours, the complement's
  // with the colours swapped. Canonical first.
  std::vector<CellCode> LookAlikes(CellCode code) const;

  // What the cell at row, column (0-based) of a 640x400 screenshot shows.
  Look Decode(const Image& shot, int row, int col) const;

  // The cell drawn: each pixel's palette index, row after row.
  std::array<uint8_t, kCellWidth * kCellHeight> Render(CellCode code, bool blinkOn) const;

 private:
  std::string origin_;
  std::array<uint32_t, 16> palette_ = {};
  std::array<Mask, 256> glyphs_ = {};
  std::map<Mask, std::vector<uint8_t>> byMask_;  // ascending bytes
  int blankByte_ = -1, fullByte_ = -1;

  void Index();
  int PaletteIndex(uint32_t rgb) const;
  CellCode Solid(int colour) const;
  bool FindCell(const Mask& mask, int fg, int bg, CellCode* out) const;
  Look DecodeUnderCursor(const std::array<uint8_t, kCellWidth * kCellHeight>& px) const;
};

}  // namespace kb
