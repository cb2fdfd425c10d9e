// Any sequence of keys leaves rekoma running at a prompt: no crash, no
// hang, no text past the 80x25 screen's line limits. Built with the address
// sanitizer, this also catches any write past a buffer.
#include <stdint.h>

#include <string>
#include <vector>

#include "rekoma_fixture.h"

namespace rekoma_test {
namespace {

using namespace sim::key;

// A small fixed generator, so every run of the test sees the same keys.
struct Random {
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  size_t Below(size_t n) { return Next() % n; }
};

std::string RandomKeys(Random& random, int count) {
  static const std::vector<std::string> kPieces = {
      "a",  "Z",   " ",   ";",    "!",   "#",   "$",    "?",     "@",      "@@",   "\x88\x9F", "\x82\xA0",
      "\xB1", "\x81", "\xFD", "\x7F", "\t", kCr,   kUp,    kDown,   kLeft,    kRight, kIns,       kDel,
      kHome, kEsc, kF1,   Ctrl('B'), Ctrl('C'), Ctrl('G'), Ctrl('Q'), Ctrl('T'), Ctrl('Y'), "dir ; ver",
      "LO",  "HIST", "q",  "z",     std::string(30, 'x'), std::string(1, '\0')};
  std::string keys;
  for (int i = 0; i < count; ++i) keys += kPieces[random.Below(kPieces.size())];
  return keys;
}

TEST(RekomaRobustness, RandomKeysNeverBreakTheProgram) {
  Random random{20261220};
  DriveC c;
  WriteHostFile(c.dir.path() + "/A.ALI", "x echo x\r\nlong " + std::string(64, 'l') + "\r\n");
  for (int run = 0; run < 300; ++run) {
    const std::string keys = RandomKeys(random, 60);
    sim::Setup s = c.Setup(keys);
    s.args = {"-DA.ALI", "-C0"};
    s.faults.createRefused = true;  // a random LO must not end the run
    const sim::Result r = sim::Run(s);
    ASSERT_TRUE(r.failure == "keys exhausted" || (r.failure.empty() && r.exitCode == 0))
        << "run " << run << ": " << r.failure << "\nkeys: " << Visible(keys);
    for (const auto& e : r.execs) {
      ASSERT_LE(e.tail.size(), 126u) << "run " << run;
    }
  }
}

}  // namespace
}  // namespace rekoma_test
