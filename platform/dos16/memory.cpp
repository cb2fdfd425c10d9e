// Reads into memory blocks outside the program, and the loops that work on
// their bytes (the blocks themselves: memory_blocks.cpp).
//
// A block's number is its segment. Every loop loads the segment into ES or
// FS once and runs over the whole range with it held: reaching far memory
// costs no call and no segment load per byte. ES is the program's own
// segment everywhere else (GCC's string instructions rely on it), so a loop
// that loads ES gives it back before it ends; FS is never used by GCC.
//
// The code is 16-bit code with 32-bit registers (.code16gcc): string
// instructions run over ESI, EDI and ECX, whose upper halves stay zero.
#include "dos.h"
#include "platform.h"

namespace plat {

namespace {

// FS stays loaded for the asm statement that follows: GCC never touches it.
inline void LoadFs(uint16_t segment) { asm volatile("movw %w0, %%fs" : : "r"(segment)); }
}  // namespace

// 3Fh reads into DS:DX: DS is the block's segment for the one call.
int FileReadFar(int handle, uint16_t block, uint32_t offset, uint32_t count) {
  if (handle < 0 || handle > 0xFFFF) return -kErrBadHandle;
  uint16_t ax = 0x3F00;
  bool carry;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w5, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      : "+a"(ax), "=@ccc"(carry)
      : "b"(static_cast<uint16_t>(handle)), "c"(static_cast<uint16_t>(count)),
        "d"(static_cast<uint16_t>(offset)), "r"(block)
      : "memory");
  return carry ? -static_cast<int>(ax) : ax;
}

void FarPut(uint16_t block, uint32_t offset, const void* from, uint32_t count) {
  uint32_t di = offset, cx = count;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "rep movsb\n\t"
      "popw %%es"
      : "+D"(di), "+S"(from), "+c"(cx)
      : "r"(block)
      : "memory");
}

// The source of MOVS takes a segment override: FS:ESI to ES:EDI.
void FarGet(void* to, uint16_t block, uint32_t offset, uint32_t count) {
  uint32_t si = offset, cx = count;
  LoadFs(block);
  asm volatile("rep movsb %%fs:(%%esi), %%es:(%%edi)" : "+D"(to), "+S"(si), "+c"(cx) : : "memory");
}

void FarFill(uint16_t block, uint32_t offset, uint8_t value, uint32_t count) {
  uint32_t di = offset, cx = count;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "rep stosb\n\t"
      "popw %%es"
      : "+D"(di), "+c"(cx)
      : "a"(value), "r"(block)
      : "memory");
}

// What one DOS read gives.
uint32_t FilePieceBytes() { return 32768; }

namespace {

// The search core's scan: the first place p from `from` below `end` whose
// byte p + at is `value` and whose byte p + at + apart, with the bits
// `fold` set, is `other`; -1 when there is none. REPNE SCASB finds the
// next `value` (the fastest scan a 386 has, and one instruction to an
// emulator); the second byte is tested beside it without leaving the loop.
int ScanPair(uint16_t block, uint32_t from, uint32_t end, uint32_t at, uint8_t value, int32_t apart,
             uint8_t fold, uint8_t other) {
  if (from >= end) return -1;
  uint32_t di = from + at, cx = end - from;
  // EDI stands one past the byte found: EBX reaches the other from there
  // (32-bit addresses wrap, so a negative distance works as well).
  const uint32_t bx = static_cast<uint32_t>(apart - 1);
  uint32_t dx = static_cast<uint32_t>(fold) << 8;
  bool found;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[segment], %%es\n"
      "1:\n\t"
      "repne scasb\n\t"
      "jne 2f\n\t"  // ECX ran out before a `value`
      "movb %%es:(%%edi,%%ebx), %%dl\n\t"
      "orb %%dh, %%dl\n\t"
      "cmpb %%ah, %%dl\n\t"
      "je 2f\n\t"
      "testl %%ecx, %%ecx\n\t"
      "jnz 1b\n\t"
      "incl %%ecx\n"  // clears ZF: nothing found
      "2:\n\t"
      "popw %%es"
      : "+D"(di), "+c"(cx), "+d"(dx), "=@ccz"(found)
      : "a"(static_cast<uint16_t>(value | other << 8)), "b"(bx), [segment] "S"(block)
      : "memory");
  return found ? static_cast<int>(di - 1 - at) : -1;
}

// The places of one spelling of the text's rarest byte that pass the filter.
int NextPlace(uint16_t block, uint32_t from, uint32_t end, const FarText& t, uint8_t value) {
  return ScanPair(block, from, end, t.rare, value, static_cast<int32_t>(t.second) - t.rare,
                  t.fold[t.second], t.bytes[t.second]);
}

// Whether the whole text stands at p.
bool WholeAt(uint16_t block, uint32_t p, const FarText& t) {
  uint8_t got[kFarTextLongest];
  FarGet(got, block, p, t.length);
  for (uint16_t k = 0; k < t.length; ++k) {
    if ((got[k] | t.fold[k]) != t.bytes[k]) return false;
  }
  return true;
}

}  // namespace

// A rarest byte with a bit that does not count (a letter of either case) is
// two values to scan for: the next place of each is kept until the search
// passes it, so that every byte is scanned once for each.
int FarFindText(uint16_t block, uint32_t from, uint32_t end, const FarText& text) {
  const uint8_t one = text.bytes[text.rare];
  const uint8_t fold = text.fold[text.rare];
  const uint8_t two = static_cast<uint8_t>(one & ~fold);
  int nextOne = NextPlace(block, from, end, text, one);
  int nextTwo = fold != 0 ? NextPlace(block, from, end, text, two) : -1;
  for (;;) {
    int p = nextOne;
    if (p < 0 || (nextTwo >= 0 && nextTwo < p)) p = nextTwo;
    if (p < 0) return -1;
    const uint32_t at = static_cast<uint32_t>(p);
    if (WholeAt(block, at, text)) return p;
    if (p == nextOne) nextOne = NextPlace(block, at + 1, end, text, one);
    if (p == nextTwo) nextTwo = NextPlace(block, at + 1, end, text, two);
  }
}

}  // namespace plat
