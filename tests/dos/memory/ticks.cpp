// TICKS.COM: the BIOS timer's count (0040:006C, 18.2 a second), as
//
//   ticks N
//
// so that a script can time what runs between two calls (bench/rekoma_memory.sh).
#include "dos.h"
#include "format.h"
#include "platform.h"

int plat::ProgramMain(int, char**) {
  const uint32_t low = dos::PeekWord(0x40, 0x6C), high = dos::PeekWord(0x40, 0x6E);
  plat::Print("ticks %lu\n", high << 16 | low);
  return 0;
}
