// zamuri as a user meets it on the simulated PC: the installing run and its
// message, the saver started by idle ticks and stopped by a key, the screen
// brought back, the key passed on, the removal and its refusal.
#include <gtest/gtest.h>

#include "zamuri_fixture.h"
#include "other_resident.h"

namespace {

using namespace zamuri_test;

// The first tick after which the screen differs from `screen`, or 0 when it
// does not within `limit` ticks.
int FirstChangedTick(sim::Pc& pc, const std::vector<uint16_t>& screen, int limit) {
  for (int tick = 1; tick <= limit; ++tick) {
    EXPECT_EQ(pc.Tick(), "") << "tick " << tick;
    if (pc.Video() != screen) return tick;
  }
  return 0;
}

// ---- Installation: the argument, the message, the interval -----------------

struct IntervalCase {
  std::vector<std::string> args;
  long seconds;       // as the message shows them
  int firstWormTick;  // interval + 2: the countdown ends, the screen is saved, the worms move;
                      // 0: the saver does not start
};

const IntervalCase kIntervals[] = {
    {{}, 221, 4002},      // the default: 4000 ticks
    {{"60"}, 60, 1092},   // 60000 / 55 = 1090 ticks
    {{"1"}, 1, 20},       // 18 ticks
    {{"0"}, 1, 0},        // 0 ticks: the countdown goes from 0 to -1, and on
    {{"abc"}, 1, 0},      // no digits read as 0
    {{"60x"}, 60, 1092},  // digits up to the first other character
    {{"+60"}, 60, 1092},
    {{"-60"}, -58, 0},         // -1090 ticks: it would take 2^32 ticks
    {{"60", "5"}, 221, 4002},  // more than one argument: the default
    // Seconds beyond 32767 are shown as they are (not as a 16-bit number),
    // and beyond about 24 days the interval stops growing instead of
    // overflowing its 32 bits.
    {{"40000"}, 40000, 0},
    {{"99999999999"}, 2147483, 0},
};

TEST(ZamuriInstall, ArgumentMessageAndInterval) {
  for (const IntervalCase& c : kIntervals) {
    std::string name;
    for (const std::string& a : c.args) name += "[" + a + "]";
    SCOPED_TRACE("arguments " + name);
    sim::Pc pc(BaseSetup());
    const std::vector<uint16_t> screen = TextScreen();
    pc.SetVideo(screen);
    const sim::Result r = pc.Run(c.args);
    ASSERT_TRUE(r.stayedResident) << Outcome(r);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.residentParagraphs, pc.setup().residentParagraphs);
    EXPECT_EQ(r.console, InstalledMessage(pc.setup().residentParagraphs * 16, c.seconds));
    const int limit = c.firstWormTick != 0 ? c.firstWormTick : 5000;
    EXPECT_EQ(FirstChangedTick(pc, screen, limit), c.firstWormTick);
  }
}

// What the run leaves: its block with the resident paragraphs, the
// environment block given back, INT 8 and INT 9 on the copy, the link
// vectors.
TEST(ZamuriInstall, VectorsAndMemory) {
  sim::Pc pc(BaseSetup());
  const plat::FarPointer timer = pc.Vector(kTimer), keyboard = pc.Vector(kKeyboard);
  const uint32_t freeBefore = pc.FreeParagraphs();
  const sim::Result r = pc.Run({"60"});
  ASSERT_TRUE(r.stayedResident) << Outcome(r);
  const uint16_t psp = r.pspSegment;

  EXPECT_EQ(pc.Vector(kCopyLink), (plat::FarPointer{psp, 0}));
  EXPECT_EQ(pc.Vector(kOldTimer), timer);
  EXPECT_EQ(pc.Vector(kOldKeyboard), keyboard);
  EXPECT_EQ(pc.Vector(kTimer).segment, psp);
  EXPECT_EQ(pc.Vector(kKeyboard).segment, psp);
  EXPECT_EQ(pc.Vector(kIntercept).segment, psp);
  EXPECT_NE(pc.Vector(kTimer), pc.Vector(kKeyboard));
  EXPECT_NE(pc.Vector(kIntercept), pc.Vector(kKeyboard));

  std::vector<sim::Block> owned;
  for (const sim::Block& b : pc.Blocks()) {
    if (b.owner == psp) owned.push_back(b);
  }
  ASSERT_EQ(owned.size(), 1u) << "the environment block is not freed";
  EXPECT_EQ(owned[0].segment, psp);
  EXPECT_EQ(owned[0].paragraphs, pc.setup().residentParagraphs);
  EXPECT_EQ(pc.Word(psp, 0x2C), 0) << "the PSP still names the freed environment";
  // Gone: the resident block and two memory control blocks, its own and the
  // one of the freed environment, a free block of its own below it.
  EXPECT_EQ(pc.FreeParagraphs(), freeBefore - pc.setup().residentParagraphs - 2);

  // The ticks and keys go through the copy to the BIOS, once each.
  EXPECT_EQ(pc.Ticks(5), "");
  EXPECT_EQ(pc.Key(0x1E), "");
  EXPECT_EQ(pc.BiosTicks(), 5);
  EXPECT_EQ(pc.BiosKeyboardBytes(), std::vector<uint8_t>{0x1E});
}

// ---- The saver's states, tick by tick ---------------------------------------

// With an interval of 18 ticks (one second): Counting for ticks 1-17, the
// tick 18 ends the countdown (Started), the tick 19 saves the screen
// (Animating, nothing drawn yet), the tick 20 moves the worms. A key
// restarts the countdown in every state; in Animating it also restores
// the screen; in Started there is nothing to restore and the screen is left
// alone.
struct StateCase {
  const char* name;
  int keyAfterTick;    // 0: no key
  int firstChange;     // the first tick after which the screen differs
  int changeAfterKey;  // the first tick after the key with a changed screen
};

const StateCase kStates[] = {
    {"no key", 0, 20, 0},
    {"key while counting", 10, 30, 30},
    {"key on the last counted tick", 17, 37, 37},
    {"key in Started", 18, 38, 38},
    {"key in Animating before a step", 19, 39, 39},
    {"key in Animating", 25, 20, 45},
};

TEST(ZamuriSaver, StatesTickByTick) {
  for (const StateCase& c : kStates) {
    SCOPED_TRACE(c.name);
    sim::Pc pc(BaseSetup());
    const std::vector<uint16_t> screen = TextScreen();
    pc.SetVideo(screen);
    ASSERT_TRUE(pc.Run({"1"}).stayedResident);
    int firstChange = 0, changeAfterKey = 0;
    for (int tick = 1; tick <= 60; ++tick) {
      ASSERT_EQ(pc.Tick(), "") << "tick " << tick;
      const bool changed = pc.Video() != screen;
      if (changed && firstChange == 0) firstChange = tick;
      if (changed && c.keyAfterTick != 0 && tick > c.keyAfterTick && changeAfterKey == 0) {
        changeAfterKey = tick;
      }
      if (tick == c.keyAfterTick) {
        ASSERT_EQ(pc.Key(0x1E), "");
        EXPECT_EQ(pc.Video(), screen) << "the screen after the key";
        ASSERT_EQ(pc.Key(0x9E), "");  // the release: activity too
      }
    }
    EXPECT_EQ(firstChange, c.firstChange);
    EXPECT_EQ(changeAfterKey, c.changeAfterKey);
    if (c.keyAfterTick != 0) {
      EXPECT_EQ(pc.BiosKeyboardBytes(), (std::vector<uint8_t>{0x1E, 0x9E}));
    }
    EXPECT_EQ(pc.BiosTicks(), 60);
  }
}

// A key while the worms move brings back the screen as it was when the
// saver started, every character and attribute; the memory after the
// 80x25 screen is never touched.
TEST(ZamuriSaver, TheScreenComesBackWordForWord) {
  sim::Pc pc(BaseSetup());
  const std::vector<uint16_t> screen = AllBytesScreen();
  pc.SetVideo(screen);
  const std::vector<uint8_t> beyond = pc.Memory(0xB800, 4000, 0x8000 - 4000);
  ASSERT_TRUE(pc.Run({"1"}).stayedResident);
  ASSERT_EQ(pc.Ticks(80), "");
  EXPECT_GT(Differences(pc.Video(), screen), 50) << "the worms have not eaten much";
  ASSERT_EQ(pc.Key(0x39), "");
  EXPECT_EQ(pc.Video(), screen);
  EXPECT_EQ(pc.Memory(0xB800, 4000, 0x8000 - 4000), beyond);
}

// A resident program of the test's, installed before zamuri, so that
// zamuri's INT 9 handler passes every keyboard interrupt on to it: it
// keeps the screen as it finds it then in the next page of video memory
// (cells 2000-3999).
plat::InterruptHook screenRecorder{[] {
  for (uint16_t i = 0; i < plat::kScreenCells; ++i) {
    plat::SetVideoCell(static_cast<uint16_t>(plat::kScreenCells + i), plat::VideoCell(i));
  }
}};

int RecordScreens(int, char**) {
  screenRecorder.previous = plat::GetVector(kKeyboard);
  plat::SetVector(kKeyboard, plat::InterruptEntry(screenRecorder));
  plat::StayResident(0);
}

// The screen the recorder found at the last keyboard interrupt.
std::vector<uint16_t> SeenBehind(const sim::Pc& pc) {
  const std::vector<uint8_t> bytes = pc.Memory(0xB800, plat::kScreenCells * 2, plat::kScreenCells * 2);
  std::vector<uint16_t> cells(plat::kScreenCells);
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = Word(bytes[2 * i], bytes[2 * i + 1]);
  return cells;
}

// The key that wakes the screen goes on along the chain before anything
// copies the screen (a handler that read the byte before zamuri's would
// have its byte replaced by the next one while 4000 bytes are copied): the
// handler behind zamuri's still finds the worms. The screen comes back
// when the BIOS, which has the byte by then, calls the keyboard intercept,
// before the key is stored for the program; on a BIOS without the
// intercept, at the next tick, which moves no worm. An INT 15h while the
// worms crawl changes nothing.
TEST(ZamuriWake, TheKeyGoesOnBeforeTheScreenComesBack) {
  for (const bool intercept : {true, false}) {
    SCOPED_TRACE(intercept ? "a BIOS with the keyboard intercept" : "a BIOS without it");
    sim::Pc pc(BaseSetup());
    pc.SetKeyboardIntercept(intercept);
    const std::vector<uint16_t> screen = TextScreen();
    pc.SetVideo(screen);
    ASSERT_TRUE(pc.Run(RecordScreens, {}).stayedResident);
    ASSERT_TRUE(pc.Run({"1"}).stayedResident);
    ASSERT_EQ(pc.Ticks(30), "");
    ASSERT_EQ(pc.Interrupt(0x15), "");
    const std::vector<uint16_t> worms = pc.Video();
    ASSERT_GT(Differences(worms, screen), 50);

    ASSERT_EQ(pc.Key(0xE0), "");  // Up: E0h 48h
    EXPECT_EQ(Differences(SeenBehind(pc), worms), 0)
        << "cells copied before the interrupt went on";
    EXPECT_EQ(Differences(pc.Video(), intercept ? screen : worms), 0);
    ASSERT_EQ(pc.Key(0x48), "");
    EXPECT_EQ(pc.BiosKeyboardBytes(), (std::vector<uint8_t>{0xE0, 0x48}));
    ASSERT_EQ(pc.Tick(), "");
    EXPECT_EQ(Differences(pc.Video(), screen), 0) << "after the tick";
    ASSERT_EQ(pc.Ticks(10), "");
    EXPECT_EQ(Differences(pc.Video(), screen), 0) << "ten ticks later";
  }
}

// The keyboard byte goes on to the handler installed before, untouched, in
// every state: the key that wakes the screen reaches the program too.
TEST(ZamuriSaver, EveryKeyboardByteReachesThePreviousHandler) {
  sim::Pc pc(BaseSetup());
  ASSERT_TRUE(pc.Run({"1"}).stayedResident);
  std::vector<uint8_t> sent;
  const uint8_t bytes[] = {0x1E, 0x9E, 0xE0, 0x48, 0xE0, 0xC8, 0x2A, 0xAA};
  for (int round = 0; round < 3; ++round) {
    // Counting, then Started (after 18 ticks), then Animating (after 19).
    for (uint8_t b : bytes) {
      ASSERT_EQ(pc.Ticks(round == 0 ? 1 : 17 + round), "");
      ASSERT_EQ(pc.Key(b), "");
      sent.push_back(b);
    }
  }
  EXPECT_EQ(pc.BiosKeyboardBytes(), sent);
}

// After the saver stops, the worms carry on from where they were when it
// starts again, over the screen saved then.
TEST(ZamuriSaver, TheWormsGoOnWhereTheyStopped) {
  sim::Pc pc(BaseSetup());
  const std::vector<uint16_t> screen = TextScreen();
  pc.SetVideo(screen);
  ASSERT_TRUE(pc.Run({"1"}).stayedResident);
  ASSERT_EQ(pc.Ticks(20), "");
  const std::vector<uint16_t> firstStep = pc.Video();
  ASSERT_EQ(pc.Ticks(30), "");
  const std::vector<uint16_t> stopped = pc.Video();
  ASSERT_EQ(pc.Key(0x1E), "");
  ASSERT_EQ(pc.Ticks(20), "");  // 18 ticks, the save, one step
  const std::vector<uint16_t> again = pc.Video();
  EXPECT_NE(again, firstStep) << "the worms started over from their first cells";
  // One step from where they stopped: every worm's new dot is its old head,
  // a cell that showed a head when the saver stopped: the text's character
  // with 25h OR-ed in, or "%" or "/" on a cell a worm had blanked.
  int dots = 0;
  for (size_t i = 0; i < again.size(); ++i) {
    if (again[i] == kDot) {
      ++dots;
      EXPECT_TRUE(stopped[i] == (screen[i] | 0x25) || stopped[i] == 0x0725 || stopped[i] == 0x072F)
          << "a new dot where no head was, cell " << i;
    }
  }
  EXPECT_EQ(dots, 10);
}

// Installed with the same seconds of the clock, the worms make the same
// moves; other seconds, other moves. (The seed is the seconds field times
// 61.)
TEST(ZamuriSaver, TheWormsFollowTheSecondsOfTheClock) {
  auto after = [](int hour, int minute, int second) {
    sim::Setup s = BaseSetup();
    s.time = plat::Time{static_cast<uint8_t>(hour), static_cast<uint8_t>(minute),
                        static_cast<uint8_t>(second), 0};
    sim::Pc pc(s);
    pc.SetVideo(TextScreen());
    EXPECT_TRUE(pc.Run({"1"}).stayedResident);
    EXPECT_EQ(pc.Ticks(40), "");
    return pc.Video();
  };
  const std::vector<uint16_t> at7 = after(9, 5, 7);
  EXPECT_EQ(after(23, 59, 7), at7);
  EXPECT_NE(after(9, 5, 8), at7);
}

// ---- The first step of worm 0 -----------------------------------------------

// Row 12 full of letters: the first step wipes column 40, turns column 49
// into a dot, and puts the head next to it (or on it, after six moves onto
// dots, which cannot happen here: no neighbour is a dot).
TEST(ZamuriSaver, TheFirstStepOfWormZero) {
  sim::Pc pc(BaseSetup());
  std::vector<uint16_t> screen(plat::kScreenCells, kBlank);
  for (int column = 1; column <= 80; ++column) {
    screen[11 * 80 + column - 1] = Word(static_cast<uint8_t>('a' + column % 26), 0x1E);
  }
  pc.SetVideo(screen);
  ASSERT_TRUE(pc.Run({"1"}).stayedResident);
  ASSERT_EQ(pc.Ticks(19), "");
  ASSERT_EQ(pc.Video(), screen);
  ASSERT_EQ(pc.Tick(), "");

  EXPECT_EQ(pc.Cell(12, 40), kBlank);
  EXPECT_EQ(pc.Cell(12, 49), kDot);
  struct Neighbour {
    int row, column;
  };
  const Neighbour around[] = {{12, 50}, {12, 48}, {13, 49}, {11, 49}};
  int heads = 0;
  for (const Neighbour& n : around) {
    const uint16_t before = screen[(n.row - 1) * 80 + n.column - 1];
    const uint16_t now = pc.Cell(n.row, n.column);
    if (now == (before | 0x25)) {
      ++heads;
    } else {
      EXPECT_EQ(now, before) << "row " << n.row << " column " << n.column;
    }
  }
  EXPECT_EQ(heads, 1);
  // Nothing else on rows 11-13 between columns 38 and 51 changed.
  for (int row = 11; row <= 13; ++row) {
    for (int column = 38; column <= 51; ++column) {
      const bool touched =
          (row == 12 && (column == 40 || column == 49 || column == 48 || column == 50)) ||
          (column == 49 && row != 12);
      if (!touched) {
        EXPECT_EQ(pc.Cell(row, column), screen[(row - 1) * 80 + column - 1]);
      }
    }
  }
}

// ---- Removal ------------------------------------------------------------------

// A resident program of the test's on INT 15h that does nothing.
plat::InterruptHook interceptHook{[] {}};

int HookIntercept(int, char**) {
  interceptHook.previous = plat::GetVector(kIntercept);
  plat::SetVector(kIntercept, plat::InterruptEntry(interceptHook));
  plat::StayResident(0);
}

TEST(ZamuriRemove, VectorsBackAndTheBlockFreed) {
  sim::Pc pc(BaseSetup());
  // INT 15h on another program, to tell it from the BIOS's other vectors.
  ASSERT_TRUE(pc.Run(HookIntercept, {}).stayedResident);
  const plat::FarPointer intercept = pc.Vector(kIntercept);
  const plat::FarPointer timer = pc.Vector(kTimer), keyboard = pc.Vector(kKeyboard);
  const uint32_t freeBefore = pc.FreeParagraphs();
  const sim::Result installed = pc.Run({"1"});
  ASSERT_TRUE(installed.stayedResident) << Outcome(installed);
  ASSERT_EQ(pc.Ticks(30), "");  // animating: removal leaves the screen as it is

  // Arguments are not looked at by a removing run.
  const sim::Result removed = pc.Run({"60"});
  EXPECT_FALSE(removed.stayedResident);
  EXPECT_EQ(removed.exitCode, 0) << Outcome(removed);
  EXPECT_EQ(removed.console, kRemovedMessage);
  EXPECT_EQ(pc.Vector(kTimer), timer);
  EXPECT_EQ(pc.Vector(kKeyboard), keyboard);
  EXPECT_EQ(pc.Vector(kIntercept), intercept);
  EXPECT_EQ(pc.Vector(kCopyLink), (plat::FarPointer{0, 0}));
  EXPECT_EQ(pc.Vector(kOldTimer), timer);  // 7Dh and 7Eh keep their values
  EXPECT_EQ(pc.Vector(kOldKeyboard), keyboard);
  EXPECT_EQ(pc.BlockHolding(installed.pspSegment).owner, 0) << "the copy's block is not free";
  EXPECT_EQ(pc.FreeParagraphs(), freeBefore);

  // Interrupts go straight to the BIOS again.
  const int ticks = pc.BiosTicks();
  EXPECT_EQ(pc.Ticks(3), "");
  EXPECT_EQ(pc.Key(0x1E), "");
  EXPECT_EQ(pc.BiosTicks(), ticks + 3);
  EXPECT_EQ(pc.BiosKeyboardBytes(), std::vector<uint8_t>{0x1E});

  // The next run installs again.
  const sim::Result again = pc.Run({"60"});
  EXPECT_TRUE(again.stayedResident) << Outcome(again);
  EXPECT_EQ(again.console, InstalledMessage(pc.setup().residentParagraphs * 16, 60));
}

// Hooked after zamuri, the other program's INT 9 chain goes through zamuri's
// handler: removing zamuri then would leave that chain jumping into freed
// memory. The removal is refused, nothing changes, and the chain keeps
// working; once the other program is gone, zamuri goes too.
TEST(ZamuriRemove, RefusedWhileAnotherProgramHookedAfterIt) {
  sim::Pc pc(BaseSetup());
  const plat::FarPointer timer = pc.Vector(kTimer), keyboard = pc.Vector(kKeyboard);
  const uint32_t freeBefore = pc.FreeParagraphs();
  const sim::Result zamuri = pc.Run({"1"});
  ASSERT_TRUE(zamuri.stayedResident) << Outcome(zamuri);
  ASSERT_TRUE(pc.Run(other_resident::Run, {}).stayedResident);
  const plat::FarPointer hooked9 = pc.Vector(kKeyboard), hooked8 = pc.Vector(kTimer);
  pc.SetCell(1, 1, Word('0', 0x07));

  const sim::Result refused = pc.Run({});
  EXPECT_FALSE(refused.stayedResident);
  EXPECT_NE(refused.exitCode, 0) << Outcome(refused);
  EXPECT_EQ(refused.console, kRefusedMessage);
  EXPECT_EQ(pc.Vector(kKeyboard), hooked9);
  EXPECT_EQ(pc.Vector(kTimer), hooked8);
  EXPECT_EQ(pc.Vector(kCopyLink), (plat::FarPointer{zamuri.pspSegment, 0}));
  EXPECT_EQ(pc.BlockHolding(zamuri.pspSegment).owner, zamuri.pspSegment);

  // The whole chain still runs: the other program, zamuri, the BIOS.
  ASSERT_EQ(pc.Key(0x1E), "");
  EXPECT_EQ(pc.Cell(1, 1), Word('1', 0x07));
  EXPECT_EQ(pc.BiosKeyboardBytes(), std::vector<uint8_t>{0x1E});
  ASSERT_EQ(pc.Ticks(25), "");  // zamuri still counts and animates

  // In the right order both go, and everything is as before.
  EXPECT_EQ(pc.Run(other_resident::Run, {"remove"}).exitCode, 0);
  const sim::Result removed = pc.Run({});
  EXPECT_EQ(removed.exitCode, 0) << Outcome(removed);
  EXPECT_EQ(removed.console, kRemovedMessage);
  EXPECT_EQ(pc.Vector(kKeyboard), keyboard);
  EXPECT_EQ(pc.Vector(kTimer), timer);
  EXPECT_EQ(pc.FreeParagraphs(), freeBefore);
  EXPECT_EQ(pc.Key(0x1F), "");
  EXPECT_EQ(pc.Tick(), "");
}

// INT 8 or INT 15h taken over by someone else counts as well.
TEST(ZamuriRemove, RefusedWhileTheTimerOrTheInterceptLeadsElsewhere) {
  for (const uint8_t vector : {kTimer, kIntercept}) {
    SCOPED_TRACE("vector " + std::to_string(vector));
    sim::Pc pc(BaseSetup());
    const sim::Result zamuri = pc.Run({"1"});
    ASSERT_TRUE(zamuri.stayedResident);
    const plat::FarPointer ours = pc.Vector(vector);
    pc.SetVector(vector, plat::FarPointer{0xFEA5, 0xF000});  // the BIOS's, put back by someone
    const sim::Result refused = pc.Run({});
    EXPECT_NE(refused.exitCode, 0) << Outcome(refused);
    EXPECT_EQ(refused.console, kRefusedMessage);
    EXPECT_EQ(pc.BlockHolding(zamuri.pspSegment).owner, zamuri.pspSegment);
    pc.SetVector(vector, ours);
    EXPECT_EQ(pc.Run({}).console, kRemovedMessage);
  }
}

}  // namespace
