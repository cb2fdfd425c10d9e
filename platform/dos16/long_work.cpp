// What long work over a file asks besides its memory block: where the file
// holds data, and whether a key to stop it can be typed.
#include "dos.h"
#include "platform.h"

namespace plat {

// DOS keeps no holes: all of a file may be data.
FileOffset FileDataFrom(int, FileOffset offset, FileOffset* end) {
  *end = INT32_MAX;
  return offset;
}

// IOCTL 4400h on standard input: a character device (bit 7) that is the
// console's input (bit 0). Redirected from a file it is neither.
bool KeysAreTyped() {
  dos::Regs r;
  r.ax = 0x4400;
  r.bx = 0;
  return !dos::Int21(r) && (r.dx & 0x81) == 0x81;
}

}  // namespace plat
