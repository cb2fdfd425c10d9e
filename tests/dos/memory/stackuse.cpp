// STACKUSE.COM: how deep the program that ran before it used its stack.
//
//   STACKUSE SIZE     prints "stack SIZE used DEPTH" and ends with 0, or
//                     "no painted stack" and 1
//
// Every program of the DOS build paints its stack with kStackPaint at its
// start (start.S); a run leaves the paint untouched below the deepest
// point it reached. DOS does not clear memory a program gave back, so right
// after that program ended, in the same session, its painted stack is still
// there, above this small program's own memory: the first paragraph above
// it where the paint runs for 64 bytes is the bottom of that stack, and the
// stack's SIZE less the length of the run is the depth used.
#include "dos.h"
#include "format.h"
#include "platform.h"

extern "C" char __mem_paragraphs[];  // what this program's block holds (cmake/dos16.ld)

namespace {

constexpr uint16_t kRunToFind = 64;             // bytes of paint that mark a stack's bottom
constexpr uint32_t kSearchParagraphs = 0x8000;  // 512 KB above this program

bool PaintedFor(uint16_t segment, uint16_t bytes) {
  for (uint16_t at = 0; at < bytes; at = static_cast<uint16_t>(at + 2)) {
    if (dos::PeekWord(segment, at) != dos::kStackPaint) return false;
  }
  return true;
}

}  // namespace

int plat::ProgramMain(int argc, char** argv) {
  uint32_t size = 0;
  for (const char* p = argc > 1 ? argv[1] : ""; *p >= '0' && *p <= '9'; ++p)
    size = size * 10 + (*p - '0');
  if (size < kRunToFind || size > 0xF000) {
    plat::Print("usage: STACKUSE SIZE (the stack's size in bytes)\n");
    return 2;
  }
  const uint16_t self = dos::Segment();
  const uint16_t from = static_cast<uint16_t>(self + dos::Offset(__mem_paragraphs));
  for (uint32_t p = from; p < from + kSearchParagraphs && p < 0xA000; ++p) {
    const uint16_t segment = static_cast<uint16_t>(p);
    if (!PaintedFor(segment, kRunToFind)) continue;
    uint16_t run = kRunToFind;
    while (run < size && dos::PeekWord(segment, run) == dos::kStackPaint)
      run = static_cast<uint16_t>(run + 2);
    plat::Print("stack %lu used %lu\n", size, size - run);
    return 0;
  }
  plat::Print("no painted stack\n");
  return 1;
}
