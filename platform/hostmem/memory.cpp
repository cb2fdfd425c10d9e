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

uint8_t* Range(const char* call, uint16_t block, uint32_t offset, uint32_t count) {
  auto it = Blocks().find(block);
  if (it == Blocks().end() || offset + count > it->second.size()) Fault(call, block, offset, count);
  return it->second.data() + offset;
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

int FarFindEither(uint16_t block, uint16_t from, uint16_t end, uint8_t a, uint8_t b) {
  if (from >= end) return -1;
  const uint8_t* base = Range("FarFindEither", block, 0, end);
  const uint8_t* p = base + from;
  const size_t n = static_cast<size_t>(end - from);
  if (a == b) {
    const void* hit = memchr(p, a, n);
    return hit == nullptr ? -1 : static_cast<int>(static_cast<const uint8_t*>(hit) - base);
  }
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == a || p[i] == b) return static_cast<int>(from + i);
  }
  return -1;
}

bool FarMatches(uint16_t block, uint16_t offset, const uint8_t* a, const uint8_t* b,
                uint16_t count) {
  const uint8_t* p = Range("FarMatches", block, offset, count);
  if (a == b) return memcmp(p, a, count) == 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (p[i] != a[i] && p[i] != b[i]) return false;
  }
  return true;
}

}  // namespace plat
