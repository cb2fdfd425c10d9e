// The search core's choice of filter, the same on every home: of a text to
// look for, the bytes that ordinary files hold least often. A scan then
// looks for those at their distances first (the DOS home for the rarest
// with REPNE SCASB, then the second beside it; the Linux homes for four at
// once, 16 or 32 places a step) and compares the whole text only where they
// stand. The fewer places pass that filter, the fewer whole comparisons.
#include "platform.h"

namespace plat {
namespace {

// How often each byte value stands in ordinary files: text, source code,
// programs and Japanese text in Shift-JIS, a quarter each. 8 x log2 of the
// byte's share in 2^24 bytes, so eight steps are a doubling (made by
// scripts/byte-frequencies.py, which says from what).
constexpr uint8_t kByteFrequency[256] = {
    165, 127, 118, 113, 116, 115, 104, 108, 124, 127, 148, 103, 102, 143, 117, 127,  // 0x
    116, 106, 110, 93,  100, 102, 96,  95,  112, 91,  91,  91,  96,  93,  91,  113,  // 1x
    166, 100, 120, 115, 127, 125, 109, 114, 129, 128, 129, 108, 130, 134, 134, 130,  // 2x
    127, 127, 123, 113, 112, 113, 110, 104, 116, 115, 127, 122, 118, 123, 117, 96,   // 3x
    120, 136, 128, 131, 129, 132, 123, 127, 139, 134, 107, 111, 134, 124, 129, 127,  // 4x
    128, 100, 131, 129, 133, 121, 119, 118, 126, 115, 107, 128, 124, 112, 112, 144,  // 5x
    112, 148, 134, 142, 142, 155, 140, 137, 140, 150, 109, 122, 142, 137, 148, 149,  // 6x
    141, 110, 148, 148, 153, 140, 130, 127, 126, 132, 112, 113, 111, 114, 104, 94,   // 7x
    114, 132, 152, 151, 116, 119, 106, 111, 113, 134, 119, 131, 121, 130, 122, 119,  // 8x
    121, 117, 117, 125, 116, 119, 114, 118, 101, 87,  98,  86,  98,  96,  101, 94,   // 9x
    108, 90,  116, 89,  103, 84,  103, 90,  97,  108, 115, 109, 100, 102, 104, 102,  // Ax
    97,  104, 87,  113, 92,  120, 110, 123, 104, 114, 104, 100, 106, 114, 109, 102,  // Bx
    120, 109, 108, 112, 117, 121, 113, 114, 115, 118, 100, 91,  124, 118, 99,  99,   // Cx
    104, 96,  102, 94,  101, 90,  99,  94,  104, 93,  100, 101, 122, 108, 97,  107,  // Dx
    109, 95,  102, 98,  96,  97,  108, 105, 128, 122, 117, 106, 105, 105, 100, 102,  // Ex
    123, 116, 96,  102, 95,  96,  104, 99,  112, 95,  102, 102, 106, 100, 110, 139,  // Fx
};

// How often a byte of the text is met: for one with a bit that does not
// count, the shares of both its spellings added on the table's scale (the
// larger, and up to one doubling more when the two are alike).
uint8_t Frequency(uint8_t byte, uint8_t fold) {
  const uint8_t a = kByteFrequency[byte | fold];
  if (fold == 0) return a;
  const uint8_t b = kByteFrequency[byte & ~fold & 0xFF];
  const uint8_t high = a > b ? a : b;
  const uint8_t apart = static_cast<uint8_t>(a > b ? a - b : b - a);
  const int sum = high + (apart < 32 ? 8 >> (apart / 8) : 0);
  return static_cast<uint8_t>(sum > 255 ? 255 : sum);
}

}  // namespace

void PrepareFarText(FarText* out, const uint8_t* text, const uint8_t* fold, uint16_t length) {
  out->length = length;
  uint8_t often[kFarTextLongest];
  for (uint16_t k = 0; k < length; ++k) {
    out->fold[k] = fold[k];
    out->bytes[k] = static_cast<uint8_t>(text[k] | fold[k]);
    often[k] = Frequency(text[k], fold[k]);
  }
  // The filter's bytes one by one: the rarest at an offset not taken yet;
  // of equals the one farthest from those taken, whose bytes depend least
  // on them, and of those the later one (a text near a frequent word shares
  // its beginning more often than its end: window and windows, 日本語 and
  // 日本人). A text with fewer bytes repeats its last pick.
  uint16_t taken[4];
  for (int n = 0; n < 4; ++n) {
    int best = -1, bestDistance = -1;
    for (uint16_t k = 0; k < length; ++k) {
      int distance = kFarTextLongest;
      for (int i = 0; i < n; ++i) {
        const int d = k > taken[i] ? k - taken[i] : taken[i] - k;
        if (d < distance) distance = d;
      }
      if (distance == 0) continue;
      if (best < 0 || often[k] < often[best] ||
          (often[k] == often[best] && distance >= bestDistance)) {
        best = k;
        bestDistance = distance;
      }
    }
    taken[n] = best < 0 ? taken[n - 1] : static_cast<uint16_t>(best);
  }
  out->rare = taken[0];
  out->second = taken[1];
  out->third = taken[2];
  out->fourth = taken[3];
}

}  // namespace plat
