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
int FileReadFar(int handle, uint16_t block, uint16_t offset, uint16_t count) {
  if (handle < 0 || handle > 0xFFFF) return -kErrBadHandle;
  uint16_t ax = 0x3F00;
  bool carry;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w5, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      : "+a"(ax), "=@ccc"(carry)
      : "b"(static_cast<uint16_t>(handle)), "c"(count), "d"(offset), "r"(block)
      : "memory");
  return carry ? -static_cast<int>(ax) : ax;
}

void FarPut(uint16_t block, uint16_t offset, const void* from, uint16_t count) {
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
void FarGet(void* to, uint16_t block, uint16_t offset, uint16_t count) {
  uint32_t si = offset, cx = count;
  LoadFs(block);
  asm volatile("rep movsb %%fs:(%%esi), %%es:(%%edi)" : "+D"(to), "+S"(si), "+c"(cx) : : "memory");
}

void FarFill(uint16_t block, uint16_t offset, uint8_t value, uint16_t count) {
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

namespace {

// The first offset from `from` below `end` that holds `value`, or -1:
// REPNE SCASB over ES:EDI, the fastest scan a 386 has.
int ScanFor(uint16_t block, uint16_t from, uint16_t end, uint8_t value) {
  if (from >= end) return -1;
  uint32_t di = from, cx = static_cast<uint32_t>(end - from);
  bool found;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w4, %%es\n\t"
      "repne scasb\n\t"
      "popw %%es"
      : "+D"(di), "+c"(cx), "=@ccz"(found)
      : "a"(value), "r"(block)
      : "memory");
  return found ? static_cast<int>(di - 1) : -1;
}

// Whether the `count` bytes at `offset` equal a[k] or b[k] each.
bool MatchesAt(uint16_t block, uint16_t offset, const uint8_t* a, const uint8_t* b,
               uint16_t count) {
  if (count == 0) return true;
  if (a == b) {
    // One spelling: REPE CMPSB compares DS:ESI with ES:EDI.
    uint32_t di = offset, cx = count;
    bool equal;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w4, %%es\n\t"
        "repe cmpsb\n\t"
        "popw %%es"
        : "+D"(di), "+S"(a), "+c"(cx), "=@ccz"(equal)
        : "r"(block)
        : "memory");
    return equal;
  }
  // Two spellings. The loop leaves early on the first byte that equals
  // neither, with bytes still to go.
  LoadFs(block);
  uint32_t di = offset, cx = count;
  uint8_t scratch;
  asm volatile(
      "1:\n\t"
      "movb %%fs:(%[di]), %[c]\n\t"
      "cmpb (%[a]), %[c]\n\t"
      "je 2f\n\t"
      "cmpb (%[b]), %[c]\n\t"
      "jne 3f\n"
      "2:\n\t"
      "incl %[di]\n\t"
      "incl %[a]\n\t"
      "incl %[b]\n\t"
      "decl %[cx]\n\t"
      "jnz 1b\n"
      "3:"
      : [di] "+r"(di), [a] "+r"(a), [b] "+r"(b), [cx] "+r"(cx), [c] "=&q"(scratch)
      :
      : "memory", "cc");
  return cx == 0;
}

}  // namespace

// The next place of each spelling of the first byte is found with a scan of
// its own and kept until the search passes it, so that every byte is
// scanned once a spelling, at REPNE SCASB's speed; each place found is then
// compared in place.
int FarFindText(uint16_t block, uint16_t from, uint16_t end, const uint8_t* a, const uint8_t* b,
                uint16_t count) {
  const bool two = a[0] != b[0];
  int nextA = ScanFor(block, from, end, a[0]);
  int nextB = two ? ScanFor(block, from, end, b[0]) : -1;
  for (;;) {
    int p = nextA;
    if (p < 0 || (nextB >= 0 && nextB < p)) p = nextB;
    if (p < 0) return -1;
    const uint16_t at = static_cast<uint16_t>(p);
    if (MatchesAt(block, static_cast<uint16_t>(at + 1), a + 1, b + 1,
                  static_cast<uint16_t>(count - 1))) {
      return p;
    }
    if (p == nextA) nextA = ScanFor(block, static_cast<uint16_t>(at + 1), end, a[0]);
    if (p == nextB) nextB = ScanFor(block, static_cast<uint16_t>(at + 1), end, b[0]);
  }
}

}  // namespace plat
