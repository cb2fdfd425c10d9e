// The memory block calls of platform.h, once each and at their edges, with
// what they gave printed through plat::Print. The same tour runs on the DOS
// home (SMOKE.COM in DOSBox) and on the simulated machine (a unit test), and
// both must print farMemoryTourExpected: the homes behave alike.
//
// Freestanding: SMOKE.COM includes it.
#pragma once

#include <stdint.h>

#include "format.h"
#include "platform.h"

namespace test_common {

inline const char farMemoryTourExpected[] =
    "memory block: yes; 0 paragraphs: -8; 1000h paragraphs: -8\n"
    "put and get: [xxHelloxx]\n"
    "one spelling: 100 32794 -1, 700, empty -1\n"
    "either case: 100 300 500 32794 -1\n"
    "a first byte alike: 900 950 -1; one byte: 32799 0 32799\n"
    "filter bytes apart: 1004; a kanji: 1102 1100\n"
    "read into the block: 300 [FF 00 01 02], at the end: 0, bad handle: -6\n"
    "blocks until refused: refused -8; all given back: 0\n"
    "free: 0\n";

// FarFindText for a text of plain bytes; `fold` the bits that do not count
// of each (none when not given).
inline int Find(uint16_t block, uint32_t from, uint32_t end, const char* text,
                const char* fold = nullptr) {
  uint8_t bytes[plat::kFarTextLongest], bits[plat::kFarTextLongest];
  uint16_t length = 0;
  while (text[length] != 0) {
    bytes[length] = static_cast<uint8_t>(text[length]);
    bits[length] = fold == nullptr ? 0 : static_cast<uint8_t>(fold[length]);
    ++length;
  }
  plat::FarText prepared;
  plat::PrepareFarText(&prepared, bytes, bits, length);
  return plat::FarFindText(block, from, end, prepared);
}

inline void FarMemoryTour() {
  constexpr uint16_t kParagraphs = 0x802;  // 32800 bytes
  constexpr uint16_t kSize = kParagraphs * 16;
  const int allocated = plat::MemoryAllocate(kParagraphs);
  plat::Print("memory block: %s; 0 paragraphs: %d; 1000h paragraphs: %d\n",
              allocated > 0 ? "yes" : "NO", plat::MemoryAllocate(0), plat::MemoryAllocate(0x1000));
  if (allocated <= 0) return;
  const uint16_t b = static_cast<uint16_t>(allocated);

  plat::FarFill(b, 0, 'x', kSize);
  plat::FarPut(b, 100, "Hello", 5);
  char got[10] = {0};
  plat::FarGet(got, b, 98, 9);
  plat::Print("put and get: [%s]\n", got);

  // Texts to find: "Hello" at 100 and just before the block's last byte,
  // in other cases and spellings, "1B" and "1b", a "Z" in the last byte, a
  // text whose second filter byte stands before its rarest one ("aaQ", and
  // "xaQ" that is not it), a kanji whose second byte is an A.
  plat::FarPut(b, 300, "HELLO", 5);
  plat::FarPut(b, 500, "hElLo", 5);
  plat::FarPut(b, 700, "Hellp", 5);
  plat::FarPut(b, 900, "1B", 2);
  plat::FarPut(b, 950, "1b", 2);
  plat::FarPut(b, 1000, "xaQ aaQ", 7);
  plat::FarPut(b, 1100, "\x83\x61\x83\x41", 4);
  plat::FarPut(b, kSize - 6, "HelloZ", 6);
  const uint16_t lastStart = kSize - 5;  // the last offset "Hello" fits at
  const char* letters = "\x20\x20\x20\x20\x20";
  plat::Print("one spelling: %d %d %d, %d, empty %d\n", Find(b, 0, lastStart + 1, "Hello"),
              Find(b, 101, lastStart + 1, "Hello"), Find(b, 101, kSize - 6, "Hello"),
              Find(b, 0, lastStart + 1, "Hellp"), Find(b, 100, 100, "Hello"));
  plat::Print(
      "either case: %d %d %d %d %d\n", Find(b, 0, lastStart + 1, "HELLO", letters),
      Find(b, 101, lastStart + 1, "hello", letters), Find(b, 301, lastStart + 1, "HELLO", letters),
      Find(b, 501, lastStart + 1, "HeLLo", letters), Find(b, 501, kSize - 6, "HELLO", letters));
  plat::Print("a first byte alike: %d %d %d; one byte: %d %d %d\n",
              Find(b, 0, kSize - 1, "1B", "\0\x20"), Find(b, 901, kSize - 1, "1B", "\0\x20"),
              Find(b, 901, kSize - 1, "1B"), Find(b, 0, kSize, "Z"), Find(b, 0, kSize, "x"),
              Find(b, 0, kSize, "z", "\x20"));
  plat::Print("filter bytes apart: %d; a kanji: %d %d\n", Find(b, 0, kSize - 2, "aaQ"),
              Find(b, 0, kSize - 1, "\x83\x41"), Find(b, 0, kSize - 1, "\x83\x41", "\x20\x20"));

  uint8_t bytes[300];
  for (int i = 0; i < 300; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  const int w = plat::FileCreate("FARMEM.TMP");
  plat::FileWrite(w, bytes, sizeof bytes);
  plat::FileClose(w);
  const int h = plat::FileOpen("FARMEM.TMP", plat::kOpenRead);
  const int n = plat::FileReadFar(h, b, 10, 0x8000);
  uint8_t around[4];
  plat::FarGet(around, b, 10 + 254, 4);
  const int atEnd = plat::FileReadFar(h, b, 10, 0x8000);
  plat::FileClose(h);
  plat::FileDelete("FARMEM.TMP");
  plat::Print("read into the block: %d [%02X %02X %02X %02X], at the end: %d, bad handle: %d\n", n,
              around[0], around[1], around[2], around[3], atEnd, plat::FileReadFar(99, b, 0, 1));

  // Blocks of 64 KB until DOS has no more: the last answer, then all freed.
  int blocks[16];
  int count = 0, last = 0;
  while (count < 16 && (last = plat::MemoryAllocate(0xFFF)) > 0) blocks[count++] = last;
  int freed = 0;
  for (int i = 0; i < count; ++i) freed |= plat::MemoryFree(static_cast<uint16_t>(blocks[i]));
  plat::Print("blocks until refused: %s %d; all given back: %d\n",
              last < 0 ? "refused" : "NOT refused", last, freed);
  plat::Print("free: %d\n", plat::MemoryFree(b));
}

}  // namespace test_common
