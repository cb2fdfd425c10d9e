// MEMFREE.COM: what DOS memory a program gets where it is started. Prints
//
//   largest N
//   block SEGMENT OWNER PARAGRAPHS NAME     (one line per memory block)
//
// N is the largest block DOS would give (48h with FFFFh paragraphs), in
// paragraphs; the blocks are DOS's memory control blocks from the first
// one, with the owner's name as DOS 4 and DOSBox keep it in the block's
// header (8 bytes at offset 8). Started at the plain prompt and from inside
// another program, the two largest blocks differ by what that program (and
// the command interpreter it ran MEMFREE through) keeps for itself.
#include "dos.h"
#include "dos_memory.h"
#include "format.h"
#include "platform.h"

int plat::ProgramMain(int, char**) {
  const dos_memory::Memory memory = dos_memory::TakeMemory();
  plat::Print("largest %u\n", memory.largest);
  dos_memory::Walk([](uint16_t segment, uint16_t owner, uint16_t paragraphs) {
    char name[9];
    for (uint16_t i = 0; i < 8; ++i) {
      const uint8_t c =
          dos::PeekByte(static_cast<uint16_t>(segment - 1), static_cast<uint16_t>(8 + i));
      name[i] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : 0;
      if (name[i] == 0) break;
    }
    name[8] = 0;
    plat::Print("block %04X %04X %u %s\n", segment, owner, paragraphs,
                owner == 0 ? "(free)" : name);
  });
  return 0;
}
