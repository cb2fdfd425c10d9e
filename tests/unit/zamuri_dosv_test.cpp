// zamuri on a DOS/V machine (sim::Setup::vtext): the text screen is the
// V-text buffer, which the BIOS draws only when asked (INT 10h FFh), and
// which must not be asked from an interrupt while a call of INT 10h is in
// progress. What the screen shows (sim::Pc::Shown) must be what the buffer
// holds, drawn as the BIOS draws it, after every tick: the worms as they
// move, kanji they cut in half included, and the screen after a key.
#include <gtest/gtest.h>

#include "zamuri_fixture.h"

namespace {

using namespace zamuri_test;

constexpr uint8_t kVideo = 0x10;

sim::Setup DosVSetup() {
  sim::Setup s = BaseSetup();
  s.vtext = true;
  return s;
}

// Rows of kanji (some with a second byte that could begin a character
// itself: 字 is 8Eh 9Ah), half-width katakana (ﾀ..ﾄ become first bytes when
// a head's 25h is OR-ed in), letters and dots, in attributes of their own.
std::vector<uint16_t> KanjiScreen() {
  std::vector<uint16_t> cells(plat::kScreenCells, kBlank);
  const std::string line = "漢字の画面 字字字字 ﾀﾁﾂﾃﾄ abc. 日本語文字表示 ｻｼｽｾｿ 漢字漢字";
  for (int row = 0; row < 25; ++row) {
    for (size_t c = 0; c < line.size() && c < 80; ++c) {
      cells[row * 80 + c] =
          Word(static_cast<uint8_t>(line[c]), static_cast<uint8_t>(0x07 + (row % 8) * 0x10));
    }
  }
  return cells;
}

// Where what the screen shows is not what its cells hold, drawn whole.
std::string Undrawn(const sim::Pc& pc) {
  const std::vector<sim::Glyph> shown = pc.Shown(), drawn = sim::DrawnVText(pc.Video());
  std::string where;
  int count = 0;
  for (int i = 0; i < plat::kScreenCells; ++i) {
    if (shown[i] == drawn[i]) continue;
    if (++count <= 5)
      where += " (" + std::to_string(i / 80 + 1) + "," + std::to_string(i % 80 + 1) + ")";
  }
  return count == 0 ? "" : std::to_string(count) + " cells show what they held before:" + where;
}

TEST(ZamuriDosV, TheWormsShowAsTheyMoveAndTheScreenComesBackWhole) {
  sim::Pc pc(DosVSetup());
  const std::vector<uint16_t> screen = KanjiScreen();
  pc.SetVideo(screen);
  ASSERT_TRUE(pc.Run({"1"}).stayedResident);
  for (int tick = 1; tick <= 150; ++tick) {
    ASSERT_EQ(pc.Tick(), "") << "tick " << tick;
    ASSERT_EQ(Undrawn(pc), "") << "after tick " << tick;
  }
  EXPECT_GT(Differences(pc.Video(), screen), 100) << "the worms have not eaten much";
  ASSERT_EQ(pc.Key(0x1E), "");
  EXPECT_EQ(pc.Video(), screen);
  EXPECT_EQ(Undrawn(pc), "");
  EXPECT_EQ(pc.BiosKeyboardBytes(), std::vector<uint8_t>{0x1E});
}

// While a call of INT 10h is in progress the ticks touch nothing (a tick
// that called the BIOS then would be a fault of the run), the countdown
// aside; a key brings the cells back at once, and the first tick after the
// call has the BIOS draw them.
TEST(ZamuriDosV, NothingIsDrawnWhileACallOfTheVideoBiosIsInProgress) {
  sim::Pc pc(DosVSetup());
  const std::vector<uint16_t> screen = KanjiScreen();
  pc.SetVideo(screen);
  ASSERT_TRUE(pc.Run({"1"}).stayedResident);

  // The countdown runs out during a call: the screen is saved after it.
  ASSERT_EQ(pc.Ticks(17), "");
  ASSERT_EQ(pc.Interrupt(kVideo, [&] { EXPECT_EQ(pc.Ticks(5), ""); }), "");
  EXPECT_EQ(pc.Video(), screen) << "the worms moved during the call";
  ASSERT_EQ(pc.Ticks(30), "");
  const std::vector<uint16_t> worms = pc.Video();
  ASSERT_GT(Differences(worms, screen), 20);

  ASSERT_EQ(pc.Interrupt(kVideo,
                         [&] {
                           EXPECT_EQ(pc.Ticks(3), "");
                           EXPECT_EQ(pc.Video(), worms) << "the worms moved during the call";
                           EXPECT_EQ(pc.Key(0x1E), "");
                           EXPECT_EQ(pc.Video(), screen) << "the cells after the key";
                           EXPECT_NE(Undrawn(pc), "") << "drawn during the call";
                           EXPECT_EQ(pc.Ticks(2), "");
                         }),
            "");
  ASSERT_EQ(pc.Tick(), "");
  EXPECT_EQ(pc.Video(), screen);
  EXPECT_EQ(Undrawn(pc), "");
}

// On DOS/V the copy counts INT 10h's calls: INT 10h leads to it while it
// is resident and back to the BIOS after its removal, which is refused
// while another program has hooked INT 10h after it. Elsewhere INT 10h is
// left alone.
TEST(ZamuriDosV, IntTenCountedWhileResident) {
  for (const bool dosv : {false, true}) {
    SCOPED_TRACE(dosv ? "DOS/V" : "an AX");
    sim::Pc pc(dosv ? DosVSetup() : BaseSetup());
    const plat::FarPointer bios = pc.Vector(kVideo);
    const sim::Result installed = pc.Run({"1"});
    ASSERT_TRUE(installed.stayedResident) << Outcome(installed);
    EXPECT_EQ(pc.Vector(kVideo).segment == installed.pspSegment, dosv);
    if (dosv) {
      const plat::FarPointer counted = pc.Vector(kVideo);
      pc.SetVector(kVideo, bios);  // someone else's now
      EXPECT_EQ(pc.Run({}).console, kRefusedMessage);
      pc.SetVector(kVideo, counted);
    }
    ASSERT_EQ(pc.Interrupt(kVideo), "");
    EXPECT_EQ(pc.Run({}).console, kRemovedMessage);
    EXPECT_EQ(pc.Vector(kVideo), bios);
  }
}

}  // namespace
