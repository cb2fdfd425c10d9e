// TICKS.COM: prints the BIOS's count of timer ticks since midnight (18.2 a
// second, 0040:006Ch) as a decimal number. bench/search.sh runs it in
// DOSBox before and after tovani: the difference is the run's time as the
// emulated machine counts it, whatever the host's speed.
#include "format.h"
#include "platform.h"

int plat::ProgramMain(int, char**) {
  const uint32_t low = plat::ReadFarWord(plat::FarPointer{0x6C, 0x40});
  const uint32_t high = plat::ReadFarWord(plat::FarPointer{0x6E, 0x40});
  plat::Print("%lu\r\n", static_cast<unsigned long>(high << 16 | low));
  return 0;
}
