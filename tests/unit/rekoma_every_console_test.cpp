// rekoma on every console the DOS build meets (the AX's, DOSBox 0.74's,
// DOSBox-X's, a DOS/V machine's; tests/common/consoles.h): the line editor,
// the history list and the help pages must look as on the AX on each of
// them, and the AX's console must get the bytes rekoma writes to a file.
#include "consoles.h"
#include "rekoma_fixture.h"

namespace rekoma_test {
namespace {

using namespace sim::key;

// Thirty entries, long and short ones, for the list to scroll through.
std::string History() {
  std::string h;
  for (int i = 1; i <= 30; ++i) {
    h += i % 3 == 0 ? "echo a long entry number " + std::to_string(i) + " with words" : "ver";
    h += "\r\n";
  }
  return h;
}

std::string Repeated(const std::string& key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += key;
  return keys;
}

TEST(RekomaEveryConsole, TheEditorTheListAndTheHelpLookAsOnTheAx) {
  const std::string output = "first line of output\r\nsecond line of output\r\nthird\r\n";
  const struct {
    const char* what;
    std::string keys;  // the run ends when they run out
  } cases[] = {
      {"Up: a short entry after a long one", kUp + kUp},
      {"Up: a short entry over a long typed line", "echo this typed line is long" + kUp},
      {"Down back to the empty line", kUp + kUp + kDown + kDown},
      {"? recall of the newest entry with a prefix", "?echo a" + kCr},
      {"Ctrl-T mid-line below earlier output",
       "echo x" + kCr + "echo abcdefgh" + kLeft + kLeft + kLeft + Ctrl('T')},
      {"Ctrl-Y, Ctrl-C", "echo abc" + Ctrl('Y') + "dir" + Ctrl('C')},
      {"Insert in a kanji line",
       "echo \x93\xfa\x96\x7b\xb1\xb2 end" + kLeft + kLeft + kLeft + kLeft + kIns + "\x8c\xea"},
      {"a ; line", "echo one ; echo two" + kCr},
      {"the list", "!" + kCr},
      {"the list scrolled up past its last row", "!" + kCr + Repeated(kDown, 25)},
      {"the list scrolled down past its first row", "!" + kCr + "z" + kUp + kUp + kUp},
      {"the list filtered", "!long" + kCr + kDown},
      {"the newest first", "#" + kCr + kDown + kDown},
      {"the first help page", "HIST" + kCr},
      {"the third help page", "HIST" + kCr + "xx"},
  };
  for (const auto& c : cases) {
    DriveC drive;
    drive.SetHistory(History());
    sim::Setup s = drive.Setup(c.keys);
    s.children.push_back(sim::ChildScript{0, output, ""});
    s.children.push_back(sim::ChildScript{0, output, ""});
    test_common::ExpectTheAxScreenOnEveryConsole(s, c.what);
  }
}

}  // namespace
}  // namespace rekoma_test
