// Memory blocks outside the program (DOS 48h, 49h) on the Linux and the
// simulated homes: host allocations behind block numbers. memory.cpp also
// holds the far-memory calls of platform.h over them (the same code on both
// homes), with every range checked: one outside its block is a program
// fault, and the process ends with a message on standard error.
//
// Each home defines plat::MemoryAllocate itself, by Allocate below: the sim
// with the memory its setup gives the machine and DOS's largest block, Linux
// without a limit; and ReadFile, by its own file layer.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace hostmem {

// The largest block DOS gives a program that reaches it with 16-bit
// offsets, in paragraphs (64 KB less 16 bytes).
constexpr uint16_t kDosLargest = 0xFFF;

// A new block of `paragraphs` x 16 bytes, as DOS 48h gives one (its bytes
// are not cleared). `limitParagraphs` >= 0: the paragraphs all blocks may
// take together; -1: no limit. The block's number (1..FFFFh) or
// -kErrNoMemory (also for 0 paragraphs or more than `largest`).
int Allocate(uint16_t paragraphs, long limitParagraphs, uint16_t largest = kDosLargest);

// The paragraphs all blocks take now.
long ParagraphsInUse();

// The home's FileRead without its 16-bit count, for FileReadFar: up to
// `count` bytes of the open file into `to`. The count read or -error.
int ReadFile(int handle, void* to, uint32_t count);

// Which scan FarFindText uses, for tests that check each: the widest the
// processor has (the default), or 16 places a step (SSE2, which every
// x86-64 processor has). False when the processor lacks it.
enum class Scan : uint8_t { kWidest, k16 };
bool UseScan(Scan scan);

}  // namespace hostmem
