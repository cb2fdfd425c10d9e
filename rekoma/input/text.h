// Small text helpers over zero-ended Shift-JIS byte strings.
#pragma once

#include <stdint.h>

#include "sjis.h"

namespace rekoma {

// The first byte of a two-byte character (the next byte belongs to it
// whatever its value), a byte that can be its second, the length of a text.
using sjis::IsLead;
using sjis::IsTrail;
using sjis::TextLength;

// A byte that the console would act on instead of showing: 01h-1Fh, 7Fh.
inline bool IsControlByte(uint8_t b) { return (b >= 0x01 && b <= 0x1F) || b == 0x7F; }

// Bytes of the character at text[i] as the line editor steps over it: 2
// for a first byte with a byte after it (whatever that byte is), else 1.
inline int CharBytes(const char* text, int i) {
  return IsLead(static_cast<uint8_t>(text[i])) && text[i + 1] != 0 ? 2 : 1;
}

// Copies at most cap - 1 bytes of `from` and a zero byte; never splits a
// two-byte character at the cut. Returns the length copied.
int CopyText(char* to, int cap, const char* from);

// A byte for comparisons without case: a..z count as A..Z, every other
// byte as itself.
inline uint8_t FoldCase(char c) {
  const uint8_t b = static_cast<uint8_t>(c);
  return (b >= 'a' && b <= 'z') ? static_cast<uint8_t>(b - 0x20) : b;
}

// Byte-wise equality where a..z count as A..Z and every other byte as
// itself (character boundaries are not looked at).
bool EqualIgnoringCase(const char* a, const char* b);

// Equality of the first n bytes, exact.
bool StartsWith(const char* text, const char* prefix, int n);

// Text without its leading spaces (20h): a pointer into `text`.
inline const char* SkipSpaces(const char* text) {
  while (*text == ' ') ++text;
  return text;
}

}  // namespace rekoma
