// Whole 80x25 screens as the AX shows them: the file selection, the dump of
// a block with kanji and half-width katakana, and the command help, in
// monochrome (reverse video) and in colour.
#include <string>
#include <vector>

#include "tovani_fixture.h"

namespace tovani_test {
namespace {

void ExpectRows(const sim::Screen& screen, const std::vector<std::string>& rows) {
  ASSERT_EQ(rows.size(), 25u);
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(screen.Row(r), rows[r - 1]) << "row " << r << "\n" << screen.Dump();
  }
}

// The cells columns from..to of a row are all in reverse video, or none is.
void ExpectReverse(const sim::Screen& screen, int row, int from, int to, bool reverse) {
  for (int c = from; c <= to; ++c) EXPECT_EQ(screen.Reverse(row, c), reverse) << row << "," << c;
}

void ExpectAttr(const sim::Screen& screen, int row, int from, int to, uint8_t attr) {
  for (int c = from; c <= to; ++c) {
    EXPECT_EQ(screen.At(row, c).attr, attr) << row << "," << c << "\n" << screen.Dump();
  }
}

const std::string kFieldHelp = "<ESC>:終了  <SPC>:ｶｰｿﾙ以降削除  <↑>:前入力  <\\>:ﾃﾞｨﾚｸﾄﾘ指定";
const std::string kHint = "ワイルド文字 (*･?) も使用できます。";

TEST(TovaniScreens, TheFileSelection) {
  const sim::Result r = RunTovani({}, "");
  std::vector<std::string> rows(25);
  rows[0] = "Tovani V1.08(D) FILE =";
  rows[2] = kFieldHelp;
  rows[4] = kHint;
  ExpectRows(r.screen, rows);
  ExpectReverse(r.screen, 1, 1, 15, true);
  ExpectReverse(r.screen, 1, 16, 80, false);
  for (int row = 2; row <= 25; ++row) ExpectReverse(r.screen, row, 1, 80, false);
  EXPECT_EQ(r.screen.CursorRow(), 1);
  EXPECT_EQ(r.screen.CursorCol(), 32);
}

TEST(TovaniScreens, TheFileSelectionInColour) {
  const sim::Result r = RunTovani({{"A.TXT", "x"}}, "a.txt" + kCr + "kc" + kCr + "q");
  EXPECT_EQ(r.screen.Row(1), "Tovani V1.08(D) FILE =");
  EXPECT_EQ(r.screen.Row(3), kFieldHelp);
  ExpectAttr(r.screen, 1, 1, 15, 0x71);   // blue on white
  ExpectAttr(r.screen, 1, 16, 22, 0x06);  // yellow
  ExpectAttr(r.screen, 3, 1, 10, 0x07);
}

// One block: ASCII, kanji (日本, 亜 at the row end, 語 across it),
// half-width katakana, control bytes, and zeros after the file's 36 bytes.
const std::string kFixture =
    "ABC\x93\xFA\x96\x7B \xB6\xC0\xB6\xC5\r\n\x88\x9F"
    "0123456789abcde\x8C"
    "\xEAxyz";

std::vector<std::string> DumpRows() {
  const std::string zeros = " 00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00";
  const std::string dots = std::string(16, '.');
  std::vector<std::string> rows(25);
  rows[0] = "Tovani V1.08(D) FILE =         A.TXT           BLOCK = 1              漢字";
  rows[1] = "      0  1  2  3  4  5  6  7   8  9  A  B  C  D  E  F     0123456789ABCDEF";
  rows[2] = "00   41 42 43 93 FA 96 7B 20  B6 C0 B6 C5 0D 0A 88 9F     ABC日本 ｶﾀｶﾅ..亜";
  rows[3] = "10   30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 8C     0123456789abcde語";
  rows[4] = "20   EA 78 79 7A 00 00 00 00  00 00 00 00 00 00 00 00     .xyz............";
  const char* labels = "0123456789ABCDEF";
  for (int r = 3; r < 16; ++r) {
    rows[2 + r + r / 4] = std::string(1, labels[r]) + "0  " + zeros + "     " + dots;
  }
  rows[21] = " Command :";
  return rows;
}

TEST(TovaniScreens, ADumpWithKanjiAndKatakana) {
  const sim::Result r = RunTovani({{"A.TXT", kFixture}}, "a.txt" + kCr);
  ExpectRows(r.screen, DumpRows());
  ExpectReverse(r.screen, 1, 1, 15, true);
  ExpectReverse(r.screen, 1, 16, 80, false);
  ExpectReverse(r.screen, 2, 1, 74, true);  // the header
  ExpectReverse(r.screen, 2, 75, 80, false);
  for (int row = 3; row <= 21; ++row) ExpectReverse(r.screen, row, 1, 80, false);
  ExpectReverse(r.screen, 22, 1, 9, true);  // the command label
  ExpectReverse(r.screen, 22, 10, 80, false);
  EXPECT_EQ(r.screen.At(3, 62).wide, 1) << "日 is one two-byte character";
  EXPECT_EQ(r.screen.At(4, 74).wide, 1) << "語 at the end of its row";
  EXPECT_EQ(r.screen.CursorRow(), 22);
  EXPECT_EQ(r.screen.CursorCol(), 11);
}

TEST(TovaniScreens, ADumpInColour) {
  const sim::Result r = RunTovani({{"A.TXT", kFixture}}, "a.txt" + kCr + "kc" + kCr);
  ExpectRows(r.screen, DumpRows());
  ExpectAttr(r.screen, 1, 1, 15, 0x71);
  ExpectAttr(r.screen, 1, 16, 22, 0x06);
  ExpectAttr(r.screen, 1, 32, 36, 0x07);
  ExpectAttr(r.screen, 1, 48, 54, 0x06);
  ExpectAttr(r.screen, 1, 56, 56, 0x07);
  ExpectAttr(r.screen, 1, 71, 74, 0x04);  // red mode indicator
  ExpectAttr(r.screen, 2, 1, 74, 0x05);   // magenta header
  for (int row : {3, 8, 21}) {
    ExpectAttr(r.screen, row, 1, 2, 0x05);   // row labels
    ExpectAttr(r.screen, row, 3, 75, 0x02);  // green bytes and text
  }
  ExpectAttr(r.screen, 22, 1, 9, 0x17);  // white on blue label
  ExpectAttr(r.screen, 22, 10, 10, 0x07);
  for (int row = 1; row <= 25; ++row) ExpectReverse(r.screen, row, 1, 80, false);
}

std::vector<std::string> HelpRows() {
  std::vector<std::string> rows(25);
  rows[0] = "Tovani V1.08(D) FILE =         A.TXT           BLOCK = 1              漢字";
  rows[2] = "I:ﾌｧｲﾙ情報    J:JIS表示     K:環境設定    N:数値の表示  H/?:ヘルプ表示";
  rows[3] = "O:1ﾌﾞﾛｯｸ印字  L:ﾌﾞﾛｯｸ指定印字             P:パッチ      Q:中途終了";
  rows[4] = "F:文字列検索  S:文字列検索（英大文字／小文字区別なし）";
  rows[5] = "T:他ﾌｧｲﾙ表示  W:他ﾌｧｲﾙﾍ書込";
  rows[6] = "*:最後        +:連続ダンプ  -:連続ダンプ(戻り)";
  rows[8] = "<CR>:ﾌﾞﾛｯｸ    <CLS>:先頭    <BREAK>:ヘルプ表示";  // rows 2 to 25 were cleared first
  rows[24] = std::string(24, ' ') + "どれかキーを押してください。";
  return rows;
}

TEST(TovaniScreens, TheCommandHelp) {
  for (const std::string& key : std::vector<std::string>{"h", "H", "?", "\x03"}) {
    const sim::Result r = RunTovani({{"A.TXT", kFixture}}, "a.txt" + kCr + key);
    ExpectRows(r.screen, HelpRows());
    for (int row = 2; row <= 21; ++row) ExpectReverse(r.screen, row, 1, 80, false);
    EXPECT_EQ(r.screen.CursorRow(), 25);
    EXPECT_EQ(r.screen.CursorCol(), 53);
  }
  // Any key brings the dump back.
  const sim::Result back = RunTovani({{"A.TXT", kFixture}}, "a.txt" + kCr + "\x03" + "x");
  ExpectRows(back.screen, DumpRows());
}

TEST(TovaniScreens, TheCommandHelpInColour) {
  const sim::Result r = RunTovani({{"A.TXT", kFixture}}, "a.txt" + kCr + "kc" + kCr + "?");
  ExpectRows(r.screen, HelpRows());
  ExpectAttr(r.screen, 3, 1, 60, 0x03);  // cyan
  ExpectAttr(r.screen, 9, 1, 40, 0x03);
  ExpectAttr(r.screen, 25, 25, 52, 0x06);  // yellow prompt
}

}  // namespace
}  // namespace tovani_test
