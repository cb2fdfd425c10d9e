#include "output.h"

#include <signal.h>
#include <string.h>

#include <atomic>

#include "terminal.h"

namespace posix {

namespace {

// Larger than any screen the programs draw between two key reads (a whole
// 80x25 screen in colours and kanji is some 10 KB for the terminal).
constexpr size_t kStoreBytes = 64 * 1024;
char store[kStoreBytes];
size_t used = 0;
// Set while the program changes `store` or `used`, or writes them out; a
// signal handler leaves them alone then.
volatile sig_atomic_t busy = 0;

// Keeps the compiler from moving the store's changes across `busy`.
void Fence() { std::atomic_signal_fence(std::memory_order_seq_cst); }

void WriteStore() {
  WriteAll(1, store, used);
  used = 0;
}

}  // namespace

void OutputAppend(const char* bytes, size_t count) {
  if (count == 0) return;
  if (used + count > kStoreBytes) OutputFlush();
  busy = 1;
  Fence();
  if (count > kStoreBytes) {
    WriteAll(1, bytes, count);
  } else {
    memcpy(store + used, bytes, count);
    used += count;
  }
  Fence();
  busy = 0;
}

void OutputFlush() {
  if (used == 0) return;
  busy = 1;
  Fence();
  WriteStore();
  Fence();
  busy = 0;
}

void OutputFlushFromSignal() {
  if (busy || used == 0) return;
  busy = 1;  // a handler that interrupts this one leaves the store alone too
  Fence();
  WriteStore();
  Fence();
  busy = 0;
}

}  // namespace posix
