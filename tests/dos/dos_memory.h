// DOS's memory blocks as the DOS-side test programs (ZMTEST, HBTEST) see
// them: the chain of memory control blocks walked from its first one, the
// free memory in all and the largest block DOS would give.
#pragma once

#include <stdint.h>

#include "dos.h"

namespace dos_memory {

// DOS 52h: the word before ES:BX is the segment of the first memory control
// block.
inline uint16_t FirstMcb() {
  uint16_t bx = 0, es = 0;
  asm volatile(
      "pushw %%es\n\t"
      "movb $0x52, %%ah\n\t"
      "int $0x21\n\t"
      "movw %%es, %1\n\t"
      "popw %%es"
      : "=b"(bx), "=r"(es)
      :
      : "ax", "memory");
  return dos::PeekWord(es, static_cast<uint16_t>(bx - 2));
}

struct Memory {
  uint32_t freeParagraphs;  // in all free blocks
  uint16_t largest;         // the largest block DOS would give (48h)
};

// Calls `visit(segment, owner, paragraphs)` for every block in the chain.
template <typename Visit>
void Walk(Visit visit) {
  uint16_t mcb = FirstMcb();
  for (int n = 0; n < 1000; ++n) {
    const uint8_t kind = dos::PeekByte(mcb, 0);
    if (kind != 'M' && kind != 'Z') return;
    const uint16_t size = dos::PeekWord(mcb, 3);
    visit(static_cast<uint16_t>(mcb + 1), dos::PeekWord(mcb, 1), size);
    if (kind == 'Z') return;
    mcb = static_cast<uint16_t>(mcb + size + 1);
  }
}

inline Memory TakeMemory() {
  Memory m{0, 0};
  // 48h with FFFFh paragraphs fails and gives the largest free block in BX;
  // DOS joins neighbouring free blocks on the way, as a walk should see them.
  dos::Regs r;
  r.ax = 0x4800;
  r.bx = 0xFFFF;
  dos::Int21(r);
  m.largest = r.bx;
  Walk([&](uint16_t, uint16_t owner, uint16_t size) {
    if (owner == 0) m.freeParagraphs += size;
  });
  return m;
}

inline int BlocksOwnedBy(uint16_t psp) {
  int n = 0;
  Walk([&](uint16_t, uint16_t owner, uint16_t) { n += owner == psp; });
  return n;
}

// The size of the block at `segment`; 0 when no block starts there (owner
// FFFFh then).
inline uint16_t BlockSize(uint16_t segment, uint16_t* owner) {
  uint16_t found = 0;
  *owner = 0xFFFF;
  Walk([&](uint16_t s, uint16_t o, uint16_t size) {
    if (s == segment) {
      found = size;
      *owner = o;
    }
  });
  return found;
}

}  // namespace dos_memory
