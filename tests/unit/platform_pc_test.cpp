// The simulated PC of sim::Pc: programs loaded one after another, resident
// copies with their own static data and live handlers, interrupts along
// the vector table to the BIOS, DOS's memory blocks, and the crashes a
// broken chain of handlers would cause on a PC.
#include <gtest/gtest.h>

#include <string>

#include "far_pointer_print.h"
#include "pc.h"
#include "platform.h"
#include "sim.h"

namespace {

constexpr uint8_t kKeyboard = 0x09, kTimer = 0x08;

// A small resident program for these tests. Installing, it hooks `vector`
// with a body that counts calls in a static counter and shows the count in
// its own video cell (copy number = cell), keeps the vector it found in
// vector 60h + copy, and stays resident. "remove N" puts copy N's vector
// back and frees its block, checking nothing; "leave" hooks and ends
// without staying.
int counter = 0;
int cell = 0;
plat::InterruptHook hook{[] {
  ++counter;
  plat::SetVideoCell(static_cast<uint16_t>(cell), static_cast<uint16_t>(0x0700 | ('0' + counter)));
}};

int Resident(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  const int copy = argc > 2 ? atoi(argv[2]) : 0;
  const uint8_t vector = argc > 3 ? static_cast<uint8_t>(atoi(argv[3])) : kKeyboard;
  if (what == "remove") {
    plat::SetVector(vector, plat::GetVector(static_cast<uint8_t>(0x60 + copy)));
    plat::FreeResidentCopy(plat::GetVector(static_cast<uint8_t>(0x70 + copy)).offset);
    plat::Exit(0);
  }
  cell = copy;
  hook.previous = plat::GetVector(vector);
  plat::SetVector(static_cast<uint8_t>(0x60 + copy), hook.previous);
  plat::SetVector(static_cast<uint8_t>(0x70 + copy), plat::FarPointer{plat::PspSegment(), 0});
  plat::SetVector(vector, plat::InterruptEntry(hook));
  if (what == "leave") plat::Exit(0);
  plat::FreeEnvironment();
  plat::StayResident(0);
}

std::vector<std::string> Args(const std::string& what, int copy, uint8_t vector = kKeyboard) {
  return {what, std::to_string(copy), std::to_string(vector)};
}

// Two copies of one program hooked on INT 9: each has its own static data,
// the later one runs first and passes on to the earlier one, which passes
// on to the BIOS; the keyboard byte arrives there once per interrupt.
TEST(SimPc, ResidentCopiesChainTheirHandlers) {
  sim::Pc pc;
  const sim::Result first = pc.Run(Resident, Args("install", 1));
  const sim::Result second = pc.Run(Resident, Args("install", 2));
  ASSERT_TRUE(first.stayedResident) << first.failure;
  ASSERT_TRUE(second.stayedResident) << second.failure;
  EXPECT_NE(first.pspSegment, second.pspSegment);
  EXPECT_EQ(pc.Vector(kKeyboard).segment, second.pspSegment);
  EXPECT_EQ(pc.Vector(0x62).segment, first.pspSegment);

  EXPECT_EQ(pc.Key(0x1E), "");
  EXPECT_EQ(pc.Key(0x9E), "");
  EXPECT_EQ(pc.Key(0x30), "");
  EXPECT_EQ(pc.Cell(1, 2), 0x0733);  // copy 1 counted three interrupts in its own counter
  EXPECT_EQ(pc.Cell(1, 3), 0x0733);  // and so did copy 2
  EXPECT_EQ(pc.BiosKeyboardBytes(), (std::vector<uint8_t>{0x1E, 0x9E, 0x30}));
  EXPECT_EQ(pc.Tick(), "");
  EXPECT_EQ(pc.BiosTicks(), 1);
  EXPECT_EQ(pc.Word(0x40, 0x6C), 1);  // the BIOS's tick count
}

// The BIOS's INT 9 handler, once it has the byte, calls INT 15h (the
// keyboard intercept) through the vector table, once a byte, as an AT's
// BIOS does; a PC's BIOS (the intercept set off) does not. A chain broken
// there crashes the keyboard interrupt.
TEST(SimPc, TheBiosKeyboardHandlerCallsTheIntercept) {
  constexpr uint8_t kIntercept = 0x15;
  sim::Pc pc;
  ASSERT_TRUE(pc.Run(Resident, Args("install", 1, kIntercept)).stayedResident);
  EXPECT_EQ(pc.Key(0x1E), "");
  EXPECT_EQ(pc.Key(0x9E), "");
  EXPECT_EQ(pc.Tick(), "");
  EXPECT_EQ(pc.Cell(1, 2), 0x0732);
  pc.SetKeyboardIntercept(false);
  EXPECT_EQ(pc.Key(0x30), "");
  EXPECT_EQ(pc.Cell(1, 2), 0x0732);
  EXPECT_EQ(pc.BiosKeyboardBytes(), (std::vector<uint8_t>{0x1E, 0x9E, 0x30}));

  pc.SetKeyboardIntercept(true);
  pc.SetVector(kIntercept, plat::FarPointer{0, 0x9000});
  const std::string crash = pc.Key(0x1E);
  EXPECT_NE(crash.find("keyboard intercept: INT 15h jumps to 9000:0000"), std::string::npos)
      << crash;
}

// A resident copy keeps the setup's paragraphs; its environment is given
// back when it frees it; a program that ends gives back all it owned.
TEST(SimPc, MemoryBlocksAsDosKeepsThem) {
  sim::Setup setup;
  setup.residentParagraphs = 123;
  sim::Pc pc(setup);
  const uint32_t free = pc.FreeParagraphs();
  const sim::Result r = pc.Run(Resident, Args("install", 1));
  ASSERT_TRUE(r.stayedResident);
  EXPECT_EQ(r.residentParagraphs, 123);
  const sim::Block block = pc.BlockHolding(r.pspSegment);
  EXPECT_EQ(block.segment, r.pspSegment);
  EXPECT_EQ(block.paragraphs, 123);
  EXPECT_EQ(block.owner, r.pspSegment);
  int owned = 0;
  for (const sim::Block& b : pc.Blocks()) owned += b.owner == r.pspSegment;
  EXPECT_EQ(owned, 1);

  const sim::Result removed = pc.Run(Resident, Args("remove", 1));
  EXPECT_EQ(removed.exitCode, 0);
  EXPECT_EQ(pc.FreeParagraphs(), free);
  EXPECT_EQ(pc.Vector(kKeyboard), pc.Vector(0x61));
  EXPECT_EQ(pc.Key(0x1E), "");
}

// Removing a copy that a later program's chain still goes through leaves
// that chain jumping into freed memory: the next key crashes the PC, and
// the Pc says so.
TEST(SimPc, AChainIntoFreedMemoryCrashes) {
  sim::Pc pc;
  ASSERT_TRUE(pc.Run(Resident, Args("install", 1)).stayedResident);
  ASSERT_TRUE(pc.Run(Resident, Args("install", 2)).stayedResident);
  ASSERT_EQ(pc.Run(Resident, Args("remove", 1)).exitCode, 0);  // INT 9 back to the BIOS
  EXPECT_EQ(pc.Key(0x1E), "");
  ASSERT_EQ(pc.Run(Resident, Args("remove", 2)).exitCode, 0);  // INT 9 to copy 1's entry
  const std::string crash = pc.Key(0x1E);
  EXPECT_NE(crash.find("INT 09h jumps to"), std::string::npos) << crash;
  EXPECT_NE(crash.find("into freed memory"), std::string::npos) << crash;
}

// A program that hooks the timer and ends without staying resident leaves
// the vector leading into the memory DOS took back.
TEST(SimPc, AHookLeftBehindByAnEndedProgramCrashes) {
  sim::Pc pc;
  EXPECT_EQ(pc.Run(Resident, Args("leave", 1, kTimer)).exitCode, 0);
  const std::string crash = pc.Tick();
  EXPECT_NE(crash.find("INT 08h jumps to"), std::string::npos) << crash;
  EXPECT_NE(crash.find("into freed memory"), std::string::npos) << crash;
  pc.SetVector(kTimer, pc.Vector(0x61));
  EXPECT_EQ(pc.Tick(), "");
}

// Without a sim::Pc, a program that stays resident ends the run there.
TEST(SimPc, StayingResidentEndsASingleRun) {
  sim::Setup setup;
  setup.residentParagraphs = 77;
  const sim::Result r = sim::RunCode(setup, [] {
    char name[] = "X", install[] = "install";
    char* argv[] = {name, install, nullptr};
    Resident(2, argv);
  });
  EXPECT_TRUE(r.stayedResident);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.residentParagraphs, 77);
  EXPECT_EQ(r.failure, "");
}

// DOS 49h refuses a segment that heads no memory block, and the vectors
// 35h and 25h read and write are those of the vector table itself.
TEST(SimPc, FreeingWhatIsNoBlockAndTheVectorTable) {
  sim::Pc pc;
  const sim::Result r = pc.Run(
      [](int, char**) -> int {
        const int bad = plat::FreeResidentCopy(0x1234);
        plat::SetVector(0x7C, plat::FarPointer{0x5678, 0x9ABC});
        plat::WriteVectorTable(0x7D, plat::GetVector(0x7C));
        plat::Exit(static_cast<uint8_t>(-bad));
      },
      {});
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_EQ(pc.Vector(0x7D), (plat::FarPointer{0x5678, 0x9ABC}));
  EXPECT_EQ(pc.Memory(0, 0x7D * 4, 4), (std::vector<uint8_t>{0x78, 0x56, 0xBC, 0x9A}));
}

// Ports: IN 60h gives the byte the keyboard sent, 61h reads back what was
// last written, any other port FFh; every access of program code is
// logged in order, the BIOS's own read of 60h at INT 9 not among them.
// A lean hook runs its body and goes on to its `previous`; an object given
// a far address is in the copy's memory after each of its handlers.
uint8_t leanSeen = 0;
AX_RESIDENT_PLACE(01) uint8_t leanState = 0;
AX_LEAN_INTERRUPT_BODY(02) void LeanBody() {
  leanSeen = plat::InPort(0x60);
  plat::OutPort(0x61, static_cast<uint8_t>(plat::InPort(0x61) ^ 0x03));
  leanState = static_cast<uint8_t>(leanState + 1);
}
AX_RESIDENT_PLACE(03) plat::LeanInterruptHook leanHook;

TEST(SimPc, PortsLeanHooksAndFarAddresses) {
  sim::Pc pc;
  const sim::Result r = pc.Run(
      [](int, char**) -> int {
        plat::OutPort(0x43, 0xB6);
        plat::InPort(0x42);
        leanHook.previous = plat::ReadVectorTable(kKeyboard);
        plat::WriteVectorTable(kKeyboard, plat::LeanInterruptEntry(leanHook, LeanBody));
        plat::SetVector(0x60, plat::FarAddressOf(leanState));
        plat::StayResident(0);
      },
      {});
  ASSERT_TRUE(r.stayedResident) << r.failure;
  EXPECT_EQ(pc.PortLog(),
            (std::vector<sim::PortAccess>{sim::Out(0x43, 0xB6), sim::In(0x42, 0xFF)}));
  const plat::FarPointer state = pc.Vector(0x60);
  EXPECT_EQ(state.segment, r.pspSegment);
  EXPECT_EQ(pc.Memory(state.segment, state.offset, 1), std::vector<uint8_t>{0});

  pc.ClearPortLog();
  EXPECT_EQ(pc.Key(0x1E), "");
  EXPECT_EQ(pc.PortLog(), (std::vector<sim::PortAccess>{sim::In(0x60, 0x1E), sim::In(0x61, 0x00),
                                                        sim::Out(0x61, 0x03)}));
  EXPECT_EQ(pc.SpeakerPort(), 0x03);
  EXPECT_EQ(pc.Key(0x9E), "");
  EXPECT_EQ(pc.SpeakerPort(), 0x00);
  EXPECT_EQ(pc.BiosKeyboardBytes(), (std::vector<uint8_t>{0x1E, 0x9E}));
  EXPECT_EQ(pc.Memory(state.segment, state.offset, 1), std::vector<uint8_t>{2});
  pc.SetMemory(0x9000, 0xFFFF, {0x34});
  pc.SetMemory(0x9000, 0x0000, {0x12});
  const sim::Result far = pc.Run(
      [](int, char**) -> int {
        plat::Exit(static_cast<uint8_t>(plat::ReadFarWord(plat::FarPointer{0xFFFF, 0x9000}) >> 8));
      },
      {});
  EXPECT_EQ(far.exitCode, 0x12) << "ReadFarWord at FFFFh: the high byte from offset 0";
}

// The setup's free faults: the n-th DOS 49h of a run answers the error
// given and leaves the block; the others free as DOS does.
TEST(SimPc, FreeFaultsAnswerTheirError) {
  sim::Pc pc;
  ASSERT_TRUE(pc.Run(Resident, Args("install", 1)).stayedResident);
  const uint16_t copy = pc.Vector(0x71).offset;
  pc.setup().freeFaults = {{0, 7}};
  const sim::Result r = pc.Run(
      [](int, char**) -> int {
        const uint16_t psp = plat::GetVector(0x71).offset;
        const int first = plat::FreeResidentCopy(psp);
        const int second = plat::FreeResidentCopy(psp);
        plat::Exit(static_cast<uint8_t>(-first * 16 + second));
      },
      {});
  EXPECT_EQ(r.exitCode, 7 * 16);
  EXPECT_EQ(pc.BlockHolding(copy).owner, 0);
}

}  // namespace
