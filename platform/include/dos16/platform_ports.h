// I/O ports on DOS: one IN or OUT instruction each, inline, so that a
// resident part's handler holds them itself (platform.h, "I/O ports").
#pragma once

#include <stdint.h>

namespace plat {

// A position in a file or its size: DOS's 32 bits.
using FileOffset = int32_t;

__attribute__((always_inline)) inline uint8_t InPort(uint16_t port) {
  uint8_t value;
  asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

__attribute__((always_inline)) inline void OutPort(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

// No DOS screen shows characters beyond Shift-JIS: the Unicode calls of
// platform.h are not made here, and program code for them is left out.
constexpr bool kUnicodeScreens = false;

}  // namespace plat
