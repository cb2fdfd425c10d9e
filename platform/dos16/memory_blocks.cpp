// Memory blocks: DOS 48h and 49h, for every program (the mender's copy of
// screen cells, console/device.cpp's SaveCells; a search window; a resident
// copy's blocks). A file of its own, so that a program needs no more of
// memory.cpp than these.
#include "dos.h"
#include "platform.h"

namespace plat {

namespace {
constexpr uint16_t kMaxParagraphs = 0xFFF;  // 65520 bytes: offsets stay 16-bit
}  // namespace

int MemoryAllocate(uint16_t paragraphs) {
  if (paragraphs == 0 || paragraphs > kMaxParagraphs) return -kErrNoMemory;
  dos::Regs r;
  r.ax = 0x4800;
  r.bx = paragraphs;
  const bool carry = dos::Int21(r);
  return dos::Result(r, carry);
}

// 49h takes the block's segment in ES.
int MemoryFree(uint16_t block) {
  uint16_t ax = 0x4900;
  bool carry;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w2, %%es\n\t"
      "int $0x21\n\t"
      "popw %%es"
      : "+a"(ax), "=@ccc"(carry)
      : "r"(block)
      : "memory");
  return carry ? -static_cast<int>(ax) : 0;
}

}  // namespace plat
