// I/O ports on the Linux-hosted homes: calls into the home (the simulated
// PC keeps its ports and a log of every access; platform.h, "I/O ports").
#pragma once

#include <stdint.h>

namespace plat {

uint8_t InPort(uint16_t port);
void OutPort(uint16_t port, uint8_t value);

}  // namespace plat
