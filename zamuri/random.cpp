// Resident: the worms draw their moves inside the timer interrupt.
#include "random.h"

namespace zamuri {
namespace {

// The generator's state; rand's start is srand(1).
uint32_t randomState = 1;

}  // namespace

void SeedRandom(uint32_t seed) { randomState = seed; }

// state = state * 1103515245 + 12345 (mod 2^32); the number is bits 16-30.
int Random() {
  randomState = randomState * 1103515245u + 12345u;
  return static_cast<int>((randomState >> 16) & kRandomMax);
}

}  // namespace zamuri
