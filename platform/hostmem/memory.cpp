// Memory blocks on a host: a table of allocations named by number, and the
// far-memory calls of platform.h over them.
#include "memory.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <vector>

#include "platform.h"

namespace hostmem {
namespace {

constexpr uint16_t kMaxParagraphs = 0xFFF;  // as on DOS: offsets stay 16-bit

std::map<uint16_t, std::vector<uint8_t>>& Blocks() {
  static std::map<uint16_t, std::vector<uint8_t>> blocks;
  return blocks;
}

// A program that reaches past its block would overwrite other memory on
// DOS: here it ends at once, loudly.
[[noreturn]] void Fault(const char* call, uint16_t block, uint32_t offset, uint32_t count) {
  fprintf(stderr, "%s: bytes %u..%u of memory block %u are outside it\n", call, offset,
          offset + count, block);
  abort();
}

// The block last reached, so that a search's many short calls on one block
// do not each look it up; emptied when a block is given back.
struct Last {
  uint16_t block = 0;
  std::vector<uint8_t>* bytes = nullptr;
} last;

uint8_t* Range(const char* call, uint16_t block, uint32_t offset, uint32_t count) {
  if (last.bytes == nullptr || last.block != block) {
    auto it = Blocks().find(block);
    if (it == Blocks().end()) Fault(call, block, offset, count);
    last = {block, &it->second};
  }
  if (offset + count > last.bytes->size()) Fault(call, block, offset, count);
  return last.bytes->data() + offset;
}

}  // namespace

int Allocate(uint16_t paragraphs, long limitParagraphs) {
  if (paragraphs == 0 || paragraphs > kMaxParagraphs) return -plat::kErrNoMemory;
  if (limitParagraphs >= 0 && ParagraphsInUse() + paragraphs > limitParagraphs) {
    return -plat::kErrNoMemory;
  }
  // The lowest free number, as DOS hands out the lowest free memory.
  uint16_t number = 1;
  for (const auto& b : Blocks()) {
    if (b.first != number) break;
    ++number;
  }
  if (number == 0) return -plat::kErrNoMemory;
  // DOS does not clear a block: neither does this, so that a program that
  // reads what it never wrote sees junk here too.
  Blocks()[number].assign(static_cast<size_t>(paragraphs) * 16, 0xCC);
  return number;
}

long ParagraphsInUse() {
  long sum = 0;
  for (const auto& b : Blocks()) sum += static_cast<long>(b.second.size() / 16);
  return sum;
}

}  // namespace hostmem

namespace plat {

using hostmem::Range;

int MemoryFree(uint16_t block) {
  hostmem::last = {};
  return hostmem::Blocks().erase(block) == 1 ? 0 : -kErrBadMemoryBlock;
}

int FileReadFar(int handle, uint16_t block, uint16_t offset, uint16_t count) {
  return FileRead(handle, Range("FileReadFar", block, offset, count), count);
}

void FarPut(uint16_t block, uint16_t offset, const void* from, uint16_t count) {
  memcpy(Range("FarPut", block, offset, count), from, count);
}

void FarGet(void* to, uint16_t block, uint16_t offset, uint16_t count) {
  memcpy(to, Range("FarGet", block, offset, count), count);
}

void FarFill(uint16_t block, uint16_t offset, uint8_t value, uint16_t count) {
  memset(Range("FarFill", block, offset, count), value, count);
}

// One spelling: memmem. Two: the next place of each spelling of the first
// byte by memchr, kept until the search passes it, then compared.
int FarFindText(uint16_t block, uint16_t from, uint16_t end, const uint8_t* a, const uint8_t* b,
                uint16_t count) {
  if (count == 0) hostmem::Fault("FarFindText", block, from, 0);
  if (from >= end) return -1;
  const uint8_t* base = Range("FarFindText", block, 0, end - 1u + count);
  const size_t last = end - 1u;  // the last offset a text may start at
  if (a == b) {
    const void* hit = memmem(base + from, last + count - from, a, count);
    return hit == nullptr ? -1 : static_cast<int>(static_cast<const uint8_t*>(hit) - base);
  }
  auto next = [&](size_t at, uint8_t byte) -> long {
    if (at > last) return -1;
    const void* hit = memchr(base + at, byte, last + 1 - at);
    return hit == nullptr ? -1 : static_cast<const uint8_t*>(hit) - base;
  };
  long nextA = next(from, a[0]);
  long nextB = a[0] != b[0] ? next(from, b[0]) : -1;
  for (;;) {
    long p = nextA;
    if (p < 0 || (nextB >= 0 && nextB < p)) p = nextB;
    if (p < 0) return -1;
    uint16_t k = 1;
    while (k < count && (base[p + k] == a[k] || base[p + k] == b[k])) ++k;
    if (k == count) return static_cast<int>(p);
    if (p == nextA) nextA = next(static_cast<size_t>(p) + 1, a[0]);
    if (p == nextB) nextB = next(static_cast<size_t>(p) + 1, b[0]);
  }
}

}  // namespace plat
