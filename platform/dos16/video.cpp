// Text video memory at B800h, for resident parts and everyone else. These
// functions are placed in the resident part (.resident.text): a resident
// program's interrupt handlers call them after the rest of the program is
// gone. They use only inline code (dos.h's far access, string instructions).
#include "dos.h"
#include "platform.h"

#define AX_RESIDENT_CODE __attribute__((section(".resident.text")))

namespace plat {
namespace {
constexpr uint16_t kVideoSegment = 0xB800;
}  // namespace

AX_RESIDENT_CODE uint16_t VideoCell(uint16_t cell) {
  return dos::PeekWord(kVideoSegment, static_cast<uint16_t>(cell * 2));
}

AX_RESIDENT_CODE void SetVideoCell(uint16_t cell, uint16_t word) {
  dos::PokeWord(kVideoSegment, static_cast<uint16_t>(cell * 2), word);
}

AX_RESIDENT_CODE uint8_t VideoCharacter(uint16_t cell) {
  return dos::PeekByte(kVideoSegment, static_cast<uint16_t>(cell * 2));
}

AX_RESIDENT_CODE void SetVideoCharacter(uint16_t cell, uint8_t character) {
  dos::PokeByte(kVideoSegment, static_cast<uint16_t>(cell * 2), character);
}

// One string move of 2000 words each way: the source through FS (MOVS takes
// a segment override on its source), the destination through ES, which must
// be this program's segment again afterwards.
AX_RESIDENT_CODE void CopyFromVideo(uint16_t* cells) {
  uint32_t from = 0, count = kScreenCells;
  uint16_t* to = cells;
  asm volatile(
      "movw %w3, %%fs\n\t"
      "rep movsw %%fs:(%%esi), %%es:(%%edi)"
      : "+S"(from), "+D"(to), "+c"(count)
      : "r"(kVideoSegment)
      : "memory");
}

AX_RESIDENT_CODE void CopyToVideo(const uint16_t* cells) {
  uint32_t to = 0, count = kScreenCells;
  const uint16_t* from = cells;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "rep movsw\n\t"
      "popw %%es"
      : "+S"(from), "+D"(to), "+c"(count)
      : "r"(kVideoSegment)
      : "memory");
}

}  // namespace plat
