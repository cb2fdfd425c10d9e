// The simulated PC's memory: vector table, BIOS data, DOS's memory blocks,
// PSPs and environments, text video memory.
#include "hardware.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <map>

#include "machine.h"

namespace sim {
namespace detail {
namespace {

// DOS and its buffers end here; the first memory control block follows.
constexpr uint16_t kFirstMcb = 0x0900;
// The end of conventional memory (640 KB).
constexpr uint16_t kMemoryTop = 0xA000;
constexpr uint32_t kVideoBytes = 0x8000;  // the colour text memory, B800:0000-7FFF
constexpr uint16_t kDosCode = 0x0070;     // where the simulated DOS's INT 20h-3Fh point

// An MCB: 'M' (more follow) or 'Z' (the last), the owner's PSP, the size.
constexpr uint8_t kMore = 'M', kLast = 'Z';

// PSP fields.
constexpr uint16_t kPspParent = 0x16;
constexpr uint16_t kPspEnvironment = 0x2C;
// The byte here holds the length of the command tail. The text starts one byte later, and the
// carriage return that LoadProgram puts after it is not counted in the length.
constexpr uint16_t kPspTail = 0x80;
constexpr uint16_t kFirstProgramParent = 0x0800;  // the command interpreter's PSP, as it were

// Null until AttachHardware sets it or CurrentHardware maps a private machine. While it is set,
// CurrentHardware returns it as it is, without booting or loading a program.
Hardware* g_hardware = nullptr;
uint16_t g_psp = 0;
int g_requests = -1;
std::map<uint16_t, HookEntry>* g_hooks = nullptr;

// Where exposed objects go in the program's block: after the PSP.
constexpr uint16_t kFirstExposedOffset = 0x100;
// The object's address is borrowed: ExposeObjects reads through it again on later calls, so an
// object must stay alive as long as exposures go on.
struct Exposed {
  const void* object;
  uint16_t size;
  uint16_t offset;
};
std::vector<Exposed>* g_exposed = nullptr;
uint16_t g_nextExposed = kFirstExposedOffset;

// A segment counts paragraphs of 16 bytes, so B800:0010 is B8010h. The sum does not wrap at 1 MB:
// the highest, FFFF:FFFF, gives 10FFEFh, and that byte and the one after it still fit in the
// 110000h bytes of Hardware::memory.
uint32_t Linear(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 4) + offset;
}

}  // namespace

void Hardware::Boot(bool dosv) {
  memset(memory, 0, sizeof memory);
  port60 = 0;
  port61 = 0;
  // The entries of portLog keep their old contents; this count at 0 is what marks them as unused.
  portAccesses = 0;
  vtext = dosv;
  videoCalls = 0;
  for (Glyph& g : shown) g = Glyph();
  // The CPU's and the BIOS's vectors lead to the BIOS (a lone IRET where
  // the simulated BIOS does nothing), DOS's to DOS; the rest are 0000:0000,
  // as user vectors are on a PC after boot.
  for (int n = 0; n < 0x20; ++n) SetVector(static_cast<uint8_t>(n), kBiosIret);
  // These three must follow the loop above, which has just pointed the same vectors at the lone
  // IRET.
  SetVector(0x08, kBiosTimer);
  SetVector(0x09, kBiosKeyboard);
  SetVector(0x10, kBiosVideo);
  for (int n = 0x20; n < 0x40; ++n) {
    // The offsets lie four bytes apart, so that an address tells which interrupt it belongs to:
    // INT 21h leads to 0070:0084.
    SetVector(static_cast<uint8_t>(n), plat::FarPointer{static_cast<uint16_t>(n * 4), kDosCode});
  }
  for (uint32_t at = 0; at < kVideoBytes; at += 2) {
    // 0720h is a blank cell: the character 20h in the low byte, attribute 07h in the high one.
    // With V-text the blanks go to the V-text buffer instead, and this memory is filled with FFh.
    SetWord(kTextVideoSegment, static_cast<uint16_t>(at), vtext ? 0xFFFF : 0x0720);
  }
  for (uint16_t cell = 0; vtext && cell < plat::kScreenCells; ++cell) {
    SetWord(kVTextSegment, static_cast<uint16_t>(cell * 2), 0x0720);
  }
  // One free block, marked as the last, spans the whole arena: its header at 0900h, its memory
  // from 0901h, its size A000h - 0900h - 1 = 96FFh paragraphs. The walks below rely on this chain
  // being there, so Boot has to come before them.
  SetByte(kFirstMcb, 0, kLast);
  SetWord(kFirstMcb, 1, 0);
  SetWord(kFirstMcb, 3, static_cast<uint16_t>(kMemoryTop - kFirstMcb - 1));
}

uint8_t Hardware::In(uint16_t port) {
  const uint8_t value = port == 0x60 ? port60 : port == 0x61 ? port61 : 0xFF;
  // The count goes on past the end of the log, so a reader of portLog must stop at the smaller of
  // portAccesses and kPortLogSize.
  if (portAccesses < kPortLogSize) portLog[portAccesses] = PortAccess{true, port, value};
  ++portAccesses;
  return value;
}

void Hardware::Out(uint16_t port, uint8_t value) {
  if (port == 0x61) port61 = value;
  if (portAccesses < kPortLogSize) portLog[portAccesses] = PortAccess{false, port, value};
  ++portAccesses;
}

uint8_t Hardware::Byte(uint16_t segment, uint16_t offset) const {
  return memory[Linear(segment, offset)];
}

uint16_t Hardware::Word(uint16_t segment, uint16_t offset) const {
  const uint32_t at = Linear(segment, offset);
  // The low byte comes first, as on the PC. The high byte is taken from the next linear address,
  // so a word at offset FFFFh runs on past the segment instead of wrapping to its start.
  return static_cast<uint16_t>(memory[at] | memory[at + 1] << 8);
}

void Hardware::SetByte(uint16_t segment, uint16_t offset, uint8_t value) {
  memory[Linear(segment, offset)] = value;
}

void Hardware::SetWord(uint16_t segment, uint16_t offset, uint16_t value) {
  const uint32_t at = Linear(segment, offset);
  memory[at] = static_cast<uint8_t>(value);
  memory[at + 1] = static_cast<uint8_t>(value >> 8);
}

plat::FarPointer Hardware::Vector(uint8_t number) const {
  return plat::FarPointer{Word(0, static_cast<uint16_t>(number * 4)),
                          Word(0, static_cast<uint16_t>(number * 4 + 2))};
}

void Hardware::SetVector(uint8_t number, plat::FarPointer value) {
  SetWord(0, static_cast<uint16_t>(number * 4), value.offset);
  SetWord(0, static_cast<uint16_t>(number * 4 + 2), value.segment);
}

// Walks the chain from the first header; the next header lies size + 1 paragraphs on. Owner 0
// means free. The neighbour's signature is checked too, so that a damaged header is not swallowed.
void Hardware::Merge() {
  uint16_t mcb = kFirstMcb;
  while (Byte(mcb, 0) == kMore) {
    const uint16_t next = static_cast<uint16_t>(mcb + Word(mcb, 3) + 1);
    if (Word(mcb, 1) == 0 && Word(next, 1) == 0 &&
        (Byte(next, 0) == kMore || Byte(next, 0) == kLast)) {
      // Taking over the neighbour's signature makes this block the last one if the neighbour was.
      // The neighbour's header becomes usable memory: free blocks of 10h and 20h paragraphs join
      // to 31h. The walk then stays on this block, as another free one may follow.
      SetByte(mcb, 0, Byte(next, 0));
      SetWord(mcb, 3, static_cast<uint16_t>(Word(mcb, 3) + Word(next, 3) + 1));
      continue;
    }
    mcb = next;
  }
}

// First fit: the lowest free block that is large enough is taken. Owner 0 would leave the block
// marked free, so callers must pass something else.
uint16_t Hardware::Allocate(uint16_t paragraphs, uint16_t owner) {
  Merge();
  uint16_t mcb = kFirstMcb;
  for (;;) {
    const uint8_t signature = Byte(mcb, 0);
    const uint16_t size = Word(mcb, 3);
    if (Word(mcb, 1) == 0 && size >= paragraphs) {
      // The surplus becomes a free block with a header of its own, which costs one paragraph:
      // taking 10h from 30h leaves 1Fh. A surplus of one paragraph gives a free block of size 0.
      // The rest inherits the old signature, since it now stands where the old block ended.
      if (size > paragraphs) {
        const uint16_t rest = static_cast<uint16_t>(mcb + paragraphs + 1);
        SetByte(rest, 0, signature);
        SetWord(rest, 1, 0);
        SetWord(rest, 3, static_cast<uint16_t>(size - paragraphs - 1));
        SetByte(mcb, 0, kMore);
        SetWord(mcb, 3, paragraphs);
      }
      SetWord(mcb, 1, owner);
      return static_cast<uint16_t>(mcb + 1);
    }
    if (signature != kMore) return 0;
    mcb = static_cast<uint16_t>(mcb + size + 1);
  }
}

// DOS checks only that a memory control block heads the segment.
int Hardware::Free(uint16_t segment) {
  const uint16_t mcb = static_cast<uint16_t>(segment - 1);
  if (segment <= kFirstMcb || (Byte(mcb, 0) != kMore && Byte(mcb, 0) != kLast)) {
    return -kErrBadBlock;
  }
  // The block is only marked free here; Merge joins it to free neighbours at the next Allocate,
  // Resize or Blocks.
  SetWord(mcb, 1, 0);
  return 0;
}

int Hardware::Resize(uint16_t segment, uint16_t paragraphs) {
  const uint16_t mcb = static_cast<uint16_t>(segment - 1);
  if (segment <= kFirstMcb || (Byte(mcb, 0) != kMore && Byte(mcb, 0) != kLast)) {
    return -kErrBadBlock;
  }
  Merge();
  uint16_t size = Word(mcb, 3);
  if (paragraphs > size && Byte(mcb, 0) == kMore) {
    const uint16_t next = static_cast<uint16_t>(mcb + size + 1);
    // Growing works only into a free block directly behind, and only if it suffices together with
    // its header. Otherwise nothing has been changed when the error is returned below.
    if (Word(next, 1) == 0 && size + Word(next, 3) + 1 >= paragraphs) {
      SetByte(mcb, 0, Byte(next, 0));
      size = static_cast<uint16_t>(size + Word(next, 3) + 1);
      SetWord(mcb, 3, size);
    }
  }
  if (paragraphs > size) return -plat::kErrNoMemory;
  if (paragraphs < size) {
    const uint16_t rest = static_cast<uint16_t>(mcb + paragraphs + 1);
    // The signature must be copied before this block's own is set to 'M', or the end of the chain
    // would be lost.
    SetByte(rest, 0, Byte(mcb, 0));
    SetWord(rest, 1, 0);
    SetWord(rest, 3, static_cast<uint16_t>(size - paragraphs - 1));
    SetByte(mcb, 0, kMore);
    SetWord(mcb, 3, paragraphs);
  }
  return 0;
}

void Hardware::FreeOwnedBy(uint16_t psp) {
  uint16_t mcb = kFirstMcb;
  for (;;) {
    if (Word(mcb, 1) == psp) SetWord(mcb, 1, 0);
    if (Byte(mcb, 0) != kMore) return;
    mcb = static_cast<uint16_t>(mcb + Word(mcb, 3) + 1);
  }
}

std::vector<MemoryBlock> Hardware::Blocks() const {
  // Joining free blocks writes to the simulated memory even though this method is const; what
  // changes is how free memory is divided, not who owns what.
  const_cast<Hardware*>(this)->Merge();
  std::vector<MemoryBlock> blocks;
  uint16_t mcb = kFirstMcb;
  for (;;) {
    blocks.push_back(MemoryBlock{static_cast<uint16_t>(mcb + 1), Word(mcb, 3), Word(mcb, 1)});
    if (Byte(mcb, 0) != kMore) return blocks;
    mcb = static_cast<uint16_t>(mcb + Word(mcb, 3) + 1);
  }
}

MemoryBlock Hardware::BlockHolding(uint16_t segment) const {
  for (const MemoryBlock& b : Blocks()) {
    // A header's paragraph belongs to no block here, so asking for the segment of an MCB gives the
    // empty result. The first comparison keeps the subtraction from going negative.
    if (segment >= b.segment && segment - b.segment < b.paragraphs) return b;
  }
  return MemoryBlock{0, 0, 0};
}

uint16_t Hardware::LoadProgram(const std::vector<std::pair<std::string, std::string>>& environment,
                               const std::string& programName, const std::string& tail,
                               uint16_t paragraphs) {
  std::string strings;
  // Each variable ends with a zero byte and one more zero ends the list. After it come the word
  // 0001h and the program's name, where DOS programs look for their own path.
  for (const auto& v : environment) strings += v.first + "=" + v.second + '\0';
  strings += '\0';
  strings += std::string("\x01\x00", 2) + programName + '\0';
  const uint16_t envParagraphs = static_cast<uint16_t>((strings.size() + 15) / 16);
  // The PSP's segment is not known until the second allocation, so FFFFh stands in as a nonzero
  // owner for both blocks. Without it the second Allocate would find the environment still free.
  const uint16_t env = Allocate(envParagraphs, 0xFFFF);
  if (env == 0) return 0;
  const uint16_t psp = Allocate(paragraphs, 0xFFFF);
  if (psp == 0) {
    Free(env);
    return 0;
  }
  SetWord(static_cast<uint16_t>(env - 1), 1, psp);
  SetWord(static_cast<uint16_t>(psp - 1), 1, psp);
  for (size_t i = 0; i < strings.size(); ++i) SetByte(env, static_cast<uint16_t>(i), strings[i]);
  for (uint16_t i = 0; i < 0x100; ++i) SetByte(psp, i, 0);
  SetByte(psp, 0, 0xCD);  // INT 20h, as every PSP begins
  SetByte(psp, 1, 0x20);
  SetWord(psp, kPspParent, kFirstProgramParent);
  SetWord(psp, kPspEnvironment, env);
  // The tail is cut to 126 bytes, so that the carriage return lands at offset FFh at the latest,
  // the last byte of the PSP.
  const size_t length = tail.size() < 126 ? tail.size() : 126;
  SetByte(psp, kPspTail, static_cast<uint8_t>(length));
  for (size_t i = 0; i < length; ++i)
    SetByte(psp, static_cast<uint16_t>(kPspTail + 1 + i), tail[i]);
  SetByte(psp, static_cast<uint16_t>(kPspTail + 1 + length), '\r');
  return psp;
}

// A single run boots a private machine at its first use and loads the
// run's program into it.
Hardware& CurrentHardware() {
  if (g_hardware == nullptr) {
    Machine* run = CurrentOrNull();
    if (run == nullptr) {
      fprintf(stderr,
              "sim: the simulated PC's memory was used outside a run and without a sim::Pc\n");
      abort();
    }
    void* memory =
        mmap(nullptr, sizeof(Hardware), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Fail ends the process, so the lines below see a valid mapping.
    if (memory == MAP_FAILED) run->Fail("sim: no memory for the simulated PC");
    g_hardware = static_cast<Hardware*>(memory);
    g_hardware->Boot(run->VText());
    const Setup& s = run->setup();
    std::vector<std::pair<std::string, std::string>> env(s.env.begin(), s.env.end());
    g_psp = g_hardware->LoadProgram(env, s.programName, "", s.programParagraphs);
  }
  return *g_hardware;
}

uint16_t& ProgramPsp() {
  // Touching the hardware loads the run's program and so sets g_psp. With a machine already
  // attached, 0 is returned as it stands, and the caller may assign through the reference.
  if (g_psp == 0 && g_hardware == nullptr) CurrentHardware();
  return g_psp;
}

void AttachHardware(Hardware* hardware) { g_hardware = hardware; }

void MachineFault(const std::string& why) {
  Machine* run = CurrentOrNull();
  if (run != nullptr) run->Fail(why);
  fprintf(stderr, "sim: %s\n", why.c_str());
  abort();
}

void RegisterHook(uint16_t offset, const HookEntry& entry) {
  if (g_hooks == nullptr) g_hooks = new std::map<uint16_t, HookEntry>();
  auto it = g_hooks->find(offset);
  // Registering the same hook again replaces its entry; a different hook at this offset ends the
  // run.
  if (it != g_hooks->end() && it->second.hook != entry.hook) {
    MachineFault("sim: two interrupt hooks at the same entry offset");
  }
  (*g_hooks)[offset] = entry;
}

const HookEntry* HookAt(uint16_t offset) {
  if (g_hooks == nullptr) return nullptr;
  const auto it = g_hooks->find(offset);
  return it == g_hooks->end() ? nullptr : &it->second;
}

uint16_t ExposedOffset(const void* object, uint16_t size) {
  if (g_exposed == nullptr) g_exposed = new std::vector<Exposed>();
  // An object keeps the offset it was first given, whatever size is passed later.
  for (const Exposed& e : *g_exposed) {
    if (e.object == object) return e.offset;
  }
  if (static_cast<uint32_t>(g_nextExposed) + size > 0x10000u) {
    MachineFault("FarAddress: the objects given far addresses exceed the 64 KB segment");
  }
  const uint16_t offset = g_nextExposed;
  g_exposed->push_back(Exposed{object, size, offset});
  // Rounds up to an even offset: 5 bytes at 0100h put the next object at 0106h.
  g_nextExposed = static_cast<uint16_t>((offset + size + 1u) & ~1u);
  return offset;
}

// Only what lies inside the program's block is written: the rest of an
// object that does not fit (a copy that keeps too few paragraphs) would be
// another block's memory.
void ExposeObjects() {
  if (g_exposed == nullptr || g_psp == 0) return;
  Hardware& hw = CurrentHardware();
  const MemoryBlock block = hw.BlockHolding(g_psp);
  // If the block found does not start at the PSP, nothing counts as inside and the first object
  // faults. A block of 20h paragraphs holds 512 bytes, so 10 bytes at offset 1F8h would end at
  // 202h and fault.
  const uint32_t inside = block.segment == g_psp ? static_cast<uint32_t>(block.paragraphs) * 16 : 0;
  for (const Exposed& e : *g_exposed) {
    if (static_cast<uint32_t>(e.offset) + e.size > inside) {
      char why[120];
      snprintf(why, sizeof why,
               "an object at %04X:%04X (%u bytes) lies outside its program's block of %u bytes",
               g_psp, e.offset, e.size, inside);
      MachineFault(why);
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(e.object);
    for (uint16_t i = 0; i < e.size; ++i) {
      hw.SetByte(g_psp, static_cast<uint16_t>(e.offset + i), bytes[i]);
    }
  }
}

int& ResidentRequests() { return g_requests; }

void ServeInterrupts() {
  Machine& m = Current();
  for (;;) {
    uint8_t request[3];
    size_t got = 0;
    // A read may return fewer bytes than asked for, so the three bytes of a request are gathered
    // first: the offset, low byte first, then the passage.
    while (got < sizeof request) {
      const ssize_t n = read(g_requests, request + got, sizeof request - got);
      if (n <= 0) _exit(0);  // the Pc is done with this copy
      got += static_cast<size_t>(n);
    }
    const uint16_t offset = static_cast<uint16_t>(request[0] | request[1] << 8);
    const Passage passage = static_cast<Passage>(request[2]);
    const HookEntry* hook = HookAt(offset);
    if (hook == nullptr) {
      char why[96];
      snprintf(why, sizeof why, "jumped to %04X:%04X, where this copy has no interrupt entry",
               g_psp, offset);
      m.Fail(why);
    }
    if (hook->inProgress != nullptr) {
      // A call of the service on its way in, or back from it.
      *hook->inProgress =
          static_cast<uint8_t>(*hook->inProgress + (passage == Passage::kIn ? 1 : -1));
    } else {
      hook->body();
    }
    // The body may have changed exposed objects, so the copies are refreshed before the reply lets
    // the other side go on.
    ExposeObjects();
    plat::FarPointer next;
    memcpy(&next, hook->previous, sizeof next);
    std::string reply;
    reply += static_cast<char>(next.offset & 0xFF);
    reply += static_cast<char>(next.offset >> 8);
    reply += static_cast<char>(next.segment & 0xFF);
    reply += static_cast<char>(next.segment >> 8);
    reply += static_cast<char>(hook->inProgress != nullptr ? 1 : 0);  // waits for the return
    m.Send(Record::kChained, reply);
  }
}

}  // namespace detail
}  // namespace sim
