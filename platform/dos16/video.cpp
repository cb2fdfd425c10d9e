// The text screen's cells, for resident parts and everyone else: the text
// video memory at B800h, or on a DOS/V machine the V-text buffer that INT
// 10h FEh names. The cell calls and RedrawVideo are placed in the resident
// part (.resident.text, their data in .resident.data): a resident program's
// interrupt handlers call them after the rest of the program is gone. They
// use only inline code (dos.h's far access and INT 10h, string instructions).
#include "dos.h"
#include "platform.h"

#define AX_RESIDENT_CODE __attribute__((section(".resident.text")))
#define AX_RESIDENT_DATA __attribute__((section(".resident.data")))

namespace plat {
namespace {

// Where the cells are: B800:0000 until FindTextScreen has asked.
struct TextScreen {
  uint16_t offset, segment;
};
AX_RESIDENT_DATA TextScreen screen = {0, 0xB800};

AX_RESIDENT_CODE uint16_t CellOffset(uint16_t cell) {
  return static_cast<uint16_t>(screen.offset + cell * 2);
}

}  // namespace

// The installing run asks once; the answer stays in the resident part.
bool FindTextScreen() {
  dos::AskTextBuffer(&screen.segment, &screen.offset);
  return screen.segment != 0xB800 || screen.offset != 0;
}

AX_RESIDENT_CODE void RedrawVideo(uint16_t first, uint16_t count) {
  dos::RedrawTextBuffer(screen.segment, CellOffset(first), count);
}

AX_RESIDENT_CODE uint16_t VideoCell(uint16_t cell) {
  return dos::PeekWord(screen.segment, CellOffset(cell));
}

AX_RESIDENT_CODE void SetVideoCell(uint16_t cell, uint16_t word) {
  dos::PokeWord(screen.segment, CellOffset(cell), word);
}

AX_RESIDENT_CODE uint8_t VideoCharacter(uint16_t cell) {
  return dos::PeekByte(screen.segment, CellOffset(cell));
}

AX_RESIDENT_CODE void SetVideoCharacter(uint16_t cell, uint8_t character) {
  dos::PokeByte(screen.segment, CellOffset(cell), character);
}

// One string move of 2000 words each way: the source through FS (MOVS takes
// a segment override on its source), the destination through ES, which must
// be this program's segment again afterwards.
AX_RESIDENT_CODE void CopyFromVideo(uint16_t* cells) {
  uint32_t from = screen.offset, count = kScreenCells;
  uint16_t* to = cells;
  asm volatile(
      "movw %w3, %%fs\n\t"
      "rep movsw %%fs:(%%esi), %%es:(%%edi)"
      : "+S"(from), "+D"(to), "+c"(count)
      : "r"(screen.segment)
      : "memory");
}

AX_RESIDENT_CODE void CopyToVideo(const uint16_t* cells) {
  uint32_t to = screen.offset, count = kScreenCells;
  const uint16_t* from = cells;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "rep movsw\n\t"
      "popw %%es"
      : "+S"(from), "+D"(to), "+c"(count)
      : "r"(screen.segment)
      : "memory");
}

}  // namespace plat
