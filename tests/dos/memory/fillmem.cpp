// FILLMEM.COM: a child that uses every byte of memory DOS gives it, as a
// hungry program does: it takes block after block while DOS has one (48h
// with the largest size DOS reports) and writes each through with a
// pattern. Prints
//
//   filled N paragraphs
//
// and ends, which gives it all back. A parent that left anything it still
// needs in memory it gave to a child finds it overwritten afterwards.
#include "dos.h"
#include "format.h"
#include "platform.h"

namespace {

constexpr uint8_t kPattern = 0xE5;

// Writes `paragraphs` paragraphs from `segment` on, 32 KB at a time.
void Fill(uint16_t segment, uint16_t paragraphs) {
  while (paragraphs > 0) {
    const uint16_t part = paragraphs < 0x800 ? paragraphs : static_cast<uint16_t>(0x800);
    plat::FarFill(segment, 0, kPattern, static_cast<uint16_t>(part * 16));
    segment = static_cast<uint16_t>(segment + part);
    paragraphs = static_cast<uint16_t>(paragraphs - part);
  }
}

}  // namespace

int plat::ProgramMain(int, char**) {
  uint32_t filled = 0;
  for (;;) {
    dos::Regs r;
    r.ax = 0x4800;
    r.bx = 0xFFFF;  // fails, with the largest size DOS has in BX
    dos::Int21(r);
    const uint16_t largest = r.bx;
    if (largest == 0) break;
    r.ax = 0x4800;
    r.bx = largest;
    if (dos::Int21(r)) break;
    Fill(r.ax, largest);
    filled += largest;
  }
  plat::Print("filled %lu paragraphs\n", filled);
  return 0;
}
