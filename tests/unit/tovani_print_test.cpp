// Printing: O (the shown block in the screen layout) and L (ranges of
// blocks in the wide layout, six to a page), as the printer receives them.
#include <sstream>
#include <string>
#include <vector>

#include "tovani_fixture.h"

namespace tovani_test {
namespace {

// The printed bytes cut at CR LF; the text after the last CR LF, if any, is
// the last element.
std::vector<std::string> Lines(const std::string& printed) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at = printed.find("\r\n"); at != std::string::npos;
       at = printed.find("\r\n", start)) {
    lines.push_back(printed.substr(start, at - start));
    start = at + 2;
  }
  lines.push_back(printed.substr(start));
  return lines;
}

const std::string kZeroHex = " 00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00";
const std::string kDots = std::string(16, '.') + " ";
const char kRowDigits[] = "0123456789ABCDEF";

// ASCII, kanji (日本, 亜 at the row end, 語 across it), half-width
// katakana, control bytes; zeros after its 36 bytes.
const std::string kFixture =
    "ABC\x93\xFA\x96\x7B \xB6\xC0\xB6\xC5\r\n\x88\x9F"
    "0123456789abcde\x8C"
    "\xEAxyz";

TEST(TovaniPrint, OneBlockLineByLine) {
  const sim::Result r = RunTovani({{"A.TXT", kFixture}}, "a.txt" + kCr + "o");
  std::vector<std::string> expected = {
      "Block No : 1",
      "",
      "       0  1  2  3  4  5  6  7   8  9  A  B  C  D  E  F     0123456789ABCDEF",
      "",
      "00    41 42 43 93 FA 96 7B 20  B6 C0 B6 C5 0D 0A 88 9F     ABC日本 ｶﾀｶﾅ..亜 ",
      "10    30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 8C     0123456789abcde語",
      "20    EA 78 79 7A 00 00 00 00  00 00 00 00 00 00 00 00     .xyz............ ",
  };
  for (int row = 3; row < 16; ++row) {
    if (row % 4 == 0) expected.push_back("");
    expected.push_back(std::string(1, kRowDigits[row]) + "0   " + kZeroHex + "     " + kDots);
  }
  expected.push_back("");
  expected.push_back("");  // after the last CR LF: nothing, no form feed
  EXPECT_EQ(Lines(r.printer), expected) << Visible(r.printer);
  EXPECT_EQ(expected.size(), 25u) << "24 lines";
  EXPECT_NE(r.console.find("PRINT OUT Block : 1"), std::string::npos);
  EXPECT_EQ(r.screen.Row(22), " Command :");
  EXPECT_EQ(r.console.find('\x0c'), std::string::npos);
}

// The printed text column is the screen's, in Shift-JIS: JIS pairs and
// EUC-JP characters as their kanji, EUC-JP's half-width katakana as itself.
TEST(TovaniPrint, OneBlockFollowsTheDumpMode) {
  struct Case {
    const char* mode;
    std::string data, text;
  };
  const std::vector<Case> cases = {
      {"j", "\x30\x21" "AB" "\x93\xFA", "亜疎" + std::string(12, '.') + " "},
      {"e", "\xB0\xA1\xC1\xC2\x8E\xB6" "AB", "亜疎ｶ.AB" + std::string(8, '.') + " "},
  };
  for (const Case& c : cases) {
    const sim::Result r = RunTovani({{"A.TXT", c.data}}, "a.txt" + kCr + "k" + c.mode + kCr + "o");
    const std::vector<std::string> lines = Lines(r.printer);
    ASSERT_GT(lines.size(), 4u) << c.mode;
    EXPECT_EQ(lines[4].substr(59), c.text) << c.mode << ": " << Visible(r.printer);
  }
}

// Block 2: 日 from offset 0Fh into 10h (within one wide line), 本 from 1Fh
// into 20h (across two wide lines).
std::string WideFixture() {
  std::string block2 =
      "ABCDEFGHIJKLMNO\x93\xFA"
      "abcdefghijklmn\x96\x7B"
      "0123456789";
  block2.resize(256, '\0');
  return std::string(256, 'x') + block2 + std::string(256, 'y');
}

TEST(TovaniPrint, TheWideLayoutOfBlock2) {
  const sim::Result r =
      RunTovani({{"A.TXT", WideFixture()}}, "a.txt" + kCr + "l2" + kCr + "2" + kCr);
  const std::vector<std::string> lines = Lines(r.printer);
  ASSERT_EQ(lines.size(), 14u) << Visible(r.printer);
  EXPECT_EQ(lines[0], "FILE = A.TXT");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "Block No : 2");
  EXPECT_EQ(
      lines[4],
      "Address  0  1  2  3  4  5  6  7   8  9  A  B  C  D  E  F   10 11 12 13 14 15 16 17  18 "
      "19 1A 1B 1C 1D 1E 1F     0123456789ABCDEF 0123456789ABCDEF");
  EXPECT_EQ(
      lines[5],
      "000100  41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 93   FA 61 62 63 64 65 66 67  68 "
      "69 6A 6B 6C 6D 6E 96     ABCDEFGHIJKLMNO日.abcdefghijklmn本");
  EXPECT_EQ(
      lines[6],
      "000120  7B 30 31 32 33 34 35 36  37 38 39 00 00 00 00 00   00 00 00 00 00 00 00 00  00 "
      "00 00 00 00 00 00 00     .0123456789..... ................ ");
  for (int pair = 0; pair < 8; ++pair) {
    const std::string& line = lines[5 + pair];
    EXPECT_EQ(line.size(), 146u) << pair;
    char address[8];
    snprintf(address, sizeof address, "0001%X0 ", pair * 2);
    EXPECT_EQ(line.substr(0, 7), address);
    if (pair >= 2) {
      EXPECT_EQ(line.substr(112), kDots + kDots) << "text columns 113 and 130";
    }
  }
  EXPECT_EQ(lines[13], "\x0c") << "the form feed ends the range's page";
}

// The printed pages, each as the blocks on it, "F" for its header and the
// number of lines; "|" for each form feed.
std::string Pages(const std::string& printed) {
  std::ostringstream out;
  size_t start = 0;
  while (start < printed.size()) {
    const size_t ff = printed.find('\x0c', start);
    const std::string page = printed.substr(start, ff == std::string::npos ? ff : ff - start);
    for (const std::string& line : Lines(page)) {
      if (line.compare(0, 7, "FILE = ") == 0) out << "F";
      if (line.compare(0, 11, "Block No : ") == 0) out << " " << line.substr(11);
    }
    size_t crlf = 0;
    for (size_t p = page.find("\r\n"); p != std::string::npos; p = page.find("\r\n", p + 2)) ++crlf;
    out << " (" << crlf << ")";
    if (ff == std::string::npos) break;
    out << " | ";
    start = ff + 1;
  }
  return out.str();
}

TEST(TovaniPrint, Ranges) {
  struct Case {
    std::string start, end;
    int blocks;  // of the file
    std::string pages;
    bool eof;  // "EOF" stopped the range
  };
  const std::vector<Case> cases = {
      {"3", "5", 13, "F 3 4 5 (35) | ", false},
      {"1", "13", 13, "F 1 2 3 4 5 6 (68) | F 7 8 9 10 11 12 (68) | F 13 (13) | ", false},
      {"12X", "12", 13, "F 12 (13) | ", false},
      {"7", "7", 13, "F 7 (13) | ", false},
      {"5", "3", 13, "", false},          // start after end: nothing
      {"2", "5", 3, "F 2 3 (24)", true},  // the page stays open: no form feed
      {"2", "99999", 3, "F 2 3 (24)", true},
      {"4", "6", 3, "", true},  // not even a page header
      // No block 0: a start below 1, or without digits, is block 1.
      {"0", "2", 13, "F 1 2 (24) | ", false},
      {"X", "1", 13, "F 1 (13) | ", false},
      {"-3", "1", 13, "F 1 (13) | ", false},
  };
  for (const Case& c : cases) {
    const std::string what = c.start + " to " + c.end;
    const sim::Result r = RunTovani({{"A.TXT", NumberedBlocks(c.blocks)}},
                                    "a.txt" + kCr + "l" + c.start + kCr + c.end + kCr);
    EXPECT_EQ(r.failure, "keys exhausted") << what;
    EXPECT_EQ(Pages(r.printer), c.pages) << what;
    EXPECT_EQ(r.screen.Row(2).substr(0, 3) == "EOF", c.eof) << what << r.screen.Dump();
    // Another range is asked for, the start field showing its text.
    EXPECT_EQ(r.screen.Row(23), "Start Block:" + c.start) << what;
    EXPECT_EQ(r.screen.Row(22), " Command :") << what;
  }
}

TEST(TovaniPrint, EachBlockPrintsItsOwnBytes) {
  const sim::Result r =
      RunTovani({{"A.TXT", NumberedBlocks(8)}}, "a.txt" + kCr + "l1" + kCr + "8" + kCr);
  ASSERT_EQ(Pages(r.printer), "F 1 2 3 4 5 6 (68) | F 7 8 (24) | ");
  const size_t six = r.printer.find("Block No : 6");
  EXPECT_NE(r.printer.find("000500  06 06", six), std::string::npos);
  // Block 6 ends page 1 with the form feed, block 7 heads page 2.
  const size_t seven = r.printer.find("Block No : 7");
  const std::string between =
      "\r\n\x0c"
      "FILE = A.TXT\r\n\r\n\r\n";
  EXPECT_EQ(r.printer.substr(seven - between.size(), between.size()), between);
  EXPECT_NE(r.printer.find("000600  07 07", seven), std::string::npos);
}

TEST(TovaniPrint, TheRangeFields) {
  // ESC in the end field: back to the start field, which shows its text.
  sim::Result r = RunTovani({{"A.TXT", NumberedBlocks(3)}}, "a.txt" + kCr + "l7" + kCr + kEsc);
  EXPECT_EQ(r.screen.Row(23), "Start Block:7") << r.screen.Dump();
  EXPECT_EQ(r.screen.CursorRow(), 23);
  EXPECT_EQ(r.screen.CursorCol(), 13);
  EXPECT_EQ(r.printer, "");
  // The end field keeps its text from one range to the next too.
  r = RunTovani({{"A.TXT", NumberedBlocks(3)}}, "a.txt" + kCr + "l1" + kCr + "2" + kCr + kCr);
  EXPECT_EQ(r.screen.Row(23), "Start Block:1" + std::string(16, ' ') + "End Block:2")
      << r.screen.Dump();
  // ESC, or an empty start field, ends L: rows 22 to 25 are cleared.
  for (const std::string& end : {kEsc, kCr}) {
    r = RunTovani({{"A.TXT", NumberedBlocks(3)}}, "a.txt" + kCr + "l" + end);
    EXPECT_EQ(r.screen.Row(22), " Command :");
    for (int row = 23; row <= 25; ++row) EXPECT_EQ(r.screen.Row(row), "") << row;
  }
}

}  // namespace
}  // namespace tovani_test
