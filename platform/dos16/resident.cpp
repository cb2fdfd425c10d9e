// Resident programs on DOS: vectors, interrupt hooks, the environment and
// resident blocks, terminate-and-stay-resident. This is the installing and
// removing side; what stays resident is in resident_entry.S and video.cpp.
#include <stddef.h>

#include "dos.h"
#include "platform.h"

// InterruptHook's entry, which leads to the common entry in
// resident_entry.S, is made in interrupt_hook.cpp: a program that uses
// only lean hooks (below) does not take that entry and its stack into its
// resident part.
//
// The end of the resident part in the image (cmake/dos16.ld).
extern "C" char __resident_end[];

namespace plat {

uint16_t PspSegment() { return dos::Segment(); }

FarPointer GetVector(uint8_t number) {
  FarPointer vector;
  dos::GetVector(number, &vector.offset, &vector.segment);
  return vector;
}

// 25h takes the handler in DS:DX; DS is put back at once.
void SetVector(uint8_t number, FarPointer handler) {
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w2, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      : "a"(static_cast<uint16_t>(0x2500 | number)), "d"(handler.offset), "r"(handler.segment)
      : "memory");
}

// Both words in one asm statement with interrupts off, and the flags (IF)
// as they were afterwards.
FarPointer ReadVectorTable(uint8_t number) {
  const uint32_t at = static_cast<uint32_t>(number) * 4;
  uint16_t offset, segment;
  asm volatile(
      "pushfw\n\t"
      "cli\n\t"
      "xorw %w0, %w0\n\t"
      "movw %w0, %%fs\n\t"
      "movw %%fs:(%k2), %w0\n\t"
      "movw %%fs:2(%k2), %w1\n\t"
      "popfw"
      : "=&r"(offset), "=&r"(segment)
      : "r"(at)
      : "memory", "cc");
  return FarPointer{offset, segment};
}

void WriteVectorTable(uint8_t number, FarPointer handler) {
  const uint32_t at = static_cast<uint32_t>(number) * 4;
  uint16_t zero = 0;
  asm volatile(
      "pushfw\n\t"
      "cli\n\t"
      "movw %w0, %%fs\n\t"
      "movw %w3, %%fs:2(%k1)\n\t"
      "movw %w2, %%fs:(%k1)\n\t"
      "popfw"
      : "+r"(zero)
      : "r"(at), "r"(handler.offset), "r"(handler.segment)
      : "memory", "cc");
}

void DisableInterrupts() { asm volatile("cli" ::: "memory"); }

FarPointer FarAddress(const void* object, uint16_t) {
  return FarPointer{dos::Offset(object), dos::Segment()};
}

uint16_t ReadFarWord(FarPointer at) {
  if (at.offset == 0xFFFF) {
    return static_cast<uint16_t>(dos::PeekByte(at.segment, 0xFFFF) | dos::PeekByte(at.segment, 0)
                                                                         << 8);
  }
  return dos::PeekWord(at.segment, at.offset);
}

namespace {

// The lean entry, as 16-bit code. The body is -m16 code: it returns with a
// 32-bit RET, so the call is a 32-bit one too.
constexpr uint8_t kLeanEntry[LeanInterruptHook::kEntryBytes] = {
    0x9C,                                //  0 pushfw
    0x66, 0x60,                          //  1 pushal
    0x1E,                                //  3 pushw %ds
    0x0E,                                //  4 pushw %cs
    0x1F,                                //  5 popw %ds
    0x66, 0xE8, 0x00, 0x00, 0x00, 0x00,  //  6 calll body (rel32 at 8)
    0x1F,                                // 12 popw %ds
    0x66, 0x61,                          // 13 popal
    0x9D,                                // 15 popfw: the flags as at the interrupt
    0xEA,                                // 16 ljmpw to `previous`, the next 4 bytes
};
constexpr uint16_t kLeanCallOperand = 8;
constexpr uint16_t kLeanAfterCall = 12;

}  // namespace

FarPointer LeanInterruptEntry(LeanInterruptHook& hook, void (*body)()) {
  const uint16_t at = dos::Offset(&hook);
  const uint32_t relative =
      static_cast<uint32_t>(dos::Offset(reinterpret_cast<const void*>(body))) -
      static_cast<uint32_t>(at + kLeanAfterCall);
  for (uint16_t i = 0; i < LeanInterruptHook::kEntryBytes; ++i) hook.entry[i] = kLeanEntry[i];
  for (int i = 0; i < 4; ++i) {
    hook.entry[kLeanCallOperand + i] = static_cast<uint8_t>(relative >> (8 * i));
  }
  return FarPointer{at, dos::Segment()};
}

// Every copy of a .COM program has the same image, so a hook sits at the
// same offset in each.
FarPointer LeanInterruptEntryIn(const LeanInterruptHook& hook, uint16_t pspSegment) {
  return FarPointer{dos::Offset(&hook), pspSegment};
}

namespace {

// The counting entry, as 16-bit code; the 16-bit addresses of the hook's
// fields are filled in (at the offsets named below). The caller's flags, at
// SS:SP + 4 on entry, are pushed again for the service, so that it returns
// (IRET) into the hook with the caller's flags, IF among them; RETF 2 then
// hands on what the service left.
constexpr uint8_t kCountingEntry[ServiceCallCounter::kEntryBytes] = {
    0x2E, 0xFE, 0x06, 0x00, 0x00,  //  0 incb %cs:inProgress
    0x2E, 0x89, 0x2E, 0x00, 0x00,  //  5 movw %bp, %cs:scratch
    0x89, 0xE5,                    // 10 movw %sp, %bp
    0xFF, 0x76, 0x04,              // 12 pushw 4(%bp): the caller's flags
    0x2E, 0x8B, 0x2E, 0x00, 0x00,  // 15 movw %cs:scratch, %bp
    0x2E, 0xFF, 0x1E, 0x00, 0x00,  // 20 lcallw *%cs:previous
    0x9C,                          // 25 pushfw: the flags the service left
    0x2E, 0xFE, 0x0E, 0x00, 0x00,  // 26 decb %cs:inProgress
    0x9D,                          // 31 popfw
    0xCA, 0x02, 0x00,              // 32 lretw $2
};
struct FieldUse {
  uint8_t at;     // where in the entry the field's address goes
  uint8_t field;  // the field's offset in the hook
};
constexpr FieldUse kCountingFields[] = {
    {3, offsetof(ServiceCallCounter, inProgress)},  {8, offsetof(ServiceCallCounter, scratch)},
    {18, offsetof(ServiceCallCounter, scratch)},    {23, offsetof(ServiceCallCounter, previous)},
    {29, offsetof(ServiceCallCounter, inProgress)},
};

}  // namespace

FarPointer ServiceCallCounterEntry(ServiceCallCounter& hook) {
  const uint16_t at = dos::Offset(&hook);
  for (uint16_t i = 0; i < ServiceCallCounter::kEntryBytes; ++i) hook.entry[i] = kCountingEntry[i];
  for (const FieldUse& use : kCountingFields) {
    const uint16_t address = static_cast<uint16_t>(at + use.field);
    hook.entry[use.at] = static_cast<uint8_t>(address);
    hook.entry[use.at + 1] = static_cast<uint8_t>(address >> 8);
  }
  return FarPointer{at, dos::Segment()};
}

FarPointer ServiceCallCounterEntryIn(const ServiceCallCounter& hook, uint16_t pspSegment) {
  return FarPointer{dos::Offset(&hook), pspSegment};
}

// The image starts at offset 100h, right after the PSP, so an offset in the
// segment is also the number of bytes from the start of the PSP.
uint16_t ResidentParagraphs() {
  return static_cast<uint16_t>((dos::Offset(__resident_end) + 15u) >> 4);
}

int FreeEnvironment() {
  const uint16_t psp = dos::Segment();
  const uint16_t environment = dos::PeekWord(psp, dos::kPspEnvironment);
  if (environment == 0) return 0;
  const int result = MemoryFree(environment);
  if (result == 0) dos::PokeWord(psp, dos::kPspEnvironment, 0);
  return result;
}

int FreeResidentCopy(uint16_t pspSegment) { return MemoryFree(pspSegment); }

int FreeResidentEnvironment(uint16_t segment) { return MemoryFree(segment); }

namespace {

// PSP fields of DOS 3 and later: the size of the handle table (a word;
// older versions leave it 0 and have the 20 entries at 18h).
constexpr uint16_t kPspHandleCount = 0x32;
constexpr uint16_t kStandardHandleCount = 20;

// DOS 31h, unlike 4Ch, closes none of the program's handles: the standard
// ones it inherited (0-4) and whatever a redirection gave it would stay
// open for as long as the copy stays resident. Each keeps an entry of DOS's
// file table taken (after enough installs DOS opens no more files), and a
// standard output redirected to a file keeps that file open and unfinished
// (COMMAND.COM's own close then leaves it to the copy). 3Eh on every slot
// of the table; DOS refuses the ones that are not open.
void CloseEveryHandle() {
  uint16_t count = dos::PeekWord(dos::Segment(), kPspHandleCount);
  if (count == 0 || count > 255) count = kStandardHandleCount;
  for (uint16_t handle = 0; handle < count; ++handle) {
    dos::Regs r;
    r.ax = 0x3E00;
    r.bx = handle;
    dos::Int21(r);
  }
}

}  // namespace

// The handles are closed last, once everything the program wrote (its
// message) has gone out through them.
[[noreturn]] void StayResident(uint8_t code) {
  dos::FlushConsole();
  dos::RestoreBreak();
  CloseEveryHandle();
  const uint16_t paragraphs = ResidentParagraphs();
  for (;;) {
    asm volatile("int $0x21"
                 :
                 : "a"(static_cast<uint16_t>(0x3100 | code)), "d"(paragraphs)
                 : "memory");
  }
}

}  // namespace plat
