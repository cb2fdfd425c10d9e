// Shift-JIS text as the AX reads it, for program code and the platform layer
// alike (the programs, the homes, the host file layer, the console's language
// and its mender, the test tools): a lead byte (81h-9Fh, E0h-FCh) begins a
// two-byte character, whose second byte is 40h-FCh but 7Fh.
//
// A few readers keep tests of their own that differ on purpose, each named
// for what it reads: tovani's dump takes FDh as a lead byte too
// (IsShiftJisPair), tovani's search text 80h-9Fh and E0h-FFh (IsSearchLead),
// and the V-text redraws keep a form of IsLead that a resident part can hold
// (vtext::BeginsPair).
#pragma once

#include <stdint.h>

namespace sjis {

constexpr bool IsLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool IsTrail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The bytes of a text before its zero byte.
inline int TextLength(const char* text) {
  int n = 0;
  while (text[n] != 0) ++n;
  return n;
}

}  // namespace sjis
