// Reads into memory blocks outside the program, and the loops that work on
// their bytes (the blocks themselves: memory_blocks.cpp).
//
// A block's number is its segment. Every loop loads the segment into ES or
// FS once and runs over the whole range with it held: reaching far memory
// costs no call and no segment load per byte. ES is the program's own
// segment everywhere else (GCC's string instructions rely on it), so a loop
// that loads ES gives it back before it ends; FS is never used by GCC.
//
// The code is 16-bit code with 32-bit registers (.code16gcc): string
// instructions run over ESI, EDI and ECX, whose upper halves stay zero.
#include <stddef.h>

#include "dos.h"
#include "platform.h"

namespace plat {

namespace {

// FS stays loaded for the asm statement that follows: GCC never touches it.
inline void LoadFs(uint16_t segment) { asm volatile("movw %w0, %%fs" : : "r"(segment)); }
}  // namespace

// 3Fh reads into DS:DX: DS is the block's segment for the one call.
int FileReadFar(int handle, uint16_t block, uint32_t offset, uint32_t count) {
  if (handle < 0 || handle > 0xFFFF) return -kErrBadHandle;
  uint16_t ax = 0x3F00;
  bool carry;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w5, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      : "+a"(ax), "=@ccc"(carry)
      : "b"(static_cast<uint16_t>(handle)), "c"(static_cast<uint16_t>(count)),
        "d"(static_cast<uint16_t>(offset)), "r"(block)
      : "memory");
  return carry ? -static_cast<int>(ax) : ax;
}

void FarPut(uint16_t block, uint32_t offset, const void* from, uint32_t count) {
  uint32_t di = offset, cx = count;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "rep movsb\n\t"
      "popw %%es"
      : "+D"(di), "+S"(from), "+c"(cx)
      : "r"(block)
      : "memory");
}

// The source of MOVS takes a segment override: FS:ESI to ES:EDI.
void FarGet(void* to, uint16_t block, uint32_t offset, uint32_t count) {
  uint32_t si = offset, cx = count;
  LoadFs(block);
  asm volatile("rep movsb %%fs:(%%esi), %%es:(%%edi)" : "+D"(to), "+S"(si), "+c"(cx) : : "memory");
}

void FarFill(uint16_t block, uint32_t offset, uint8_t value, uint32_t count) {
  uint32_t di = offset, cx = count;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "rep stosb\n\t"
      "popw %%es"
      : "+D"(di), "+c"(cx)
      : "a"(value), "r"(block)
      : "memory");
}

// What one DOS read gives.
uint32_t FilePieceBytes() { return 32768; }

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

}  // namespace

// A rarest byte with a bit that does not count (a letter of either case) is
// two values to scan for: the second scan looks only before a match the
// first found.
int FarFindText(uint16_t block, uint32_t from, uint32_t end, const FarText& text) {
  bool folded = false;
  for (uint16_t k = 0; k < text.length; ++k) folded = folded || text.fold[k] != 0;
  const uint8_t one = text.bytes[text.rare];
  const uint8_t fold = text.fold[text.rare];
  const int first = ScanWindow(block, from, end, text, one, folded);
  if (fold == 0) return first;
  const int second = ScanWindow(block, from, first < 0 ? end : static_cast<uint32_t>(first), text,
                                static_cast<uint8_t>(one & ~fold), folded);
  return second >= 0 ? second : first;
}

}  // namespace plat
