// tovani on every console the DOS build meets (the AX's, DOSBox 0.74's,
// DOSBox-X's, a DOS/V machine's; tests/common/consoles.h): the screens of
// the dump and of every command's prompt must be the AX's on each of them,
// and the AX's console must get the bytes tovani writes to a file.
#include "consoles.h"
#include "tovani_fixture.h"

namespace tovani_test {
namespace {

// Two blocks and a bit: text, control bytes, half-width katakana, kanji.
std::string Sample() {
  std::string data =
      "Tovani on every console.\r\n\x01\x02\x7f\x80 \xb1\xb2\xb3 \x93\xfa\x96\x7b end\r\n";
  for (int i = 1; i <= 20; ++i) data += "line " + std::to_string(i) + " of the sample file\r\n";
  return data;
}

TEST(TovaniEveryConsole, TheDumpAndEveryPromptLookAsOnTheAx) {
  const std::string open = "sample.txt" + kCr;
  const struct {
    const char* what;
    std::string keys;  // after the file is opened; the run ends when they run out
  } cases[] = {
      {"the file selection", ""},
      {"the dump", open},
      {"the dump after Down", open + kDown},
      {"the dump after Down, Down, Up", open + kDown + kDown + kUp},
      {"F's prompt", open + "f"},
      {"F's prompt after a search", open + "fline 9" + kCr},
      {"S's prompt", open + "s"},
      {"P's prompt", open + "p"},
      {"P with a byte typed", open + "p" + kRight + kDown + "41"},
      {"J's prompt", open + "j"},
      {"O's prompt", open + "o"},
      {"L's prompt", open + "l"},
      {"N's prompt", open + "n"},
      {"N with a number", open + "n1A2B" + kCr},
      {"T's prompt", open + "t"},
      {"W's prompt", open + "w"},
      {"K's prompt", open + "k"},
      {"the dump in mode K, colour", open + "kkc" + kCr},
      {"I's information", open + "i"},
      {"H's help", open + "h"},
      {"the dump back after the help", open + "hx"},
      {"the file selection again", open + "q"},
  };
  for (const auto& c : cases) {
    sim::Setup s = BaseSetup(c.keys);
    s.files = {{"SAMPLE.TXT", Sample()}};
    test_common::ExpectTheAxScreenOnEveryConsole(s, c.what);
  }
}

// P over one byte of a two-byte character in the text column: both of its
// cells show single cells again, so no half of its glyph stays (a console
// that draws only the cells written, DOS/V's, would keep the other half).
TEST(TovaniEveryConsole, APatchOverAKanjiLeavesNoHalfOfIt) {
  // 日 at offsets 02h-03h, 本 run over from 0Fh into 10h, ｱ at 20h.
  std::string data(48, 'x');
  data.replace(0x02, 2, "\x93\xfa");
  data.replace(0x0F, 2, "\x96\x7b");
  data[0x20] = '\xb1';
  const std::string open = "kanji.bin" + kCr + "p";
  const auto right = [](int n) {
    std::string keys;
    for (int i = 0; i < n; ++i) keys += kRight;
    return keys;
  };
  const struct {
    const char* what;
    std::string keys;
  } cases[] = {
      {"its first byte", open + right(2) + "41"},
      {"its second byte", open + right(3) + "41"},
      {"both bytes", open + right(2) + "4142"},
      {"the first byte of one run over the row's end", open + right(15) + "41"},
      {"the byte it ran over with", open + kDown + "41"},
      {"a text over it", open + right(1) + "abc" + kCr},
      {"a fill over it", open + Ctrl('Z') + right(3) + "20"},
      {"its first byte, on monochrome", "kanji.bin" + kCr + "km" + kCr + "p" + right(2) + "41"},
  };
  for (const auto& c : cases) {
    sim::Setup s = BaseSetup(c.keys);
    s.files = {{"KANJI.BIN", data}};
    test_common::ExpectTheAxScreenOnEveryConsole(s, std::string("a patch over ") + c.what);
  }
}

}  // namespace
}  // namespace tovani_test
