// Compiled without sanitizers and without builtins: the range holds the
// address sanitizer's redzones around the programs' variables, which
// instrumented code (or an intercepted memcpy) may not touch.
#include "program_state.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

extern "C" {
extern unsigned char __ax_state_begin[];
extern unsigned char __ax_state_end[];
}

namespace fuzz {

namespace {
unsigned char* snapshot = nullptr;

void Copy(volatile unsigned char* to, const volatile unsigned char* from, size_t n) {
  for (size_t i = 0; i < n; ++i) to[i] = from[i];
}
}  // namespace

void RestoreProgramState() {
  const size_t n = static_cast<size_t>(__ax_state_end - __ax_state_begin);
  if (snapshot == nullptr) {
    snapshot = static_cast<unsigned char*>(malloc(n + 1));
    Copy(snapshot, __ax_state_begin, n);
    return;
  }
  Copy(__ax_state_begin, snapshot, n);
}

}  // namespace fuzz
