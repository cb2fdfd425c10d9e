// kbscreen's screen reading and tone measuring on made-up shots and waves:
// the cases DOSBox shows only now and then (a torn shot, a blinking block,
// a block cursor) made to order.
#include <math.h>

#include <string>
#include <vector>

#include "cells.h"
#include "glyphs.h"
#include "gtest/gtest.h"
#include "stable.h"
#include "tones.h"

namespace kb {
namespace {

constexpr uint32_t kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A font shaped like DOSBox's where it matters: three blank bytes, a full
// block, half blocks that are each other's complement, the underscore on
// pixel row 13; every other byte a glyph of its own.
GlyphTable MakeTable() {
  std::string text = "kbscreen glyphs 1\norigin test\npalette";
  char buf[64];
  for (uint32_t c : kPalette) {
    snprintf(buf, sizeof buf, " %06X", c);
    text += buf;
  }
  text += "\n";
  uint32_t seed = 12345;
  for (int b = 0; b < 256; ++b) {
    snprintf(buf, sizeof buf, "%02X ", b);
    text += buf;
    for (int r = 0; r < kCellHeight; ++r) {
      seed = seed * 1103515245 + 12345;
      uint8_t row = static_cast<uint8_t>(seed >> 16);
      if (b == 0x00 || b == 0x20 || b == 0xFF) row = 0;
      if (b == 0xDB) row = 0xFF;
      if (b == 0xDC) row = r >= 8 ? 0xFF : 0;
      if (b == 0xDF) row = r < 8 ? 0xFF : 0;
      if (b == 0xDD) row = 0xF0;
      if (b == 0xDE) row = 0x0F;
      if (b == 0x5F) row = r == 13 ? 0xFF : 0;
      if (b == 0xC4) row = r == 7 ? 0xFF : 0;  // a line across the middle
      snprintf(buf, sizeof buf, "%02X", row);
      text += buf;
    }
    text += "\n";
  }
  GlyphTable table;
  std::string error;
  EXPECT_TRUE(table.Load(text, &error)) << error;
  return table;
}

struct Cursor {
  int row = -1, col = -1;  // 0-based; -1: none
  int top = 13, bottom = 14;
};

// The screen as DOSBox draws it: blinking cells without their glyph while
// blink is off, the cursor's rows in the cell's foreground while it is on.
Image Draw(const GlyphTable& g, const std::vector<CellCode>& cells, bool blinkOn,
           const Cursor& cursor, bool cursorOn) {
  Image image;
  image.width = kScreenWidth;
  image.height = kScreenHeight;
  image.pixels.resize(static_cast<size_t>(kScreenWidth) * kScreenHeight);
  for (int i = 0; i < kRows * kCols; ++i) {
    const int row = i / kCols, col = i % kCols;
    const auto px = g.Render(cells[i], blinkOn);
    for (int y = 0; y < kCellHeight; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        int colour = px[y * kCellWidth + x];
        if (cursorOn && row == cursor.row && col == cursor.col && y >= cursor.top &&
            y <= cursor.bottom) {
          colour = cells[i].attr & 0x0F;
        }
        image.pixels[static_cast<size_t>(row * kCellHeight + y) * kScreenWidth + col * kCellWidth +
                     x] = kPalette[colour];
      }
    }
  }
  return image;
}

// Shots every 35 ms over 0.75 s, blink and cursor in DOSBox's step.
std::vector<Shot> Window(const GlyphTable& g, const std::vector<CellCode>& cells,
                         const Cursor& cursor, int tornShot = -1) {
  std::vector<Shot> shots;
  for (int k = 0; k * 0.035 <= 0.75; ++k) {
    const double t = k * 0.035 + 0.01;
    const bool blinkOn = static_cast<int>(t / 0.2286) % 2 == 0;
    const bool cursorOn = static_cast<int>(t / 0.1143) % 2 == 0;
    Image image = Draw(g, cells, blinkOn, cursor, cursorOn);
    if (k == tornShot) Tear(&image);
    shots.push_back(DecodeShot(g, image, t));
  }
  return shots;
}

std::vector<CellCode> Blank() { return std::vector<CellCode>(kRows * kCols, CellCode{0x20, 0x07}); }

TEST(KbscreenDecode, EveryCellComesBackAsItLooks) {
  const GlyphTable g = MakeTable();
  const uint8_t attrs[] = {0x07, 0x1E, 0x70, 0x4F, 0x2A, 0x0C, 0x21, 0x12, 0x66, 0x3B};
  std::vector<CellCode> cells;
  for (int i = 0; i < kRows * kCols; ++i) {
    cells.push_back({static_cast<uint8_t>(i), attrs[(i / 256 + i) % 10]});
  }
  const Cells read = SingleShot(DecodeShot(g, Draw(g, cells, true, Cursor(), false), 0));
  for (int i = 0; i < kRows * kCols; ++i) {
    const Cell& c = read.cell[i / kCols][i % kCols];
    ASSERT_TRUE(c.known) << "cell " << i;
    EXPECT_EQ(c.code, g.Canonical(cells[i])) << "cell " << i;
  }
}

// A cell torn across several redraws shows more colours than a glyph on a
// background has: it is unknown, however many colours it holds.
TEST(KbscreenDecode, ACellOfManyColoursIsUnknown) {
  const GlyphTable g = MakeTable();
  for (int colours = 3; colours <= 16; ++colours) {
    Image image = Draw(g, Blank(), true, Cursor(), false);
    for (int y = 0; y < kCellHeight; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        image.pixels[static_cast<size_t>(y) * kScreenWidth + x] =
            kPalette[(y * kCellWidth + x) % colours];
      }
    }
    const Look look = g.Decode(image, 0, 0);
    EXPECT_EQ(look.kind, Look::kUnknown) << colours << " colours";
    EXPECT_EQ(g.Decode(image, 0, 1).kind, Look::kCell) << "the cell beside it";
  }
}

// What cannot be told apart on a screen decodes to one form.
TEST(KbscreenDecode, LookAlikesShareOneForm) {
  const GlyphTable g = MakeTable();
  struct Case {
    CellCode written, read;
  } cases[] = {
      {{0x00, 0x4F}, {0x20, 0x47}},                                // blank: the background only
      {{0xFF, 0x1E}, {0x20, 0x17}}, {{0x41, 0x33}, {0x20, 0x37}},  // foreground as background
      {{0xDB, 0x03}, {0x20, 0x37}},  // a full block in a colour a background can have
      {{0xDB, 0x5E}, {0xDB, 0x0E}},  // and in one it cannot
      {{0xDE, 0x12}, {0xDD, 0x21}},  // the complement glyph, colours swapped
      {{0xDE, 0x1A}, {0xDE, 0x1A}},  // ... not when the swap would need a bright background
      {{0xDE, 0x92}, {0xDE, 0x92}},  // ... nor when it blinks
  };
  for (const Case& c : cases) {
    EXPECT_EQ(g.Canonical(c.written), c.read)
        << std::hex << int(c.written.ch) << "/" << int(c.written.attr);
  }
}

// Bytes as a program writes them, where the look alone leaves a choice:
// the second byte of a Shift-JIS character (保存 is 95 DB 91 B6; ﾞ is DE
// after ｶ) and blanks amid coloured text.
TEST(KbscreenMerge, LookAlikesReadAsTheProgramWroteThem) {
  const GlyphTable g = MakeTable();
  const std::vector<CellCode> row = {{0x95, 0x07}, {0xDB, 0x07}, {0x91, 0x07}, {0xB6, 0x07},
                                     {0xB6, 0x07}, {0xDE, 0x07}, {0x20, 0x07}, {0x41, 0x1E},
                                     {0x20, 0x1E}, {0x42, 0x1E}, {0x88, 0x70}, {0xDD, 0x70}};
  std::vector<CellCode> cells = Blank();
  for (size_t i = 0; i < row.size(); ++i) cells[2 * kCols + i] = row[i];
  const Verdict v = Merge(g, Window(g, cells, Cursor()));
  ASSERT_TRUE(v.settled) << v.example;
  for (size_t i = 0; i < row.size(); ++i) {
    EXPECT_EQ(v.cells.cell[2][i].code, row[i]) << "column " << i + 1;
  }
  EXPECT_EQ(v.cells.Row(3), "\x95\xDB\x91\xB6\xB6\xDE A B\x88\xDD");
}

TEST(KbscreenMerge, BlinkingCellsAndTheCursorSettle) {
  const GlyphTable g = MakeTable();
  std::vector<CellCode> cells = Blank();
  cells[0] = {0x41, 0x9E};          // blinking A
  cells[1] = {0xDB, 0x9E};          // blinking full block: yellow, then blue
  cells[2] = {0xDE, 0x92};          // blinking half block
  cells[3] = {0x20, 0x87};          // blinking blank: nothing to see
  cells[5 * kCols] = {0x42, 0x07};  // under the cursor
  Cursor cursor;
  cursor.row = 5;
  cursor.col = 0;
  const Verdict v = Merge(g, Window(g, cells, cursor));
  ASSERT_TRUE(v.settled) << v.example;
  EXPECT_EQ(v.cells.cell[0][0].code, (CellCode{0x41, 0x9E}));
  EXPECT_EQ(v.cells.cell[0][1].code, (CellCode{0xDB, 0x9E}));
  EXPECT_EQ(v.cells.cell[0][2].code, (CellCode{0xDE, 0x92}));
  EXPECT_EQ(v.cells.cell[0][3].code, (CellCode{0x20, 0x07}));
  EXPECT_EQ(v.cells.cell[5][0].code, (CellCode{0x42, 0x07}));
  EXPECT_EQ(v.cells.cursorRow, 6);
  EXPECT_EQ(v.cells.cursorCol, 1);
}

TEST(KbscreenMerge, CursorShapesOverAnyCell) {
  const GlyphTable g = MakeTable();
  struct Case {
    CellCode under;
    int top, bottom;
  } cases[] = {
      {{0x20, 0x07}, 13, 14},  // underline over a blank
      {{0x20, 0x17}, 13, 13},  // one row, where the underscore has its pixels
      {{0x61, 0x1E}, 13, 14}, {{0x61, 0x1E}, 0, 15},  // a block: the cell vanishes while it is on
      {{0xDB, 0x0E}, 13, 14},                         // over a full block: no change to see
  };
  for (const Case& c : cases) {
    std::vector<CellCode> cells = Blank();
    cells[10 * kCols + 40] = c.under;
    Cursor cursor;
    cursor.row = 10;
    cursor.col = 40;
    cursor.top = c.top;
    cursor.bottom = c.bottom;
    const Verdict v = Merge(g, Window(g, cells, cursor));
    ASSERT_TRUE(v.settled) << v.example;
    EXPECT_EQ(v.cells.cell[10][40].code, g.Canonical(c.under)) << c.top << "-" << c.bottom;
    if (g.Canonical(c.under) != (CellCode{0xDB, 0x0E})) {
      EXPECT_EQ(v.cells.cursorRow, 11);
      EXPECT_EQ(v.cells.cursorCol, 41);
    }
  }
}

TEST(KbscreenMerge, ATornShotOrAChangeIsNotTakenForTheScreen) {
  const GlyphTable g = MakeTable();
  std::vector<CellCode> cells;
  for (int i = 0; i < kRows * kCols; ++i) cells.push_back({static_cast<uint8_t>(i), 0x1E});
  EXPECT_TRUE(Merge(g, Window(g, cells, Cursor())).settled);
  EXPECT_FALSE(Merge(g, Window(g, cells, Cursor(), 9)).settled);

  // Half the shots before a change, half after.
  std::vector<Shot> shots = Window(g, cells, Cursor());
  cells[100] = {0x7A, 0x1E};
  const std::vector<Shot> later = Window(g, cells, Cursor());
  for (size_t k = shots.size() / 2; k < shots.size(); ++k) shots[k] = later[k];
  const Verdict v = Merge(g, shots);
  EXPECT_FALSE(v.settled);
  EXPECT_EQ(v.unsettled, 1);
  EXPECT_NE(v.example.find("row 2, column 21"), std::string::npos) << v.example;
}

TEST(KbscreenCells, TextFormRoundTrip) {
  Cells cells;
  cells.cell[0][0].code = {0x93, 0x1E};  // the two bytes of a kanji
  cells.cell[0][1].code = {0xFA, 0x1E};
  cells.cell[24][79].known = false;
  cells.cursorRow = 3;
  cells.cursorCol = 7;
  Cells back;
  std::string error;
  ASSERT_TRUE(back.Read(cells.Write(), &error)) << error;
  EXPECT_EQ(back.Write(), cells.Write());
  EXPECT_FALSE(back.At(25, 80).known);
  EXPECT_EQ(back.Row(1), "\x93\xFA");
}

TEST(KbscreenCells, Conditions) {
  Cells s = FromConsole("\x1b[2J\x1b[1;33;44mkey 61 a\x1b[0m\r\n\r\nC:\\WORK>");
  struct Case {
    const char* condition;
    bool holds;
  } cases[] = {
      {"row 1 key 61 a", true}, {"row 1 key 61", false}, {"rowhas 1 61 a", true},
      {"has key 61 a", true},   {"lacks key 62", true},  {"last C:\\WORK>", true},
      {"prompt", true},         {"attr 1 1 1E 8", true}, {"attr 1 1 1E 9", false},
      {"attr 3 1 07", true},    {"row 2", true},         {"has  key", false},
  };
  const GlyphTable g = MakeTable();
  for (const Case& c : cases) {
    Condition cond;
    std::string error;
    ASSERT_TRUE(ParseCondition(c.condition, &cond, &error)) << error;
    EXPECT_EQ(Holds(cond, s, &g, nullptr), c.holds) << c.condition;
  }
  Condition bad;
  std::string error;
  EXPECT_FALSE(ParseCondition("row 26 x", &bad, &error));
  EXPECT_FALSE(ParseCondition("flashes", &bad, &error));
}

// Screens compared as they look (DOSBox, through the glyph table) or
// exactly (DOSBox-X, from video memory): a 00h blank is a 20h blank to the
// eye only; a colour change with the same characters is reported as such;
// the cursor counts only in the exact comparison.
TEST(KbscreenCells, DifferencesAsTheyLookAndExactly) {
  const Cells expected = FromConsole("\x1b[2Jab cd\r\n\x1b[7mbar\x1b[0m");
  Cells seen = expected;
  seen.cell[0][2].code = {0x00, 0x07};  // the blank between "ab" and "cd"
  const GlyphTable g = MakeTable();
  EXPECT_TRUE(Differences(&g, expected, seen, 1, 25).empty());
  ASSERT_EQ(Differences(nullptr, expected, seen, 1, 25).size(), 1u);
  EXPECT_EQ(Differences(nullptr, expected, seen, 1, 25)[0], "row 1, column 3: 20/07 against 00/07");
  EXPECT_EQ(DifferenceReport(&g, expected, seen, 1, 25, false), "");

  seen = expected;
  for (int c = 0; c < 3; ++c) seen.cell[1][c].code.attr = 0x07;  // the bar not shown
  seen.cursorCol = expected.cursorCol + 1;
  const std::string report = DifferenceReport(nullptr, expected, seen, 1, 25, true);
  EXPECT_NE(report.find("3 cells differ, in rows 2 "), std::string::npos) << report;
  EXPECT_NE(report.find("attributes 70 expected, 07 seen"), std::string::npos) << report;
  EXPECT_NE(report.find("the cursor is at row 2, column 5, expected at row 2, column 4"),
            std::string::npos)
      << report;
  EXPECT_EQ(DifferenceReport(nullptr, expected, seen, 1, 1, false), "");
}

// Worms over a screen of text: blanks, dots and heads (the text's
// character with 25h OR-ed in, "%" or "/" on a cell already eaten) fit;
// a character no worm writes does not, nor a head in another attribute.
TEST(KbscreenCells, WormsOverAScreen) {
  const Cells base = FromConsole("\x1b[2J\x1b[1;33;44mabc.Txyz\x1b[0m\r\nline two");
  Cells animated = base;
  animated.cell[0][0].code = {0x20, 0x07};                            // blanked
  animated.cell[0][1].code = {0x2E, 0x07};                            // a body cell
  animated.cell[0][2].code = {0x63 | 0x25, base.At(1, 3).code.attr};  // "c" under a head: "g"
  animated.cell[0][3].code = {0x2F, base.At(1, 4).code.attr};         // a head on the text's "."
  animated.cell[1][0].code = {0x25, 0x07};                            // a head on a blanked cell
  animated.cell[1][1].code = {0x2F, 0x07};  // a head walled in on its own dot
  animated.cell[2][5].known = false;
  const GlyphTable g = MakeTable();
  WormsReport r = CompareWorms(g, base, animated, 1, 25);
  EXPECT_TRUE(r.notWorms.empty()) << r.notWorms[0];
  EXPECT_EQ(r.changed, 6);
  EXPECT_EQ(r.unknown, 1);

  animated.cell[0][4].code = {'Q', base.At(1, 5).code.attr};  // "T" is no "Q"
  animated.cell[0][5].code = {0x78 | 0x25, 0x07};             // a head, wrong colour
  r = CompareWorms(g, base, animated, 1, 25);
  ASSERT_EQ(r.notWorms.size(), 2u);
  EXPECT_NE(r.notWorms[0].find("row 1, column 5"), std::string::npos) << r.notWorms[0];
  EXPECT_NE(r.notWorms[1].find("row 1, column 6"), std::string::npos) << r.notWorms[1];
  EXPECT_TRUE(CompareWorms(g, base, animated, 2, 25).notWorms.empty());
}

// A square wave as DOSBox records the speaker: two levels, and a level of
// its own while the speaker is off.
void Square(Wave* w, double hz, double seconds, double amplitude) {
  const size_t n = static_cast<size_t>(seconds * w->rate);
  const size_t start = w->samples.size();
  for (size_t i = 0; i < n; ++i) {
    const double phase = fmod(static_cast<double>(start + i) * hz / w->rate, 1.0);
    w->samples.push_back(phase < 0.5 ? amplitude : -amplitude);
  }
}

void Silence(Wave* w, double seconds, double level) {
  w->samples.insert(w->samples.end(), static_cast<size_t>(seconds * w->rate), level);
}

TEST(KbscreenTones, PitchesByCrossingsAndBySpectrum) {
  Wave w;
  w.rate = 22050;
  Silence(&w, 0.3, 0);
  Square(&w, 1000, 0.49, 0.15);
  Silence(&w, 0.22, -0.15);
  Square(&w, 440, 0.49, 0.15);
  Silence(&w, 0.22, 0.15);
  Square(&w, 1193182.0 / 128, 0.27, 0.07);
  Silence(&w, 0.3, -0.15);
  const ToneReport r = AnalyseTones(w, 0, 0);
  ASSERT_EQ(r.tones.size(), 3u) << WriteTones(r, "");
  const double want[3] = {1000, 440, 9321.7};
  const double starts[3] = {0.3, 1.01, 1.72};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(r.tones[i].hz, want[i], want[i] * 0.005) << i;
    EXPECT_NEAR(r.tones[i].start, starts[i], 0.01) << i;
  }
  EXPECT_NEAR(r.tones[0].end - r.tones[0].start, 0.49, 0.01);

  // Left out at the start: the first tone.
  const ToneReport trimmed = AnalyseTones(w, 0.85, 0);
  ASSERT_EQ(trimmed.tones.size(), 2u) << WriteTones(trimmed, "");
  EXPECT_NEAR(trimmed.tones[0].hz, 440, 2);
}

// A tone that starts inside a window, after a silence with a little noise
// on it (what the high-pass filter leaves of a level): it starts at its
// first crossing, not at the start of its window; the same for a tone
// that ends inside one.
TEST(KbscreenTones, AToneStartsAndEndsInsideAWindow) {
  for (int rate : {22050, 48000}) {
    SCOPED_TRACE(rate);
    Wave w;
    w.rate = rate;
    for (int i = 0; i < rate * 35 / 100; ++i) w.samples.push_back(i % 2 != 0 ? 0.001 : -0.001);
    Square(&w, 1193182.0 / 992, 0.17, 0.15);
    Silence(&w, 0.43, 0.15);
    Square(&w, 1193182.0 / 128, 0.23, 0.07);
    Silence(&w, 0.3, 0);
    const ToneReport r = AnalyseTones(w, 0, 0);
    ASSERT_EQ(r.tones.size(), 2u) << WriteTones(r, "");
    EXPECT_NEAR(r.tones[0].start, 0.35, 0.005);
    EXPECT_NEAR(r.tones[0].end, 0.52, 0.005);
    EXPECT_NEAR(r.tones[0].hz, 1202.8, 1202.8 * 0.005);
    EXPECT_NEAR(r.tones[1].start, 0.95, 0.005);
    EXPECT_NEAR(r.tones[1].end, 1.18, 0.005);
    EXPECT_NEAR(r.tones[1].hz, 9321.7, 9321.7 * 0.005);
  }
}

TEST(KbscreenTones, StereoWaveFile) {
  // 16-bit stereo at 22050 Hz, as DOSBox writes its captures: 0.3 s of
  // 1000 Hz on both channels.
  Wave w;
  w.rate = 22050;
  Square(&w, 1000, 0.3, 0.2);
  std::string data;
  for (double s : w.samples) {
    const int16_t v = static_cast<int16_t>(s * 32767);
    for (int channel = 0; channel < 2; ++channel) {
      data.push_back(static_cast<char>(v & 0xFF));
      data.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
  }
  auto le = [](uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
  };
  const std::string file = "RIFF" + le(36 + static_cast<uint32_t>(data.size()), 4) + "WAVEfmt " +
                           le(16, 4) + le(1, 2) + le(2, 2) + le(22050, 4) + le(22050 * 4, 4) +
                           le(4, 2) + le(16, 2) + "data" +
                           le(static_cast<uint32_t>(data.size()), 4) + data;
  Wave read;
  std::string error;
  ASSERT_TRUE(ReadWav(file, &read, &error)) << error;
  EXPECT_EQ(read.rate, 22050);
  ASSERT_EQ(read.samples.size(), w.samples.size());
  const ToneReport r = AnalyseTones(read, 0, 0);
  ASSERT_EQ(r.tones.size(), 1u);
  EXPECT_NEAR(r.tones[0].hz, 1000, 2);
}

}  // namespace
}  // namespace kb
