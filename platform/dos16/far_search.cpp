// The search core's scan of a memory block outside the program
// (FarFindText), in a file of its own so that a program that only copies to
// and from such blocks (rekoma's data, kept aside while a child runs) links
// none of it. The far-memory conventions are those of memory.cpp: ES is
// the program's segment except inside one asm statement, FS is free.
#include <stddef.h>

#include "dos.h"
#include "platform.h"

namespace plat {

namespace {

// The search core's scan over a window: the first place from `from` below
// `end` where the text stands and its rarest byte is `value` (one spelling
// of it), or -1. One piece of assembly, without a call per place, in three
// steps, each as cheap as a 386 (and an emulator) allows:
//   1. REPNE SCASB finds the next `value`, at p + rare (the fastest scan a
//      386 has, and a single instruction to DOSBox, whatever its length);
//   2. the second filter byte is tested at p + second (one CMP, or one for
//      each spelling);
//   3. only then the whole text: REPE CMPSB when every byte counts whole,
//      else byte by byte with the bits that do not count set.
// A place that fails goes back to step 1; REPNE SCASB with CX at 0 keeps
// the flags of the failed compare, so the loop ends there without a test.
// A window is less than 64 KB: 16-bit offsets, no address prefixes. GCC
// takes ES for DS everywhere else: the scan sets it back before it ends.
#define AX_SCAN_FIRST(second)     \
  "movw %[segment], %%es\n"       \
  "1:\n\t"                        \
  "repne scasb\n\t"               \
  "jne 3f\n\t" second             \
  "jne 1b\n\t"                    \
  "pushw %%di\n\t"                \
  "pushw %%cx\n\t"                \
  "pushw %%si\n\t"                \
  "decw %%di\n\t"                 \
  "subw %c[rare](%%si), %%di\n\t" \
  "movw %c[length](%%si), %%cx\n\t"
#define AX_SECOND_WHOLE "cmpb %%ah, %%es:(%%bx,%%di)\n\t"
#define AX_SECOND_EITHER            \
  "cmpb %%ah, %%es:(%%bx,%%di)\n\t" \
  "je 2f\n\t"                       \
  "cmpb %%dh, %%es:(%%bx,%%di)\n"   \
  "2:\n\t"
#define AX_TEXT_WHOLE "repe cmpsb\n\t"
#define AX_TEXT_FOLDED                                            \
  "4:\n\t"                                                        \
  "movb %%es:(%%di), %%dl\n\t"                                    \
  "orb %c[fold](%%si), %%dl\n\t"                                  \
  "cmpb (%%si), %%dl\n\t"                                         \
  "leaw 1(%%si), %%si\n\t" /* LEA and LOOPE keep ZF of the CMP */ \
  "leaw 1(%%di), %%di\n\t"                                        \
  "loope 4b\n\t"
#define AX_SCAN_LAST    \
  "popw %%si\n\t"       \
  "popw %%cx\n\t"       \
  "popw %%di\n\t"       \
  "jne 1b\n"            \
  "3:\n\t"              \
  "movw %%ds, %%dx\n\t" \
  "movw %%dx, %%es"
#define AX_SCAN_OPERANDS                                                          \
  : "+D"(di), "+c"(cx), "+d"(dx), "=@ccz"(found)                                  \
  : "a"(ax), "b"(bx), "S"(dos::Offset(&t)), [segment] "m"(block),                 \
    [rare] "i"(offsetof(FarText, rare)), [length] "i"(offsetof(FarText, length)), \
    [fold] "i"(offsetof(FarText, fold))                                           \
  : "memory"

int ScanWindow(uint16_t block, uint32_t from, uint32_t end, const FarText& t, uint8_t value,
               bool folded) {
  if (from >= end) return -1;
  uint16_t di = static_cast<uint16_t>(from + t.rare), cx = static_cast<uint16_t>(end - from);
  // From DI, which stands one past the byte found, to the second one.
  const uint16_t bx = static_cast<uint16_t>(t.second - t.rare - 1);
  // DH: the second byte's other spelling (AH's with its bit that does not
  // count clear); DL is free for the whole text's compare.
  uint16_t dx = static_cast<uint16_t>((t.bytes[t.second] & ~t.fold[t.second] & 0xFF) << 8);
  const uint16_t ax = static_cast<uint16_t>(value | t.bytes[t.second] << 8);
  bool found;
  if (!folded) {
    asm volatile(AX_SCAN_FIRST(AX_SECOND_WHOLE) AX_TEXT_WHOLE AX_SCAN_LAST AX_SCAN_OPERANDS);
  } else if (t.fold[t.second] == 0) {
    asm volatile(AX_SCAN_FIRST(AX_SECOND_WHOLE) AX_TEXT_FOLDED AX_SCAN_LAST AX_SCAN_OPERANDS);
  } else {
    asm volatile(AX_SCAN_FIRST(AX_SECOND_EITHER) AX_TEXT_FOLDED AX_SCAN_LAST AX_SCAN_OPERANDS);
  }
  return found ? static_cast<int>(di - 1 - t.rare) : -1;
}

#undef AX_SCAN_FIRST
#undef AX_SECOND_WHOLE
#undef AX_SECOND_EITHER
#undef AX_TEXT_WHOLE
#undef AX_TEXT_FOLDED
#undef AX_SCAN_LAST
#undef AX_SCAN_OPERANDS

// A text whose rarest byte is a letter of either case would take two
// scans with REPNE SCASB, one for each spelling: every byte looked at twice,
// and an emulator counts each look. Such a text of four bytes or more is
// looked for by its last byte instead, with a table of how far the text can
// move on after each byte (Horspool's): a step looks at one byte and moves
// on by up to the text's length, so most bytes are never looked at. Far
// from the end four steps go without a test of the end (a step moves on 32
// bytes at most): five instructions a step.
uint8_t skipTable[256];

#define AX_SKIP_STEP                  \
  "movb %%es:(%%di), %%al\n\t"        \
  "xlatb\n\t"                         \
  "addw %%ax, %%di\n\t" /* AH is 0 */ \
  "testb %%al, %%al\n\t"              \
  "jz 2f\n\t"

int SkipScan(uint16_t block, uint32_t from, uint32_t end, const FarText& t) {
  const uint16_t m = t.length, last = static_cast<uint16_t>(m - 1);
  for (int c = 0; c < 256; ++c) skipTable[c] = static_cast<uint8_t>(m);
  for (uint16_t k = 0; k < last; ++k) {
    skipTable[t.bytes[k]] = static_cast<uint8_t>(last - k);
    skipTable[t.bytes[k] & ~t.fold[k] & 0xFF] = static_cast<uint8_t>(last - k);
  }
  // A byte that is the text's last stops the steps (0); a place that is no
  // match then moves on as far as that byte allows.
  const uint8_t one = t.bytes[last], two = static_cast<uint8_t>(one & ~t.fold[last]);
  const uint16_t onward = skipTable[one] < skipTable[two] ? skipTable[one] : skipTable[two];
  skipTable[one] = skipTable[two] = 0;
  // Where the last byte stands, the rarest is tested first (its bits that
  // do not count set), and only then the whole text.
  const uint16_t toRare = static_cast<uint16_t>(t.rare - last);
  const uint8_t rareFold = t.fold[t.rare], rareByte = t.bytes[t.rare];
  const uint16_t text = dos::Offset(&t);
  uint16_t di = static_cast<uint16_t>(from + last);
  const uint16_t dx = static_cast<uint16_t>(end - 1 + last);  // the last byte's last place
  // Up to here four steps cannot pass dx (DI is never 0: the text has 4 bytes).
  const uint16_t fast = dx >= 4 * kFarTextLongest ? dx - 4 * kFarTextLongest : 0;
  uint16_t ax = 0;
  bool found;
  asm volatile(
      "movw %[segment], %%es\n"
      "0:\n\t"
      "cmpw %[fast], %%di\n\t"
      "ja 5f\n\t" AX_SKIP_STEP AX_SKIP_STEP AX_SKIP_STEP AX_SKIP_STEP
      "jmp 0b\n"
      "5:\n\t"  // near the end, each step tested
      "cmpw %%dx, %%di\n\t"
      "ja 8f\n\t"  // past the last place: ZF is clear
      "movb %%es:(%%di), %%al\n\t"
      "xlatb\n\t"
      "addw %%ax, %%di\n\t"
      "testb %%al, %%al\n\t"
      "jnz 5b\n"
      "2:\n\t"  // the last byte stands at DI: the rarest, then the whole text?
      "movw %%di, %%si\n\t"
      "addw %[toRare], %%si\n\t"
      "movb %%es:(%%si), %%al\n\t"
      "orb %[rareFold], %%al\n\t"
      "cmpb %[rareByte], %%al\n\t"
      "jne 6f\n\t"
      "movw %[text], %%si\n\t"
      "pushw %%di\n\t"
      "subw %c[length](%%si), %%di\n\t"
      "incw %%di\n\t"
      "movw %c[length](%%si), %%cx\n"
      "4:\n\t"
      "movb %%es:(%%di), %%al\n\t"
      "orb %c[fold](%%si), %%al\n\t"
      "cmpb (%%si), %%al\n\t"
      "leaw 1(%%si), %%si\n\t"  // LEA and LOOPE keep ZF of the CMP
      "leaw 1(%%di), %%di\n\t"
      "loope 4b\n\t"
      "popw %%di\n\t"
      "je 8f\n"
      "6:\n\t"
      "movb $0, %%ah\n\t"
      "addw %[onward], %%di\n\t"
      "jmp 0b\n"
      "8:\n\t"
      "movw %%ds, %%ax\n\t"
      "movw %%ax, %%es"
      : "+D"(di), "+a"(ax), "=@ccz"(found)
      : "b"(dos::Offset(skipTable)),
        "d"(dx), [segment] "m"(block), [fast] "m"(fast), [onward] "m"(onward), [toRare] "m"(toRare),
        [rareFold] "m"(rareFold), [rareByte] "m"(rareByte), [text] "m"(text),
        [length] "i"(offsetof(FarText, length)), [fold] "i"(offsetof(FarText, fold))
      : "cx", "si", "memory");
  return found ? static_cast<int>(di - last) : -1;
}

#undef AX_SKIP_STEP

}  // namespace

// A rarest byte with a bit that does not count (a letter of either case):
// the steps above for a text of four bytes or more; for a shorter one two
// scans, the second only before a match the first found.
int FarFindText(uint16_t block, uint32_t from, uint32_t end, const FarText& text) {
  if (from >= end) return -1;
  bool folded = false;
  for (uint16_t k = 0; k < text.length; ++k) folded = folded || text.fold[k] != 0;
  const uint8_t one = text.bytes[text.rare];
  const uint8_t fold = text.fold[text.rare];
  if (fold != 0 && text.length >= 4) return SkipScan(block, from, end, text);
  const int first = ScanWindow(block, from, end, text, one, folded);
  if (fold == 0) return first;
  const int second = ScanWindow(block, from, first < 0 ? end : static_cast<uint32_t>(first), text,
                                static_cast<uint8_t>(one & ~fold), folded);
  return second >= 0 ? second : first;
}

}  // namespace plat
