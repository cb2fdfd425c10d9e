// I/O ports on the Linux-hosted homes: calls into the home (the simulated
// PC keeps its ports and a log of every access; platform.h, "I/O ports").
#pragma once

#include <stdint.h>

namespace plat {

// A position in a file or its size: Linux files pass 2 GB and 4 GB.
using FileOffset = int64_t;

uint8_t InPort(uint16_t port);
void OutPort(uint16_t port, uint8_t value);

// A Linux terminal may show characters beyond Shift-JIS (platform.h's
// Unicode calls; whether this home's screen does, ShowsUnicode tells).
constexpr bool kUnicodeScreens = true;

}  // namespace plat
