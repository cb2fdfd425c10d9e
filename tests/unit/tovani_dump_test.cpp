// The block dump: the row formatting in every DumpMode, the JIS code
// conversion it uses, and the cells a byte offset is shown in.
#include <string>
#include <vector>

#include "tovani_fixture.h"

namespace tovani_test {
namespace {

// A block with `bytes` at `offset`, zeros elsewhere.
std::vector<uint8_t> Block(int offset, const std::string& bytes) {
  std::vector<uint8_t> b(256, 0);
  for (size_t i = 0; i < bytes.size(); ++i) b[offset + i] = static_cast<uint8_t>(bytes[i]);
  return b;
}

struct Lines {
  std::vector<std::string> hex, text;
};

// FormatBlock is a pure function of the block and DumpMode: it runs here,
// outside the machine. DumpMode is put back, since every run on the machine
// starts from this process's state.
Lines Format(char mode, const std::vector<uint8_t>& block) {
  const char saved = tovani::DumpMode;
  tovani::DumpMode = mode;
  tovani::FormattedBlock out;
  tovani::FormatBlock(block.data(), &out);
  tovani::DumpMode = saved;
  Lines lines;
  for (int r = 0; r < 16; ++r) {
    lines.hex.emplace_back(out.hex[r], 49);
    lines.text.emplace_back(out.text[r], out.textLength[r]);
  }
  return lines;
}

const std::string kDots15(15, '.');
const std::string kEmptyText = std::string(16, '.') + " ";

TEST(TovaniFormatBlock, TextColumnInEachMode) {
  struct Case {
    const char* what;
    char mode;
    int offset;
    std::string bytes;
    int row;
    std::string text;  // the row's 17 characters
  };
  const std::vector<Case> cases = {
      {"two kanji", 'K', 0, "\x93\xFA\x96\x7B", 0, "\x93\xFA\x96\x7B" + std::string(12, '.') + " "},
      {"the kanji bytes in ANK", 'A', 0, "\x93\xFA\x96\x7B", 0,
       "...{" + std::string(12, '.') + " "},
      {"a kanji across the row end", 'K', 0x0F, "\x88\x9F", 0, kDots15 + "\x88\x9F"},
      {"  and the next row begins with a dot", 'K', 0x0F, "\x88\x9F", 1, kEmptyText},
      {"a kanji at the end of a row", 'K', 0x0E, "\x88\x9F", 0, std::string(14, '.') + "\x88\x9F "},
      {"a lead byte at offset FFh", 'K', 0xFF, "\x88", 15, kEmptyText},
      {"katakana as themselves", 'K', 0, "\xB1\xB2\xDF\xA1", 0,
       "\xB1\xB2\xDF\xA1" + std::string(12, '.') + " "},
      {"katakana as a second byte", 'K', 0, "\x81\xB1", 0, "\x81\xB1" + std::string(14, '.') + " "},
      {"katakana in ANK", 'A', 0, "\x81\xB1", 0, ".\xB1" + std::string(14, '.') + " "},
      {"lead bytes without a second byte", 'K', 0, "\x81\x7F\xE0\x20", 0,
       "..."
       " " +
           std::string(12, '.') + " "},
      {"FDh leads a pair", 'K', 0, "\xFD\x40", 0, "\xFD\x40" + std::string(14, '.') + " "},
      {"JIS 3021h shows 889Fh", 'J', 0, "\x30\x21", 0, "\x88\x9F" + std::string(14, '.') + " "},
      {"letters A and B are one JIS kanji", 'J', 0, "AB", 0,
       "\x91\x61" + std::string(14, '.') + " "},
      {"JIS across the row end", 'J', 0x0F, "\x24\x22", 0, kDots15 + "\x82\xA0"},
      {"a JIS byte without a partner", 'J', 0, "A\x0D", 0, "A" + std::string(15, '.') + " "},
      {"kanji bytes in JIS", 'J', 0, "\x93\xFA", 0, std::string(16, '.') + " "},
      // EUC-JP: 日本 is C6FCh CBDCh, あ A4A2h, ｱ 8Eh B1h, 丂 of JIS X 0212 8Fh B0h A1h.
      {"EUC-JP kanji", 'E', 0, "\xC6\xFC\xCB\xDC", 0,
       "\x93\xFA\x96\x7B" + std::string(12, '.') + " "},
      {"EUC-JP half-width katakana", 'E', 0, "\x8E\xB1\x8E\xDF", 0,
       "\xB1.\xDF." + std::string(12, '.') + " "},
      {"EUC-JP across the row end", 'E', 0x0F, "\xA4\xA2", 0, kDots15 + "\x82\xA0"},
      {"  and the next row begins with a dot", 'E', 0x0F, "\xA4\xA2", 1, kEmptyText},
      {"EUC-JP katakana in a row's last cell", 'E', 0x0F, "\x8E\xB1", 0, kDots15 + "\xB1 "},
      {"  its second byte a dot", 'E', 0x0F, "\x8E\xB1", 1, kEmptyText},
      {"JIS X 0212, which Shift-JIS has not got", 'E', 0, "\x8F\xB0\xA1", 0,
       "?" + std::string(15, '.') + " "},
      {"lone bytes from 80h in EUC-JP", 'E', 0, "\xB1 \xA1", 0, ". ." + std::string(13, '.') + " "},
      {"Shift-JIS kanji in EUC-JP", 'E', 0, "\x93\xFA", 0, std::string(16, '.') + " "},
      {"an EUC-JP lead byte at offset FFh", 'E', 0xFF, "\xA4", 15, kEmptyText},
  };
  for (const Case& c : cases) {
    const Lines lines = Format(c.mode, Block(c.offset, c.bytes));
    EXPECT_EQ(Visible(lines.text[c.row]), Visible(c.text)) << c.what;
  }
}

// Every byte value once, in ANK: what shows as itself and what as ".".
TEST(TovaniFormatBlock, OneByteCellsOfEveryValue) {
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  const Lines lines = Format('A', all);
  EXPECT_EQ(lines.text[0], kEmptyText);
  EXPECT_EQ(lines.text[1], kEmptyText);
  EXPECT_EQ(lines.text[2], " !\"#$%&'()*+,-./ ");
  EXPECT_EQ(lines.text[7], "pqrstuvwxyz{|}~. ");
  EXPECT_EQ(lines.text[8], kEmptyText);
  EXPECT_EQ(lines.text[9], kEmptyText);
  std::string katakana = ".";
  for (int b = 0xA1; b <= 0xAF; ++b) katakana += static_cast<char>(b);
  EXPECT_EQ(lines.text[10], katakana + " ");
  for (int r = 14; r < 16; ++r) EXPECT_EQ(lines.text[r], kEmptyText) << r;
  EXPECT_EQ(lines.hex[0], " 00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F");
  EXPECT_EQ(lines.hex[15], " F0 F1 F2 F3 F4 F5 F6 F7  F8 F9 FA FB FC FD FE FF");
}

// The same bytes in mode K pair up: 81h with 82h, and so on through the row.
TEST(TovaniFormatBlock, EveryValueInKanjiMode) {
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  const Lines lines = Format('K', all);
  std::string row8 = ".";
  for (int b = 0x81; b <= 0x90; ++b) row8 += static_cast<char>(b);
  // 80h alone, then 81h 82h ... 8Dh 8Eh as pairs, 8Fh with 90h over the row end.
  EXPECT_EQ(Visible(lines.text[8]), Visible(row8));
  EXPECT_EQ(lines.text[9][0], '.');
}

// The carry of a character over a row end lives in one block only.
TEST(TovaniFormatBlock, EveryBlockStartsAfresh) {
  Format('K', Block(0xFF, "\x88"));
  const Lines next = Format('K', Block(0, "AB"));
  EXPECT_EQ(next.text[0], "AB" + std::string(14, '.') + " ");
}

TEST(TovaniJis, JisToShiftJis) {
  struct Case {
    uint16_t jis, sjis;
  };
  const std::vector<Case> cases = {
      {0x3021, 0x889F}, {0x2422, 0x82A0}, {0x4142, 0x9161}, {0x2121, 0x8140},
      {0x2020, 0},      {0x7F21, 0},      {0x217F, 0},      {0x7E7E, 0xEFFC},
      {0x5D21, 0x9F40}, {0x5F21, 0xE040}, {0x215F, 0x817E}, {0x2160, 0x8180},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tovani::JisToShiftJis(c.jis), c.sjis) << std::hex << c.jis;
  }
}

TEST(TovaniDump, CellsOfAByteOffset) {
  struct Case {
    bool hex;
    uint16_t offset;
    int row, column;
  };
  const std::vector<Case> cases = {
      {true, 0x00, 3, 6},    {true, 0xFF, 21, 52}, {true, 0x08, 3, 31},  {true, 0x07, 3, 27},
      {true, 0x40, 8, 6},    {true, 0x100, 3, 6},  {false, 0x48, 8, 67}, {false, 0x00, 3, 59},
      {false, 0xFF, 21, 74}, {false, 0x3F, 6, 74},
  };
  for (const Case& c : cases) {
    const sim::Result r = sim::RunCode({}, [&c] {
      if (c.hex) {
        tovani::LocateHexCell(c.offset);
      } else {
        tovani::LocateTextCell(c.offset);
      }
    });
    EXPECT_EQ(Visible(r.console), Visible(Locate(c.row, c.column))) << c.hex << " " << c.offset;
  }
}

}  // namespace
}  // namespace tovani_test
