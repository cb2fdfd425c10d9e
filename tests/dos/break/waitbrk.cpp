// WAITBRK.COM: a program that the user can break, for rekoma's tests.
//
//   WAITBRK [SECONDS]    (default 10)
//
// Prints "waiting", then asks DOS whether a key is waiting (0Bh, which
// looks for Ctrl-C as DOS's character calls do, and ends the program
// through INT 23h when it finds one) until SECONDS have passed; keys typed
// meanwhile are read (08h) and dropped. Then prints "waited" and ends with
// exit code 7, a failure that is no break.
#include "dos.h"
#include "format.h"
#include "platform.h"

namespace {

long SecondsOfDay() {
  plat::Time t;
  plat::GetTime(&t);
  return (t.hour * 60L + t.minute) * 60L + t.second;
}

}  // namespace

int plat::ProgramMain(int argc, char** argv) {
  long seconds = 0;
  for (const char* p = argc > 1 ? argv[1] : "10"; *p >= '0' && *p <= '9'; ++p) seconds = seconds * 10 + (*p - '0');
  plat::Print("waiting\r\n");
  const long start = SecondsOfDay();
  for (;;) {
    long passed = SecondsOfDay() - start;
    if (passed < 0) passed += 24L * 3600;  // past midnight
    if (passed >= seconds) break;
    dos::Regs r;
    r.ax = 0x0B00;
    dos::Int21(r);
    if (static_cast<uint8_t>(r.ax) != 0) {
      r.ax = 0x0800;
      dos::Int21(r);
    }
  }
  plat::Print("waited\r\n");
  return 7;
}
