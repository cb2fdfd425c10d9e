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
#include <stddef.h>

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

}  // namespace plat
