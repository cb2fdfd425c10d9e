// Internals of the DOS home: INT 21h calls, far memory, this program's segment.
//
// The program runs in the tiny model: CS = DS = ES = SS, and a near pointer is
// an offset in that segment. GCC's -m16 code keeps 32-bit pointers whose upper
// half is zero, so a pointer's low 16 bits are the offset DOS wants.
#pragma once

#include <stdint.h>

namespace dos {

// Registers of an INT 21h call that takes and returns only AX..DX.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

// INT 21h with AX, BX, CX, DX from `r` (and DS = ES = this program's segment);
// the registers come back in `r`. Returns the carry flag.
inline bool Int21(Regs& r) {
  bool carry;
  asm volatile("int $0x21"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(carry)
               :
               : "memory");
  return carry;
}

// The usual result convention: AX on success, the negated error code in AX
// when DOS set the carry flag.
inline int Result(const Regs& r, bool carry) { return carry ? -static_cast<int>(r.ax) : r.ax; }

inline uint16_t Offset(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// The program's segment, which is also its PSP's.
inline uint16_t Segment() {
  uint16_t s;
  asm("movw %%cs, %0" : "=r"(s));
  return s;
}

// Far memory through FS: the environment block, the PSP fields, the vector
// table, video memory. GCC never uses FS itself, so nothing needs restoring.
inline uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  uint8_t v;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0"
               : "=q"(v)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return v;
}

inline uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  uint16_t v;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0"
               : "=r"(v)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return v;
}

// INT 21h 35h: the vector `number` as offset and segment. 35h returns it in
// ES:BX; ES is this program's segment again before the C++ code goes on.
inline void GetVector(uint8_t number, uint16_t* offset, uint16_t* segment) {
  uint16_t bx = 0, es = 0;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %1\n\t"
      "popw %%es"
      : "=b"(bx), "=r"(es)
      : "a"(static_cast<uint16_t>(0x3500 | number))
      : "memory");
  *offset = bx;
  *segment = es;
}

inline void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%k1)"
               :
               : "r"(segment), "r"(static_cast<uint32_t>(offset)), "q"(value)
               : "memory");
}

inline void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%k1)"
               :
               : "r"(segment), "r"(static_cast<uint32_t>(offset)), "r"(value)
               : "memory");
}

// INT 10h FEh, the text screen's buffer: ES:DI preset to `segment`:`offset`,
// where the cells lie on a PC. A DOS/V BIOS answers with the address of its
// V-text buffer; any other leaves ES:DI as it was. ES is this program's
// segment again afterwards; some BIOSes change BP.
inline void AskTextBuffer(uint16_t* segment, uint16_t* offset) {
  uint16_t ax = 0xFE00, es = *segment;
  uint32_t di = *offset;
  asm volatile(
      "pushw %%es\n\t"
      "pushl %%ebp\n\t"
      "movw %w1, %%es\n\t"
      "int $0x10\n\t"
      "popl %%ebp\n\t"
      "movw %%es, %w1\n\t"
      "popw %%es"
      : "+a"(ax), "+r"(es), "+D"(di)
      :
      : "memory", "cc");
  *segment = es;
  *offset = static_cast<uint16_t>(di);
}

// INT 10h FFh (DOS/V): the BIOS draws `count` cells of its V-text buffer
// again, from the one at `segment`:`offset`.
inline void RedrawTextBuffer(uint16_t segment, uint16_t offset, uint16_t count) {
  uint16_t ax = 0xFF00, cx = count;
  uint32_t di = offset;
  asm volatile(
      "pushw %%es\n\t"
      "pushl %%ebp\n\t"
      "movw %w3, %%es\n\t"
      "int $0x10\n\t"
      "popl %%ebp\n\t"
      "popw %%es"
      : "+a"(ax), "+c"(cx), "+D"(di)
      : "r"(segment)
      : "memory", "cc");
}

// Undoes what InstallBreakAsKey changed (the INT 1Bh vector, DOS's break
// flag, the console's raw mode); called on the way out. Nothing when it was
// not installed.
void RestoreBreak();

// Sends what the console's mender still holds (the bytes of an incomplete
// escape sequence) as they are: before a child program writes to the
// console, and on the way out.
void FlushConsole();

// Closes the printer's file, if printed bytes went to one (on the way out,
// so that its last bytes are written before the program ends).
void ClosePrinter();

// The room in the stub (start.S) for a full path: the program's own, the
// swap file's (swap.cpp), the child's program name while the data is out.
// DOS's own paths are shorter.
constexpr uint16_t kPathBytes = 80;

// The word start.S paints the stack with before the program runs: what is
// left of it at the stack's bottom after a run shows the deepest use.
constexpr uint16_t kStackPaint = 0x5AA5;

// PSP fields used by the home.
constexpr uint16_t kPspEnvironment = 0x2C;  // segment of the environment block
constexpr uint16_t kPspTail = 0x80;         // length byte, text, CR

}  // namespace dos

// Defined in start.S.
extern "C" {
void ax_break_continue();
void ax_break_key();
// DOS 4Bh: `tail` is the command tail as DOS keeps it (length byte, text,
// CR); 0 or the negated DOS error code.
int AxDosExec(const char* program, const char* tail);
}
