// The search core (PrepareFarText and FarFindText over a memory block)
// against a plain search that compares place by place, with each scan the
// processor has: a text at every offset of a window and across its end,
// texts of 1, 2, 3, 31 and 32 bytes, every byte value, letters of either
// case, windows full of near misses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format.h"
#include "memory.h"
#include "platform.h"
#include "sim.h"

namespace {

constexpr uint32_t kWindow = 32768;                           // a window's own bytes
constexpr uint32_t kBlock = kWindow + plat::kFarTextLongest;  // and the text's overlap
constexpr uint16_t kParagraphs = kBlock / 16;

// A text and the bits of each byte that do not count.
struct Text {
  std::string bytes, fold;
};

// S's rule for ASCII letters: the case bit does not count.
Text EitherCase(const std::string& bytes) {
  Text t{bytes, std::string(bytes.size(), '\0')};
  for (size_t k = 0; k < bytes.size(); ++k) {
    const char c = bytes[k];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) t.fold[k] = 0x20;
  }
  return t;
}
Text AsIs(const std::string& bytes) { return Text{bytes, std::string(bytes.size(), '\0')}; }

// The plain search: the first place from `from` below `end` where every
// byte, with its bits that do not count set, is the text's.
int Plain(const std::string& window, uint32_t from, uint32_t end, const Text& t) {
  for (uint32_t p = from; p < end; ++p) {
    size_t k = 0;
    while (k < t.bytes.size() &&
           (static_cast<uint8_t>(window[p + k]) | static_cast<uint8_t>(t.fold[k])) ==
               (static_cast<uint8_t>(t.bytes[k]) | static_cast<uint8_t>(t.fold[k])))
      ++k;
    if (k == t.bytes.size()) return static_cast<int>(p);
  }
  return -1;
}

plat::FarText Prepared(const Text& t) {
  plat::FarText prepared;
  plat::PrepareFarText(&prepared, reinterpret_cast<const uint8_t*>(t.bytes.data()),
                       reinterpret_cast<const uint8_t*>(t.fold.data()),
                       static_cast<uint16_t>(t.bytes.size()));
  return prepared;
}

// Runs `body` with a block of kBlock bytes on the sim for each scan the
// processor has, and returns what it printed (nothing when all is well).
std::vector<std::string> OnEachScan(const std::function<void(uint16_t)>& body) {
  std::vector<std::string> printed;
  for (const hostmem::Scan scan : {hostmem::Scan::kWidest, hostmem::Scan::k16}) {
    const sim::Result r = sim::RunCode(sim::Setup(), [&] {
      if (!hostmem::UseScan(scan)) return;
      const int block = plat::MemoryAllocate(kParagraphs);
      body(static_cast<uint16_t>(block));
    });
    EXPECT_EQ(r.failure, "") << r.console;
    printed.push_back(r.console);
  }
  return printed;
}

// Prints the first few differences from the plain search.
struct Differences {
  int count = 0;
  void Check(int got, int expected, const char* what, uint32_t from, uint32_t end) {
    if (got == expected || ++count > 5) return;
    plat::Print("%s from %lu below %lu: %d, the plain search %d\n", what,
                static_cast<unsigned long>(from), static_cast<unsigned long>(end), got, expected);
  }
};

// Texts of each length the field takes at its edges; kanji among them (and
// no dots, which fill the windows below).
struct Case {
  const char* what;
  size_t length;
  Text text;
};
const std::vector<Case> kTexts = {
    {"1 byte", 1, AsIs("Q")},
    {"2 bytes, either case", 2, EitherCase("tH")},
    {"3 bytes", 3, AsIs("x\x01z")},
    {"31 bytes, either case", 31, EitherCase("The quick brown fox jumps over ")},
    {"32 bytes with kanji", 32,
     AsIs("\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x41 Text \xb6\xc0 ABC 0123 -xy-")},
};

// The text at every offset of a window, the last ones reaching into the
// bytes after it: found from a little before it and from the start, and
// not before it nor after it.
TEST(SearchCore, ATextAtEveryOffsetOfAWindow) {
  for (const Case& c : kTexts) {
    ASSERT_EQ(c.text.bytes.size(), c.length) << c.what;
    const uint32_t length = static_cast<uint32_t>(c.length);
    for (const std::string& printed : OnEachScan([&](uint16_t block) {
           const plat::FarText prepared = Prepared(c.text);
           const std::string dots(kBlock, '.');
           plat::FarPut(block, 0, dots.data(), kBlock);
           Differences d;
           for (uint32_t p = 0; p < kWindow; ++p) {
             plat::FarPut(block, p, c.text.bytes.data(), length);
             const uint32_t from = p > 200 ? p - 200 + p % 7 : 0;
             const uint32_t after = p + 1 + 300 < kWindow ? p + 1 + 300 : kWindow;
             d.Check(plat::FarFindText(block, from, kWindow, prepared), static_cast<int>(p), c.what,
                     from, kWindow);
             if (p % 509 == 0) {
               d.Check(plat::FarFindText(block, 0, kWindow, prepared), static_cast<int>(p), c.what,
                       0, kWindow);
             }
             d.Check(plat::FarFindText(block, from, p, prepared), -1, c.what, from, p);
             d.Check(plat::FarFindText(block, p + 1, after, prepared), -1, c.what, p + 1, after);
             plat::FarPut(block, p, dots.data(), length);
           }
         })) {
      EXPECT_EQ(printed, "");
    }
  }
}

// A small deterministic generator of window bytes.
struct Random {
  uint32_t state;
  uint32_t Next() {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  }
};

// Windows full of near misses: the text's own bytes in random order (in
// either case where that does not count), with the text in between, now
// whole and now with one byte changed. Every start and a few ends of the
// window against the plain search.
TEST(SearchCore, EveryStartInAWindowOfNearMisses) {
  for (const Case& c : kTexts) {
    const Text& t = c.text;
    Random random{static_cast<uint32_t>(c.length)};
    std::string window(kBlock, '.');
    for (char& b : window) {
      const size_t k = random.Next() % t.bytes.size();
      b = static_cast<char>(t.bytes[k] ^ (random.Next() % 2 ? t.fold[k] : 0));
    }
    for (uint32_t p = random.Next() % 64; p + t.bytes.size() <= kBlock;
         p += 40 + random.Next() % 300) {
      window.replace(p, t.bytes.size(), t.bytes);
      if (random.Next() % 2) window[p + random.Next() % t.bytes.size()] ^= 0x40;
    }
    for (const std::string& printed : OnEachScan([&](uint16_t block) {
           const plat::FarText prepared = Prepared(t);
           plat::FarPut(block, 0, window.data(), kBlock);
           Differences d;
           for (const uint32_t end : {kWindow, kWindow - 1, 1017u}) {
             // The plain search's matches, once: the next one from every start.
             std::vector<int> next(end + 1, -1);
             for (uint32_t p = end; p-- > 0;) {
               next[p] = Plain(window, p, p + 1, t) >= 0 ? static_cast<int>(p) : next[p + 1];
             }
             for (uint32_t from = 0; from < end; ++from) {
               d.Check(plat::FarFindText(block, from, end, prepared), next[from], c.what, from,
                       end);
             }
           }
         })) {
      EXPECT_EQ(printed, "");
    }
  }
}

// Each byte value as a text of one byte and as the first of two, in a
// window that holds every value once: found where it stands, a letter whose
// case does not count in its other case too.
TEST(SearchCore, EveryByteValue) {
  std::string window(kBlock, '\0');
  for (int v = 0; v < 256; ++v) window[1000 + 3 * ((v * 167) % 256)] = static_cast<char>(v);
  for (const std::string& printed : OnEachScan([&](uint16_t block) {
         plat::FarPut(block, 0, window.data(), kBlock);
         Differences d;
         for (int v = 1; v < 256; ++v) {
           const std::string one(1, static_cast<char>(v));
           for (const Text& t :
                {AsIs(one), EitherCase(one), AsIs(one + '\0'), EitherCase(one + '\0')}) {
             d.Check(plat::FarFindText(block, 0, kWindow, Prepared(t)),
                     Plain(window, 0, kWindow, t), "a byte value", 0, kWindow);
           }
         }
       })) {
    EXPECT_EQ(printed, "");
  }
}

}  // namespace
