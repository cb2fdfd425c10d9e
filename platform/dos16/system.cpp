// Drive, directory, environment and clock.
#include "dos.h"
#include "platform.h"

namespace plat {

uint8_t CurrentDrive() {
  dos::Regs r;
  r.ax = 0x1900;
  dos::Int21(r);
  return static_cast<uint8_t>(r.ax);
}

int CurrentDirectory(uint8_t drive, char* out) {
  uint16_t ax = 0x4700;
  uint16_t dx = drive;
  uint16_t si = dos::Offset(out);
  bool carry;
  out[0] = 0;
  asm volatile("int $0x21" : "+a"(ax), "+d"(dx), "+S"(si), "=@ccc"(carry) : : "memory");
  if (carry) {
    out[0] = 0;
    return -static_cast<int>(ax);
  }
  out[63] = 0;
  return 0;
}

// The environment block is a list of "NAME=value" strings, each ended by a
// zero byte, and ends with an empty string. It can hold at most 32 KB; the
// walk stops there too, so a damaged block cannot run away.
int GetEnv(const char* name, char* out, uint16_t cap) {
  constexpr uint16_t kEnvironmentLimit = 0x8000;
  const uint16_t segment = dos::PeekWord(dos::Segment(), dos::kPspEnvironment);
  if (segment == 0 || name[0] == 0) return -1;
  uint16_t at = 0;
  while (at < kEnvironmentLimit && dos::PeekByte(segment, at) != 0) {
    uint16_t i = 0;
    while (name[i] != 0 && at + i < kEnvironmentLimit &&
           dos::PeekByte(segment, static_cast<uint16_t>(at + i)) == static_cast<uint8_t>(name[i])) {
      ++i;
    }
    uint16_t p = static_cast<uint16_t>(at + i);
    if (name[i] == 0 && p < kEnvironmentLimit && dos::PeekByte(segment, p) == '=') {
      ++p;
      uint16_t length = 0;
      while (p + length < kEnvironmentLimit &&
             dos::PeekByte(segment, static_cast<uint16_t>(p + length)) != 0) {
        ++length;
      }
      if (length + 1u > cap) {
        if (cap > 0) out[0] = 0;
        return -2;
      }
      for (uint16_t k = 0; k < length; ++k) {
        out[k] = static_cast<char>(dos::PeekByte(segment, static_cast<uint16_t>(p + k)));
      }
      out[length] = 0;
      return length;
    }
    while (at < kEnvironmentLimit && dos::PeekByte(segment, at) != 0) ++at;
    ++at;
  }
  return -1;
}

void GetDate(Date* out) {
  dos::Regs r;
  r.ax = 0x2A00;
  dos::Int21(r);
  out->year = r.cx;
  out->month = static_cast<uint8_t>(r.dx >> 8);
  out->day = static_cast<uint8_t>(r.dx);
  out->dayOfWeek = static_cast<uint8_t>(r.ax);
}

void GetTime(Time* out) {
  dos::Regs r;
  r.ax = 0x2C00;
  dos::Int21(r);
  out->hour = static_cast<uint8_t>(r.cx >> 8);
  out->minute = static_cast<uint8_t>(r.cx);
  out->second = static_cast<uint8_t>(r.dx >> 8);
  out->hundredths = static_cast<uint8_t>(r.dx);
}

// A DOS screen shows a full-screen program's 25 rows as they are, so it
// needs them all. (Asks nothing of the machine, unlike the screen calls of
// console.cpp.)
uint8_t FullScreenRows() { return 25; }

// DOS has no key that ends the input at its prompt.
uint8_t EndOfInputKey() { return 0; }

}  // namespace plat
