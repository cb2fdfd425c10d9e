// The pseudo-random generator of the worms: the C library's kind of linear
// congruential generator, 15 bits a number. The same sequence on every
// build, so runs on the simulated machine are reproducible.
#pragma once

#include <stdint.h>

namespace zamuri {

constexpr int kRandomMax = 32767;

// Starts the sequence again from `seed` (as srand does).
void SeedRandom(uint32_t seed);

// The next number of the sequence, 0 to kRandomMax (as rand does).
int Random();

}  // namespace zamuri
