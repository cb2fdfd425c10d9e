// hibuna's installing and removing runs on the simulated PC: the install
// message and the keyboard repeat, the record vector E0h leads to, the
// removal and its 30-byte message, the failure path of a free that fails,
// and the refusal while another program hooked INT 9 after hibuna.
#include <gtest/gtest.h>

#include "hibuna_fixture.h"
#include "other_resident.h"

namespace {

using namespace hibuna_test;

// The bytes of the record vector E0h points at.
std::vector<uint8_t> Record(const sim::Pc& pc) {
  const plat::FarPointer link = pc.Vector(kCopyLink);
  return pc.Memory(link.segment, link.offset, 10);
}

std::vector<uint8_t> RecordBytes(uint16_t psp, uint16_t environment, plat::FarPointer old) {
  auto lo = [](uint16_t w) { return static_cast<uint8_t>(w); };
  auto hi = [](uint16_t w) { return static_cast<uint8_t>(w >> 8); };
  return {0xED,
          0x8F,
          lo(psp),
          hi(psp),
          lo(environment),
          hi(environment),
          lo(old.offset),
          hi(old.offset),
          lo(old.segment),
          hi(old.segment)};
}

// ---- Installation ---------------------------------------------------------------

// The message through DOS print-string, up to its "$" and without a line
// end; the keyboard's repeat at its fastest (250 ms, 30 a second); resident
// with exit code 0, keeping 23 paragraphs.
TEST(HibunaInstall, MessageRepeatRateAndResidentSize) {
  sim::Pc pc(BaseSetup());
  const sim::Result r = pc.Run({});
  ASSERT_TRUE(r.stayedResident) << Outcome(r);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.residentParagraphs, 23);
  EXPECT_EQ(r.console, kInstalled);
  ASSERT_EQ(r.writes.size(), 1u);
  EXPECT_EQ(r.writes[0].first, sim::Service::kPrintString);
  EXPECT_EQ(r.keyboardRepeats, (std::vector<std::pair<int, int>>{{0x00, 0x00}}));
  // Installing sounds nothing and reads no key.
  EXPECT_EQ(pc.PortLog(), std::vector<sim::PortAccess>{});
}

// The record: the signature as the bytes EDh 8Fh, the copy's PSP and
// environment segments, the INT 9 vector found. The environment is kept
// (the copy owns two blocks: itself, 23 paragraphs, and its environment);
// INT 9 leads into the copy; keys go through it to the BIOS.
TEST(HibunaInstall, TheRecordAndTheVectors) {
  sim::Pc pc(BaseSetup());
  const plat::FarPointer keyboard = pc.Vector(kKeyboard);
  ASSERT_EQ(pc.Vector(kCopyLink), kNowhere);
  const sim::Result r = pc.Run({});
  ASSERT_TRUE(r.stayedResident) << Outcome(r);
  const uint16_t psp = r.pspSegment;
  const uint16_t environment = pc.Word(psp, 0x2C);
  ASSERT_NE(environment, 0);

  EXPECT_EQ(pc.Vector(kCopyLink).segment, psp);
  EXPECT_EQ(pc.Word(pc.Vector(kCopyLink).segment, pc.Vector(kCopyLink).offset), 0x8FED);
  EXPECT_EQ(Record(pc), RecordBytes(psp, environment, keyboard));
  EXPECT_EQ(pc.Vector(kKeyboard).segment, psp);
  EXPECT_NE(pc.Vector(kKeyboard), keyboard);

  const std::vector<sim::Block> owned = OwnedBy(pc, psp);
  ASSERT_EQ(owned.size(), 2u);
  EXPECT_EQ(pc.BlockHolding(psp).paragraphs, 23);
  EXPECT_EQ(pc.BlockHolding(environment).owner, psp);

  EXPECT_EQ(pc.Key(0x1E), "");
  EXPECT_EQ(pc.BiosKeyboardBytes(), std::vector<uint8_t>{0x1E});
}

// Installed behind another resident program, the record and the final far
// jump keep that program's handler: every byte goes through hibuna, then
// the other program, then the BIOS.
TEST(HibunaInstall, BehindAnotherHandler) {
  sim::Pc pc(BaseSetup());
  pc.SetCell(1, 1, 0x0700 | '0');
  ASSERT_TRUE(pc.Run(other_resident::Run, {}).stayedResident);
  const plat::FarPointer other = pc.Vector(kKeyboard);
  const sim::Result r = pc.Run({});
  ASSERT_TRUE(r.stayedResident) << Outcome(r);
  EXPECT_EQ(Record(pc), RecordBytes(r.pspSegment, pc.Word(r.pspSegment, 0x2C), other));
  EXPECT_EQ(KeyAccesses(pc, 0x1C), Press(0x1C));
  EXPECT_EQ(pc.Cell(1, 1), 0x0700 | '1');
  EXPECT_EQ(pc.BiosKeyboardBytes(), std::vector<uint8_t>{0x1C});
}

// ---- Removal ----------------------------------------------------------------------

// The second run: INT 9 back as it was, the speaker off (even in the middle
// of a tone), both blocks freed, E0h 0000:0000, the 30 bytes through handle
// 1 and exit code 0. Keys then make no sound; a third run installs again.
TEST(HibunaRemove, VectorsBackSpeakerOffAndBlocksFreed) {
  sim::Pc pc(BaseSetup());
  const plat::FarPointer keyboard = pc.Vector(kKeyboard);
  const uint32_t freeBefore = pc.FreeParagraphs();
  const sim::Result installed = pc.Run({});
  ASSERT_TRUE(installed.stayedResident) << Outcome(installed);
  ASSERT_EQ(pc.Key(0x39), "");  // space pressed: the tone sounds
  ASSERT_EQ(pc.SpeakerPort(), 0x03);

  pc.ClearPortLog();
  const sim::Result removed = pc.Run({});
  EXPECT_FALSE(removed.stayedResident);
  EXPECT_EQ(removed.exitCode, 0) << Outcome(removed);
  EXPECT_EQ(removed.console, kRemoved);
  EXPECT_EQ(removed.console.size(), 30u);
  ASSERT_EQ(removed.writes.size(), 1u);
  EXPECT_EQ(removed.writes[0].first, sim::Service::kWriteHandle);
  EXPECT_EQ(pc.PortLog(), kSilenced);
  EXPECT_EQ(pc.SpeakerPort(), 0x00);
  EXPECT_EQ(pc.Vector(kKeyboard), keyboard);
  EXPECT_EQ(pc.Vector(kCopyLink), kNowhere);
  EXPECT_TRUE(OwnedBy(pc, installed.pspSegment).empty());
  EXPECT_EQ(pc.FreeParagraphs(), freeBefore);

  // Silent now: bytes go straight to the BIOS.
  pc.ClearPortLog();
  EXPECT_EQ(pc.Key(0xB9), "");
  EXPECT_EQ(pc.Key(0x1E), "");
  EXPECT_EQ(pc.PortLog(), std::vector<sim::PortAccess>{});
  EXPECT_EQ(pc.BiosKeyboardBytes(), (std::vector<uint8_t>{0x39, 0xB9, 0x1E}));

  const sim::Result again = pc.Run({});
  EXPECT_TRUE(again.stayedResident) << Outcome(again);
  EXPECT_EQ(again.console, kInstalled);
  EXPECT_EQ(KeyAccesses(pc, 0x1E), Press(0x1E));
}

// A free that fails: "解放エラー CODE = " and the error's two bytes with 30h
// OR-ed in, through print-string; exit code 24h, what MS-DOS's print-string
// leaves in AL. By then INT 9 is back and the speaker off; vector E0h is
// cleared too (the record may lie in memory given back), so the next run
// installs afresh. The first free is the PSP block's (nothing freed when it
// fails), the second the environment's (the PSP block already gone).
struct FreeFaultCase {
  const char* name;
  int call;  // the free that fails: 0 the copy's block, 1 its environment
  int error;
  const char* digits;
};

const FreeFaultCase kFreeFaults[] = {
    {"the copy's block, error 9", 0, 9, "09"},
    {"the copy's block, error 7", 0, 7, "07"},
    {"the environment, error 9", 1, 9, "09"},
    {"the environment, error 7", 1, 7, "07"},
};

TEST(HibunaRemove, AFailedFree) {
  for (const FreeFaultCase& c : kFreeFaults) {
    SCOPED_TRACE(c.name);
    sim::Pc pc(BaseSetup());
    const plat::FarPointer keyboard = pc.Vector(kKeyboard);
    const sim::Result installed = pc.Run({});
    ASSERT_TRUE(installed.stayedResident) << Outcome(installed);
    const uint16_t psp = installed.pspSegment;
    const uint16_t environment = pc.Word(psp, 0x2C);
    ASSERT_EQ(pc.Key(0x01), "");  // Esc pressed: the tone sounds

    pc.setup().freeFaults = {{c.call, c.error}};
    const sim::Result failed = pc.Run({});
    pc.setup().freeFaults.clear();
    EXPECT_FALSE(failed.stayedResident);
    EXPECT_EQ(failed.exitCode, 0x24) << Outcome(failed);
    EXPECT_EQ(failed.console, FreeFailed(c.digits));
    ASSERT_EQ(failed.writes.size(), 1u);
    EXPECT_EQ(failed.writes[0].first, sim::Service::kPrintString);
    EXPECT_EQ(pc.Vector(kKeyboard), keyboard);
    EXPECT_EQ(pc.SpeakerPort(), 0x00);
    EXPECT_EQ(pc.Vector(kCopyLink), kNowhere);
    EXPECT_EQ(pc.BlockHolding(psp).owner, c.call == 0 ? psp : 0);
    EXPECT_EQ(pc.BlockHolding(environment).owner, psp);

    // The next run installs afresh instead of taking the record for a copy.
    const sim::Result next = pc.Run({});
    EXPECT_TRUE(next.stayedResident) << Outcome(next);
    EXPECT_EQ(next.console, kInstalled);
    EXPECT_EQ(Record(pc)[2] | Record(pc)[3] << 8, next.pspSegment);
    EXPECT_EQ(KeyAccesses(pc, 0x1E), Press(0x1E));
  }
}

// Hooked after hibuna, another program's INT 9 chain leads through hibuna's
// handler: removing hibuna then would leave that chain jumping into freed
// memory. The removal is refused with a message through print-string and
// exit code 1, and nothing changes: INT 9, E0h, the record, the blocks, the
// speaker; the whole chain keeps working. Once the other program is gone,
// hibuna goes too and everything is as before.
TEST(HibunaRemove, RefusedWhileAnotherProgramHookedAfterIt) {
  sim::Pc pc(BaseSetup());
  const plat::FarPointer keyboard = pc.Vector(kKeyboard);
  const uint32_t freeBefore = pc.FreeParagraphs();
  const sim::Result hibuna = pc.Run({});
  ASSERT_TRUE(hibuna.stayedResident) << Outcome(hibuna);
  const plat::FarPointer link = pc.Vector(kCopyLink);
  const std::vector<uint8_t> record = Record(pc);
  ASSERT_TRUE(pc.Run(other_resident::Run, {}).stayedResident);
  const plat::FarPointer hooked = pc.Vector(kKeyboard);
  const std::vector<sim::Block> blocks = pc.Blocks();
  pc.SetCell(1, 1, 0x0700 | '0');
  ASSERT_EQ(pc.Key(0x1E), "");  // A pressed: the tone sounds

  pc.ClearPortLog();
  const sim::Result refused = pc.Run({});
  EXPECT_FALSE(refused.stayedResident);
  EXPECT_EQ(refused.exitCode, 1) << Outcome(refused);
  EXPECT_EQ(refused.console, kRefused);
  ASSERT_EQ(refused.writes.size(), 1u);
  EXPECT_EQ(refused.writes[0].first, sim::Service::kPrintString);
  EXPECT_EQ(pc.PortLog(), std::vector<sim::PortAccess>{});
  EXPECT_EQ(pc.SpeakerPort(), 0x03);
  EXPECT_EQ(pc.Vector(kKeyboard), hooked);
  EXPECT_EQ(pc.Vector(kCopyLink), link);
  EXPECT_EQ(Record(pc), record);
  EXPECT_EQ(pc.Blocks().size(), blocks.size());
  EXPECT_EQ(OwnedBy(pc, hibuna.pspSegment).size(), 2u);

  // The chain still runs: the other program, hibuna (the release stops the
  // tone), the BIOS.
  EXPECT_EQ(KeyAccesses(pc, 0x9E), kSilenced);
  EXPECT_EQ(pc.Cell(1, 1), 0x0700 | '2');
  EXPECT_EQ(pc.BiosKeyboardBytes(), (std::vector<uint8_t>{0x1E, 0x9E}));

  // In the right order both go.
  EXPECT_EQ(pc.Run(other_resident::Run, {"remove"}).exitCode, 0);
  const sim::Result removed = pc.Run({});
  EXPECT_EQ(removed.exitCode, 0) << Outcome(removed);
  EXPECT_EQ(removed.console, kRemoved);
  EXPECT_EQ(pc.Vector(kKeyboard), keyboard);
  EXPECT_EQ(pc.Vector(kCopyLink), kNowhere);
  EXPECT_EQ(pc.FreeParagraphs(), freeBefore);
}

// INT 9 put back to the BIOS's by someone else counts as well: hibuna's
// handler is no longer on INT 9, and restoring the record's vector could
// undo whatever that program did. Refused; once INT 9 leads to the copy
// again, the removal goes through.
TEST(HibunaRemove, RefusedWhileTheKeyboardLeadsElsewhere) {
  sim::Pc pc(BaseSetup());
  const sim::Result hibuna = pc.Run({});
  ASSERT_TRUE(hibuna.stayedResident) << Outcome(hibuna);
  const plat::FarPointer ours = pc.Vector(kKeyboard);
  pc.SetVector(kKeyboard, plat::FarPointer{0xE987, 0xF000});
  const sim::Result refused = pc.Run({});
  EXPECT_EQ(refused.exitCode, 1) << Outcome(refused);
  EXPECT_EQ(refused.console, kRefused);
  EXPECT_EQ(pc.Vector(kKeyboard), (plat::FarPointer{0xE987, 0xF000}));
  EXPECT_EQ(OwnedBy(pc, hibuna.pspSegment).size(), 2u);
  pc.SetVector(kKeyboard, ours);
  EXPECT_EQ(pc.Run({}).console, kRemoved);
  EXPECT_EQ(pc.Vector(kCopyLink), kNowhere);
}

// A copy counts as resident only when vector E0h leads to the word 8FEDh:
// a vector E0h that leads to anything else (here 8FECh) installs.
TEST(HibunaStart, OnlyTheSignatureCounts) {
  sim::Pc pc(BaseSetup());
  pc.SetMemory(0x9000, 0x0010, {0xEC, 0x8F});
  pc.SetVector(kCopyLink, plat::FarPointer{0x0010, 0x9000});
  const sim::Result r = pc.Run({});
  EXPECT_TRUE(r.stayedResident) << Outcome(r);
  EXPECT_EQ(r.console, kInstalled);
  EXPECT_EQ(pc.Vector(kCopyLink).segment, r.pspSegment);
}

}  // namespace
