// Which cells of a DOS/V text screen a change makes look different, for a
// program that draws cells itself and has them drawn again with RedrawVideo
// (platform.h, "Text video memory": zamuri's worms); the simulated DOS/V
// BIOS pairs the bytes as BeginsPair does. The console device
// (platform/console/device.cpp) needs none of it: it draws whole rows again.
//
// The BIOS draws a V-text buffer by walking its cells: a byte that begins a
// two-byte character (81h-9Fh, E0h-FCh) is drawn with the cell after it as
// one character, whatever that cell holds, and any other byte as a character
// of its own. A change of one character byte can so change the look of the
// cells around it: rewriting the first byte of a kanji leaves the kanji's
// right half on the screen until its second cell is drawn again, and a
// byte that becomes or stops being a first byte changes how the bytes after
// it pair up. The span below covers all of that: from the first cell of the
// character the changed cell was part of, on to the first cell where the
// characters as they were and as they are now begin alike again.
//
// Header-only and static, so that a resident part can use it (each of its
// sources gets its own copy, inside the resident part).
#pragma once

#include <stdint.h>

namespace plat {
namespace vtext {

// sjis::IsLead's bytes, 81h-9Fh and E0h-FCh, which XOR 20h makes the one
// range A1h-DCh. A test of its own, static, so that a copy the compiler keeps
// out of line is the resident part's own and never one shared outside it.
static inline bool BeginsPair(uint8_t b) { return static_cast<uint8_t>((b ^ 0x20) - 0xA1) < 0x3C; }

// The first cell of the character that cell `cell` is part of: the cell
// before it when an odd number of first bytes stands right before it (counted
// back to a byte that cannot begin a character, after which a character
// always begins). `byteAt(i)` reads the character byte of cell i.
template <typename ByteAt>
static inline uint16_t CharacterStart(const ByteAt& byteAt, uint16_t cell) {
  uint16_t i = cell;
  while (i > 0 && BeginsPair(byteAt(static_cast<uint16_t>(i - 1)))) --i;
  return static_cast<uint16_t>(cell - ((cell - i) & 1));
}

// The cells to draw again after cell `changed` of a screen of `cells` cells
// got a new character byte in place of `before`: *first and *count for
// RedrawVideo. `byteAt(i)` reads cell i as it is now.
template <typename ByteAt>
static inline void ChangedSpan(const ByteAt& byteAt, uint16_t cells, uint16_t changed,
                               uint8_t before, uint16_t* first, uint16_t* count) {
  const uint16_t start = CharacterStart(byteAt, changed);
  // Two walks from the same first cell, at[0] over the bytes as they were
  // and at[1] over the bytes as they are, the one behind stepping on, until
  // they stand on one cell past the change (or at the end of the screen).
  uint16_t at[2] = {start, start};
  while ((at[0] != at[1] || at[0] <= changed) && at[0] < cells && at[1] < cells) {
    const int walk = at[0] <= at[1] ? 0 : 1;
    const uint8_t b = walk == 0 && at[0] == changed ? before : byteAt(at[walk]);
    at[walk] = static_cast<uint16_t>(at[walk] + (BeginsPair(b) ? 2 : 1));
  }
  const uint16_t end = at[0] > at[1] ? at[0] : at[1];
  *first = start;
  *count = static_cast<uint16_t>((end < cells ? end : cells) - start);
}

}  // namespace vtext
}  // namespace plat
