// Memory blocks on a host: a table of allocations named by number, and the
// far-memory calls of platform.h over them.
#include "memory.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <vector>

#include "platform.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HOSTMEM_X86 1
#endif

namespace hostmem {
namespace {

// A block's bytes begin on a page of their own: the kernel copies a read
// into them fastest so.
constexpr size_t kPage = 4096;
struct Block {
  std::vector<uint8_t> storage;
  uint8_t* data = nullptr;
  size_t size = 0;
};

std::map<uint16_t, Block>& Blocks() {
  static std::map<uint16_t, Block> blocks;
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
  Block* bytes = nullptr;
} last;

uint8_t* Range(const char* call, uint16_t block, uint32_t offset, uint32_t count) {
  if (last.bytes == nullptr || last.block != block) {
    auto it = Blocks().find(block);
    if (it == Blocks().end()) Fault(call, block, offset, count);
    last = {block, &it->second};
  }
  if (static_cast<uint64_t>(offset) + count > last.bytes->size) Fault(call, block, offset, count);
  return last.bytes->data + offset;
}

// ---- The search core's scans ----------------------------------------------
//
// A place p is a candidate when the text's four filter bytes
// (PrepareFarText: the rarest ones) stand at p + rare, p + second, p + third
// and p + fourth; only candidates are compared whole. The vector scans test 16
// or 32 places a step with one load, OR and compare for each filter byte
// (the OR sets the bits that do not count, so both spellings of a letter
// pass), and compare a candidate whole in one more step: the text padded to
// 32 bytes with FFh bits that do not count, so that bytes past its end
// match anything. Four bytes rather than two: in ordinary text two common
// letters at a distance stand together every few hundred bytes, and a
// frequent word that shares three bytes with the text (window for windows,
// 日本語 for 日本人) would stop the scan at each of its places; with four,
// candidates are seldom, and the loop runs on without a branch it
// mispredicts.

struct Text {
  const uint8_t* base;  // the block
  size_t size;          // its bytes
  const plat::FarText& text;
  uint8_t bytes[32];  // the text's bytes, then FFh
  uint8_t fold[32];   // its bits that do not count, then FFh
  Text(const uint8_t* b, size_t s, const plat::FarText& t) : base(b), size(s), text(t) {
    for (int k = 0; k < 32; ++k) {
      bytes[k] = k < t.length ? t.bytes[k] : 0xFF;
      fold[k] = k < t.length ? t.fold[k] : 0xFF;
    }
  }
  bool Passes(size_t p, uint16_t k) const { return (base[p + k] | text.fold[k]) == text.bytes[k]; }
  bool Filter(size_t p) const {
    return Passes(p, text.rare) && Passes(p, text.second) && Passes(p, text.third) &&
           Passes(p, text.fourth);
  }
  bool Whole(size_t p) const {
    for (uint16_t k = 0; k < text.length; ++k) {
      if ((base[p + k] | text.fold[k]) != text.bytes[k]) return false;
    }
    return true;
  }
};

// Place by place: what is left over after the vector steps, and a processor
// without them.
int FindPlaceByPlace(const Text& t, size_t from, size_t end) {
  for (size_t p = from; p < end; ++p) {
    if (t.Filter(p) && t.Whole(p)) return static_cast<int>(p);
  }
  return -1;
}

#ifdef HOSTMEM_X86

// The scans run in turns of four steps: the rarest byte is looked for in
// all four first (one load, OR and compare a step, as memchr does), and only
// a turn where it stands somewhere tests the other filter byte beside it.

bool Whole16(const Text& t, size_t p) {
  if (p + 32 > t.size) return t.Whole(p);
  const __m128i* at = reinterpret_cast<const __m128i*>(t.base + p);
  const __m128i* bytes = reinterpret_cast<const __m128i*>(t.bytes);
  const __m128i* fold = reinterpret_cast<const __m128i*>(t.fold);
  const __m128i low = _mm_cmpeq_epi8(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(fold)),
                                     _mm_loadu_si128(bytes));
  const __m128i high = _mm_cmpeq_epi8(
      _mm_or_si128(_mm_loadu_si128(at + 1), _mm_loadu_si128(fold + 1)), _mm_loadu_si128(bytes + 1));
  return _mm_movemask_epi8(_mm_and_si128(low, high)) == 0xFFFF;
}

// One filter byte over 16 places from p on: FFh where it stands.
struct Byte16 {
  const uint8_t* at;  // the block from the byte's offset in the text on
  __m128i value, fold;
  Byte16(const Text& t, uint16_t k)
      : at(t.base + k),
        value(_mm_set1_epi8(static_cast<char>(t.text.bytes[k]))),
        fold(_mm_set1_epi8(static_cast<char>(t.text.fold[k]))) {}
  __m128i In(size_t p) const {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + p));
    return _mm_cmpeq_epi8(_mm_or_si128(v, fold), value);
  }
};

// The first place of `hits` (a bit each from p on) where the whole text
// stands, or -1.
int WholeOfHits16(const Text& t, size_t p, unsigned hits) {
  while (hits != 0) {
    const size_t c = p + static_cast<size_t>(__builtin_ctz(hits));
    if (Whole16(t, c)) return static_cast<int>(c);
    hits &= hits - 1;
  }
  return -1;
}

// Whether the filter passes at each of the 16 places from p on (FFh).
struct Filter16 {
  Byte16 rare, second, third, fourth;
  explicit Filter16(const Text& t)
      : rare(t, t.text.rare),
        second(t, t.text.second),
        third(t, t.text.third),
        fourth(t, t.text.fourth) {}
  __m128i In(size_t p) const {
    return _mm_and_si128(_mm_and_si128(rare.In(p), second.In(p)),
                         _mm_and_si128(third.In(p), fourth.In(p)));
  }
};

int Find16(const Text& t, size_t from, size_t end) {
  const Filter16 filter(t);
  size_t p = from;
  for (; p + 64 <= end; p += 64) {
    const __m128i a[4] = {filter.In(p), filter.In(p + 16), filter.In(p + 32), filter.In(p + 48)};
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a[0], a[1]), _mm_or_si128(a[2], a[3]))) == 0)
      continue;
    for (int i = 0; i < 4; ++i) {
      const size_t q = p + 16 * static_cast<size_t>(i);
      const int found = WholeOfHits16(t, q, static_cast<unsigned>(_mm_movemask_epi8(a[i])));
      if (found >= 0) return found;
    }
  }
  for (; p + 16 <= end; p += 16) {
    const int found = WholeOfHits16(t, p, static_cast<unsigned>(_mm_movemask_epi8(filter.In(p))));
    if (found >= 0) return found;
  }
  return FindPlaceByPlace(t, p, end);
}

// One filter byte over 32 places from p on: FFh where it stands.
struct Byte32 {
  const uint8_t* at;
  __m256i value, fold;
};

__attribute__((target("avx2"))) inline Byte32 FilterByte32(const Text& t, uint16_t k) {
  return Byte32{t.base + k, _mm256_set1_epi8(static_cast<char>(t.text.bytes[k])),
                _mm256_set1_epi8(static_cast<char>(t.text.fold[k]))};
}

// Where one filter byte stands among the 32 places from p on (FFh),
// without the OR where no bit is folded (F).
template <bool kFolded>
__attribute__((target("avx2"), always_inline)) inline __m256i In32(const Byte32& b, size_t p) {
  __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.at + p));
  if (kFolded) v = _mm256_or_si256(v, b.fold);
  return _mm256_cmpeq_epi8(v, b.value);
}

struct Filter32 {
  Byte32 rare, second, third, fourth;
};

template <bool kFolded>
__attribute__((target("avx2"), always_inline)) inline __m256i Pass32(const Filter32& f, size_t p) {
  return _mm256_and_si256(_mm256_and_si256(In32<kFolded>(f.rare, p), In32<kFolded>(f.second, p)),
                          _mm256_and_si256(In32<kFolded>(f.third, p), In32<kFolded>(f.fourth, p)));
}

// The first of the places that passed (a bit each, from p on) where the
// whole text stands, or -1. Out of the scan's loop: it runs seldom, and
// the loop keeps its registers.
__attribute__((target("avx2"), noinline)) int WholeOfHits32(const Text& t, size_t p,
                                                            uint64_t hits) {
  while (hits != 0) {
    const size_t c = p + static_cast<size_t>(__builtin_ctzll(hits));
    if (c + 32 <= t.size) {
      const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.base + c));
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.bytes));
      const __m256i fold = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.fold));
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_or_si256(at, fold), bytes)) == -1)
        return static_cast<int>(c);
    } else if (t.Whole(c)) {
      return static_cast<int>(c);
    }
    hits &= hits - 1;
  }
  return -1;
}

__attribute__((target("avx2"))) inline uint64_t Mask64(__m256i low, __m256i high) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

// 128 places a turn: both filter bytes over four steps, one test of all.
template <bool kFolded>
__attribute__((target("avx2"))) int Find32(const Text& t, size_t from, size_t end) {
  const Filter32 f{FilterByte32(t, t.text.rare), FilterByte32(t, t.text.second),
                   FilterByte32(t, t.text.third), FilterByte32(t, t.text.fourth)};
  size_t p = from;
  for (; p + 128 <= end; p += 128) {
    const __m256i a0 = Pass32<kFolded>(f, p), a1 = Pass32<kFolded>(f, p + 32),
                  a2 = Pass32<kFolded>(f, p + 64), a3 = Pass32<kFolded>(f, p + 96);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(a0, a1), _mm256_or_si256(a2, a3));
    if (_mm256_testz_si256(any, any)) continue;
    int found = WholeOfHits32(t, p, Mask64(a0, a1));
    if (found < 0) found = WholeOfHits32(t, p + 64, Mask64(a2, a3));
    if (found >= 0) return found;
  }
  for (; p + 32 <= end; p += 32) {
    const __m256i a = Pass32<kFolded>(f, p);
    if (_mm256_testz_si256(a, a)) continue;
    const int found = WholeOfHits32(t, p, static_cast<uint32_t>(_mm256_movemask_epi8(a)));
    if (found >= 0) return found;
  }
  return FindPlaceByPlace(t, p, end);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

#endif  // HOSTMEM_X86

Scan scan = Scan::kWidest;

int Find(const uint8_t* base, size_t size, uint32_t from, uint32_t end, const plat::FarText& text) {
  const Text t(base, size, text);
#ifdef HOSTMEM_X86
  if (scan == Scan::kWidest && HasAvx2()) {
    const bool folded = (text.fold[text.rare] | text.fold[text.second] | text.fold[text.third] |
                         text.fold[text.fourth]) != 0;
    return folded ? Find32<true>(t, from, end) : Find32<false>(t, from, end);
  }
  return Find16(t, from, end);
#else
  return FindPlaceByPlace(t, from, end);
#endif
}

}  // namespace

int Allocate(uint16_t paragraphs, long limitParagraphs, uint16_t largest) {
  if (paragraphs == 0 || paragraphs > largest) return -plat::kErrNoMemory;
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
  Block& b = Blocks()[number];
  b.size = static_cast<size_t>(paragraphs) * 16;
  b.storage.assign(b.size + kPage, 0xCC);
  const uintptr_t at = reinterpret_cast<uintptr_t>(b.storage.data());
  b.data = b.storage.data() + ((kPage - at % kPage) % kPage);
  return number;
}

long ParagraphsInUse() {
  long sum = 0;
  for (const auto& b : Blocks()) sum += static_cast<long>(b.second.size / 16);
  return sum;
}

bool UseScan(Scan wanted) {
#ifdef HOSTMEM_X86
  scan = wanted;
  return true;
#else
  return wanted == Scan::kWidest;
#endif
}

}  // namespace hostmem

namespace plat {

using hostmem::Range;

int MemoryFree(uint16_t block) {
  hostmem::last = {};
  return hostmem::Blocks().erase(block) == 1 ? 0 : -kErrBadMemoryBlock;
}

int FileReadFar(int handle, uint16_t block, uint32_t offset, uint32_t count) {
  return hostmem::ReadFile(handle, Range("FileReadFar", block, offset, count), count);
}

void FarPut(uint16_t block, uint32_t offset, const void* from, uint32_t count) {
  memcpy(Range("FarPut", block, offset, count), from, count);
}

void FarGet(void* to, uint16_t block, uint32_t offset, uint32_t count) {
  memcpy(to, Range("FarGet", block, offset, count), count);
}

void FarFill(uint16_t block, uint32_t offset, uint8_t value, uint32_t count) {
  memset(Range("FarFill", block, offset, count), value, count);
}

int FarFindText(uint16_t block, uint32_t from, uint32_t end, const FarText& text) {
  if (text.length == 0 || text.length > kFarTextLongest || text.rare >= text.length ||
      text.second >= text.length || text.third >= text.length || text.fourth >= text.length) {
    hostmem::Fault("FarFindText", block, from, 0);
  }
  if (from >= end) return -1;
  // The range the text may reach is checked; the scan's wide steps may read
  // on from there to the block's end, never past it.
  Range("FarFindText", block, 0, end - 1u + text.length);
  return hostmem::Find(hostmem::last.bytes->data, hostmem::last.bytes->size, from, end, text);
}

}  // namespace plat
