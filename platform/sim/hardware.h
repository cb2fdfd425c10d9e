// The simulated PC's memory: the first megabyte as DOS and the BIOS lay it
// out, in as far as resident programs see it. The interrupt vector table at
// 0000:0000, the BIOS data area at 0040:0000, DOS's memory blocks (each
// headed by its memory control block, MCB, one paragraph below it), the
// program segment prefixes (PSP) and environment blocks of the programs
// run, and the colour text video memory at B800:0000 (on a DOS/V machine the
// V-text buffer at C402:0000, and the picture the BIOS drew from it).
//
// Program code never sees these bytes directly; it reaches them through
// the platform calls (vectors, memory blocks, video memory). Under a
// sim::Pc they lie in memory shared by every program process of the test,
// so a resident copy's handlers and the programs run after it see one
// machine; a single sim::Run has a private copy.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform.h"
#include "sim.h"

namespace sim {
namespace detail {

// Code addresses of the simulated BIOS: what the vectors hold when nothing
// has hooked them. The Pc runs these handlers itself.
constexpr plat::FarPointer kBiosTimer{0xFEA5, 0xF000};     // INT 8: counts the tick
constexpr plat::FarPointer kBiosKeyboard{0xE987, 0xF000};  // INT 9: reads port 60h
constexpr plat::FarPointer kBiosIret{0xFF53, 0xF000};      // a lone IRET, for unused vectors
constexpr plat::FarPointer kBiosVideo{0xF065, 0xF000};     // INT 10h, the video BIOS

// The text screen: the colour text video memory, or on DOS/V the V-text
// buffer that INT 10h FEh names.
constexpr uint16_t kTextVideoSegment = 0xB800;
constexpr uint16_t kVTextSegment = 0xC402;

// DOS error of 49h and 4Ah for a segment that heads no memory block.
constexpr int kErrBadBlock = 9;

struct MemoryBlock {
  uint16_t segment;  // of the block itself (its MCB is one paragraph below)
  uint16_t paragraphs;
  uint16_t owner;  // the PSP it belongs to; 0 when free
};

struct Hardware {
  static constexpr uint32_t kBytes = 0x110000;  // the first megabyte and the HMA
  static constexpr uint32_t kPortLogSize = 4096;
  uint8_t memory[kBytes];
  uint8_t port60;  // the keyboard's data port: the byte the BIOS reads at INT 9
  uint8_t port61;  // the speaker's gate and data bits, as last written
  // A DOS/V machine: the text screen is the V-text buffer, `shown` what the
  // BIOS has drawn from it (INT 10h FFh); B800h reads back FFh.
  bool vtext;
  Glyph shown[plat::kScreenCells];
  // Calls of the BIOS's INT 10h in progress (sim::Pc::Interrupt's `during`):
  // entering it again from an interrupt then is a fault of the program.
  int videoCalls;
  // Program code's port accesses in order since the last clear; past
  // kPortLogSize they are only counted.
  PortAccess portLog[kPortLogSize];
  uint32_t portAccesses;

  // IN and OUT by program code: port 60h gives port60, 61h what was last
  // written to it, any other port FFh (nothing there); OUT 61h keeps its
  // value. Both are logged.
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

  // Fresh from boot: vectors, BIOS data, a blank screen (on DOS/V with
  // `vtext`), all conventional memory above DOS in one free block.
  void Boot(bool vtext);
  // The segment of the text screen's cells.
  uint16_t TextSegment() const { return vtext ? kVTextSegment : kTextVideoSegment; }

  uint8_t Byte(uint16_t segment, uint16_t offset) const;
  uint16_t Word(uint16_t segment, uint16_t offset) const;
  void SetByte(uint16_t segment, uint16_t offset, uint8_t value);
  void SetWord(uint16_t segment, uint16_t offset, uint16_t value);

  plat::FarPointer Vector(uint8_t number) const;
  void SetVector(uint8_t number, plat::FarPointer value);

  // DOS memory blocks, as 48h, 49h and 4Ah handle them. Allocate returns the
  // block's segment, 0 when no free block is large enough.
  uint16_t Allocate(uint16_t paragraphs, uint16_t owner);
  int Free(uint16_t segment);                         // 0 or -kErrBadBlock
  int Resize(uint16_t segment, uint16_t paragraphs);  // 0 or a negative error
  void FreeOwnedBy(uint16_t psp);                     // what DOS does when a program ends
  std::vector<MemoryBlock> Blocks() const;
  // The block that holds `segment`, or nullptr-like: paragraphs 0.
  MemoryBlock BlockHolding(uint16_t segment) const;

  // Loads a program the way DOS's exec does for a .COM: an environment
  // block (the variables, then the program's name), then the program's
  // block of `paragraphs` (as the program keeps it after start-up), both
  // owned by the new PSP at the start of that block; the PSP's
  // environment word and command tail are filled in. The PSP segment, 0
  // when memory ran out.
  uint16_t LoadProgram(const std::vector<std::pair<std::string, std::string>>& environment,
                       const std::string& programName, const std::string& tail,
                       uint16_t paragraphs);

 private:
  void Merge();  // joins free blocks that follow each other, as DOS does on its walks
};

// The machine this process works on: the Pc's shared one, or (in a single
// run) a private one booted at first use with the run's program loaded.
Hardware& CurrentHardware();
// The PSP segment of the program this process runs; 0 outside a program.
uint16_t& ProgramPsp();

// Used by sim::Pc: the shared machine of the test (nullptr to detach).
void AttachHardware(Hardware* hardware);

// A fault of the simulated machine itself (a wild write, a bad address):
// ends the run with the reason, or aborts a test process.
[[noreturn]] void MachineFault(const std::string& why);

// The BIOS's count of timer ticks since midnight (a double word).
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kBiosTicks = 0x006C;

// A hook made ready in this process (plat::InterruptEntry,
// plat::LeanInterruptEntry): what its entry runs, and where its `previous`
// vector is.
struct HookEntry {
  const void* hook;
  void (*body)();        // nullptr for a ServiceCallCounter
  const void* previous;  // a FarPointer, perhaps unaligned (in a packed hook)
  uint8_t* inProgress;   // a ServiceCallCounter's count, else nullptr
};

// Records a hook made ready, by the offset of its entry.
void RegisterHook(uint16_t offset, const HookEntry& entry);

// The hooks this process has made ready, by the offset of their entry
// (nullptr: none there); a resident copy runs them when the Pc asks.
const HookEntry* HookAt(uint16_t offset);

// Objects of this process given a far address (plat::FarAddress): each has
// a place in the program's block from offset 100h on, and the copies there
// are brought up to date with ExposeObjects, whenever the simulated memory
// may be looked at by others.
uint16_t ExposedOffset(const void* object, uint16_t size);
void ExposeObjects();

// Set in a program process of a sim::Pc: where the Pc's requests come
// from once the program has stayed resident (-1: a single run, which ends
// there).
int& ResidentRequests();

// A resident copy's side of the Pc: waits for requests (a hook's offset and
// what passes: an interrupt on its way in, or a service's return through a
// ServiceCallCounter), runs the hook's body (or counts) and answers with its
// previous vector and whether the hook waits for the service's return; ends
// when the Pc closes the requests.
enum class Passage : uint8_t { kIn = 0, kReturn = 1 };
[[noreturn]] void ServeInterrupts();

}  // namespace detail
}  // namespace sim
