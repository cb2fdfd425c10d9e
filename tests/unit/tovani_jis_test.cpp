// The J command (a range of the shown block converted from JIS to
// Shift-JIS on rows 23 to 25), the code conversion behind it, and the N
// command (numbers between hexadecimal and decimal).
#include <string>
#include <vector>

#include "tovani_fixture.h"

namespace tovani_test {
namespace {

// ---- The code conversion ------------------------------------------------------------

TEST(TovaniJis, JisToShiftJis) {
  struct Case {
    uint16_t jis, sjis;
  };
  const std::vector<Case> cases = {
      {0x3021, 0x889F},  // 亜
      {0x2422, 0x82A0},  // あ
      {0x4142, 0x9161},  // 疎: the letters A and B are a JIS code too
      {0x2121, 0x8140},  // the full-width space
      {0x2221, 0x819F},  // ◆: an even first byte, the second moved to 9Fh
      {0x5F21, 0xE040},  // the first code past 9Fh
      {0x7E7E, 0xEFFC},  // the last pair of 7-bit bytes
      {0x2020, 0},      {0x7F21, 0}, {0x217F, 0},
  };
  const Reported r = RunReported(BaseSetup(""), [&] {
    std::string out;
    for (const Case& c : cases) {
      char text[8];
      snprintf(text, sizeof text, "%04X ", tovani::JisToShiftJis(c.jis));
      out += text;
    }
    Report(out);
  });
  std::string expected;
  for (const Case& c : cases) {
    char text[8];
    snprintf(text, sizeof text, "%04X ", c.sjis);
    expected += text;
  }
  EXPECT_EQ(r.report, expected);
}

// ---- The conversion display ---------------------------------------------------------

const std::string kTitle = "JIS → SHIFT JIS 変換表示";

// A block of half-width katakana, which pair with nothing: each byte shows
// as itself, so a row of the display shows which offsets it holds.
std::string Katakana() {
  std::string block;
  for (int i = 0; i < 256; ++i) block += static_cast<char>(0xA1 + i % 0x3F);
  return block;
}

std::string KatakanaOf(int from, int to) { return Katakana().substr(from, to - from + 1); }

// The file's first block with `bytes` at offset 0 over the katakana.
std::string BlockWith(const std::string& bytes, int at = 0) {
  std::string block = Katakana();
  return block.replace(at, bytes.size(), bytes);
}

sim::Result Jis(const std::string& block, const std::string& keys) {
  return RunTovani({{"A.BIN", block}}, "a.bin" + kCr + "j" + keys);
}

std::string Times(const std::string& key, int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += key;
  return keys;
}

const std::string kSpaces5 = "     ";

TEST(TovaniJis, TheConvertedRows) {
  struct Case {
    const char* what;
    std::string block;
    std::string keys;  // at the START POSITION prompt
    std::string row23, row24, row25;
  };
  const std::string toFF = kLeft + kCr;  // from the start byte 00 to FF
  const std::vector<Case> cases = {
      {"two kana", BlockWith("\x24\x22\x24\x24"), kCr + Times(kRight, 3) + kCr, kSpaces5 + "あい",
       "", ""},
      {"CR and LF as dots, then A and B as one kanji", BlockWith("\r\nAB"),
       kCr + Times(kRight, 3) + kCr, kSpaces5 + "..疎", "", ""},
      {"A before a byte that is not 21h-7Eh is A", BlockWith("\r\nA\r"),
       kCr + Times(kRight, 3) + kCr, kSpaces5 + "..A.", "", ""},
      {"a kanji at the end takes its second byte from after it", BlockWith("\r\nAB"),
       kCr + Times(kRight, 2) + kCr, kSpaces5 + "..疎", "", ""},
      {"START 00, END FF: offsets 00-BF in three lines", Katakana(), kCr + toFF,
       kSpaces5 + KatakanaOf(0, 63), kSpaces5 + KatakanaOf(64, 127),
       kSpaces5 + KatakanaOf(128, 191)},
      {"START 10, END FF: offsets 10-CF", Katakana(), kDown + kCr + kUp + toFF,
       kSpaces5 + KatakanaOf(0x10, 0x4F), kSpaces5 + KatakanaOf(0x50, 0x8F),
       kSpaces5 + KatakanaOf(0x90, 0xCF)},
      {"a kanji whose second byte ends a line moves the next line one column right",
       BlockWith("\x30\x21", 63), kCr + toFF, kSpaces5 + KatakanaOf(0, 62) + "亜",
       kSpaces5 + " " + KatakanaOf(65, 127), kSpaces5 + KatakanaOf(128, 191)},
      {"a kanji that ends the last line does not scroll the screen", BlockWith("\x30\x21", 191),
       kCr + toFF, kSpaces5 + KatakanaOf(0, 63), kSpaces5 + KatakanaOf(64, 127),
       kSpaces5 + KatakanaOf(128, 190) + "亜"},
  };
  for (const Case& c : cases) {
    const sim::Result r = Jis(c.block, c.keys);
    EXPECT_EQ(r.failure, "keys exhausted") << c.what;
    EXPECT_EQ(r.screen.Row(23), c.row23) << c.what << "\n" << r.screen.Dump();
    EXPECT_EQ(r.screen.Row(24), c.row24) << c.what;
    EXPECT_EQ(r.screen.Row(25), c.row25) << c.what;
    EXPECT_EQ(r.screen.Scrolls(), 0) << c.what;
    EXPECT_EQ(r.screen.Row(1).substr(0, 15), "Tovani V1.08(D)") << c.what;
    // The next START POSITION prompt, at the same start offset.
    EXPECT_EQ(r.screen.Row(22).substr(0, 47),
              kTitle + std::string(5, ' ') + "START POSITION:" + r.screen.Row(22).substr(45, 2))
        << c.what;
  }
}

TEST(TovaniJis, ThePromptsAndTheMarkedStartByte) {
  // At the END POSITION prompt: the start byte (offset 12h, 24h) marked in
  // reverse video, the end shown at column 64, the cursor on its hex cell.
  sim::Result r = Jis(BlockWith("\x24", 0x12), kDown + kRight + kRight + kCr + kRight);
  EXPECT_EQ(r.screen.Row(22), kTitle + "     START POSITION:12   END POSITION:13")
      << r.screen.Dump();
  EXPECT_TRUE(r.screen.Reverse(4, 12));  // LocateHexCell(12h): row 4, column 12
  EXPECT_TRUE(r.screen.Reverse(4, 13));
  EXPECT_EQ(r.screen.At(4, 12).ch, '2');
  EXPECT_FALSE(r.screen.Reverse(4, 15));
  EXPECT_EQ(r.screen.CursorRow(), 4);
  EXPECT_EQ(r.screen.CursorCol(), 15);

  // Once the end is taken the mark goes.
  r = Jis(BlockWith("\x24", 0x12), kDown + kRight + kRight + kCr + kRight + kCr);
  EXPECT_FALSE(r.screen.Reverse(4, 12));
  EXPECT_EQ(r.screen.Row(4).substr(10, 4), " 24 ");
}

TEST(TovaniJis, EndNotAfterStartAndEscape) {
  struct Case {
    const char* what;
    std::string keys;
  };
  // Each converts 00-03 first, then leaves the END prompt without a range:
  // the rows of the conversion are cleared and START comes back.
  const std::string first = kCr + Times(kRight, 3) + kCr;
  const std::vector<Case> cases = {
      {"ESC at END POSITION", first + kCr + kEsc},
      {"END equal to START", first + kCr + kCr},
      {"END before START", first + kRight + kCr + kLeft + kCr},
  };
  for (const Case& c : cases) {
    const sim::Result r = Jis(BlockWith("\x24\x22\x24\x24"), c.keys);
    EXPECT_EQ(r.failure, "keys exhausted") << c.what;
    for (int row = 23; row <= 25; ++row) EXPECT_EQ(r.screen.Row(row), "") << c.what << row;
    EXPECT_EQ(r.screen.Row(22).find("END POSITION"), std::string::npos) << c.what;
    EXPECT_NE(r.screen.Row(22).find("START POSITION:"), std::string::npos) << c.what;
  }
}

TEST(TovaniJis, EscAtStartEndsTheDisplayWithoutRedrawingTheDump) {
  const std::string open = "a.bin" + kCr;
  const sim::Result before = RunTovani({{"A.BIN", Katakana()}}, open);
  const sim::Result r = Jis(Katakana(), kCr + kLeft + kCr + kEsc);
  const std::string after = r.console.substr(before.console.size());
  EXPECT_EQ(after.find(Locate(2, 1)), std::string::npos) << Visible(after);
  EXPECT_EQ(r.screen.Row(22), " Command :");
  for (int row = 23; row <= 25; ++row) EXPECT_EQ(r.screen.Row(row), "") << row;
  EXPECT_EQ(r.screen.Row(3), before.screen.Row(3));
}

// A typed key at either prompt means nothing there: it is read and dropped
// and the prompt goes on where its cursor stood. Handed on, it would end
// every following prompt at once, for ever.
TEST(TovaniJis, ATypedKeyAtAPromptIsDropped) {
  const sim::Result r = Jis(BlockWith("\x24\x22\x24\x24"),
                            "x" + kCr + Times(kRight, 2) + "y" + kRight + "\x1a" + kCr);
  EXPECT_EQ(r.failure, "keys exhausted");
  EXPECT_EQ(r.screen.Row(23), kSpaces5 + "あい") << r.screen.Dump();
  EXPECT_NE(r.screen.Row(22).find("START POSITION:00"), std::string::npos);
  // And nothing is left over for the command loop.
  const sim::Result left = Jis(BlockWith("\x24\x22\x24\x24"), "x" + kEsc);
  EXPECT_EQ(left.screen.Row(22), " Command :") << left.screen.Dump();
  EXPECT_EQ(left.screen.Row(1).substr(31, 5), "A.BIN");
}

// ---- The number conversion ----------------------------------------------------------

const std::string kNumberTitle = " 10進←→16進変換表示";
const std::string kResultLine = "HEX :         H  DEC :             UINT :           ";
const std::string kNumberError = "入力データに誤りがあります";

sim::Result Numbers(const std::string& keys, const std::string& prefix = "") {
  return RunTovani({{"A.TXT", "x"}}, "a.txt" + kCr + prefix + "n" + keys);
}

// The result line as the screen shows it: the values in their columns.
std::string ResultRow(const std::string& hex, const std::string& dec, const std::string& uint) {
  std::string row = kResultLine;
  row.replace(6, hex.size(), hex);
  row.replace(23, dec.size(), dec);
  row.replace(42, uint.size(), uint);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

TEST(TovaniNumbers, TheNotations) {
  struct Case {
    std::string typed;
    std::string hex, dec, uint;  // hex empty: the error message
  };
  const std::vector<Case> cases = {
      {"255", "000000FF", "255", "255"},
      {"FF", "000000FF", "255", "255"},
      {"0FFH", "000000FF", "255", "255"},
      {"$FF", "000000FF", "255", "255"},
      {"0XFF", "000000FF", "255", "255"},
      {"0xff", "000000FF", "255", "255"},  // the field makes capitals
      {"12H", "00000012", "18", "18"},
      {"12", "0000000C", "12", "12"},
      {"1E", "0000001E", "30", "30"},
      {"4294967295", "FFFFFFFF", "-1", "4294967295"},
      // A number past 32 bits is refused, never shown as another value; a
      // full field is read whole.
      {"9999999999", "", "", ""},
      {"4294967296", "", "", ""},
      {"123456789A", "", "", ""},
      {"$123456789", "", "", ""},
      {"00FFFFFFFF", "FFFFFFFF", "-1", "4294967295"},
      {"0000000012", "0000000C", "12", "12"},
      {"2147483648", "80000000", "-2147483648", "2147483648"},
      {"X", "00000000", "0", "0"},
      {"12+3", "0000000C", "12", "12"},
      {"-5", "", "", ""},
      {"G1", "", "", ""},
  };
  for (const Case& c : cases) {
    const sim::Result r = Numbers(c.typed + kCr);
    EXPECT_EQ(r.failure, "keys exhausted") << c.typed;
    EXPECT_EQ(r.screen.Row(24), c.hex.empty() ? kNumberError : ResultRow(c.hex, c.dec, c.uint))
        << c.typed << "\n"
        << r.screen.Dump();
    // The next entry, with an empty field.
    EXPECT_EQ(r.screen.Row(23), "DATA(Hex/Dec):") << c.typed;
    EXPECT_EQ(r.screen.CursorRow(), 23);
    EXPECT_EQ(r.screen.CursorCol(), 15);
    EXPECT_EQ(r.screen.Row(22), " Command :" + kNumberTitle) << c.typed;
  }
}

TEST(TovaniNumbers, OneAfterAnotherThenEscOrAnEmptyField) {
  // A result after an error covers the message; a shorter value covers a
  // longer one.
  sim::Result r = Numbers("-5" + kCr + "4294967295" + kCr + "7" + kCr);
  EXPECT_EQ(r.screen.Row(24), ResultRow("00000007", "7", "7")) << r.screen.Dump();
  for (const std::string& end : {kEsc, kCr}) {
    r = Numbers("7" + kCr + end);
    EXPECT_EQ(r.screen.Row(22), " Command :") << Visible(end);
    for (int row = 23; row <= 25; ++row) EXPECT_EQ(r.screen.Row(row), "") << row;
  }
}

TEST(TovaniNumbers, TheResultLineInColour) {
  const sim::Result r = Numbers("255" + kCr, "kc" + kCr);
  ASSERT_EQ(r.screen.Row(24), ResultRow("000000FF", "255", "255")) << r.screen.Dump();
  struct Span {
    int from, to;
    uint8_t attr;
  };
  // The labels in cyan, the values in white.
  for (const Span& s : std::vector<Span>{{1, 5, 0x03},
                                         {7, 14, 0x07},
                                         {15, 15, 0x03},
                                         {18, 22, 0x03},
                                         {24, 26, 0x07},
                                         {36, 41, 0x03},
                                         {43, 45, 0x07}}) {
    for (int col = s.from; col <= s.to; ++col) {
      EXPECT_EQ(r.screen.At(24, col).attr, s.attr) << col;
    }
  }
}

}  // namespace
}  // namespace tovani_test
