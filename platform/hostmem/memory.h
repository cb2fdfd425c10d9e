// Memory blocks outside the program (DOS 48h, 49h) on the Linux and the
// simulated homes: host allocations behind block numbers. memory.cpp also
// holds the far-memory calls of platform.h over them (the same code on both
// homes), with every range checked: one outside its block is a program
// fault, and the process ends with a message on standard error.
//
// Each home defines plat::MemoryAllocate itself, by Allocate below: the sim
// with the memory its setup gives the machine, Linux without a limit.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace hostmem {

// A new block of `paragraphs` x 16 bytes, as DOS 48h gives one (its bytes
// are not cleared). `limitParagraphs` >= 0: the paragraphs all blocks may
// take together; -1: no limit. The block's number (1..FFFFh) or
// -kErrNoMemory (also for 0 paragraphs or more than FFFh).
int Allocate(uint16_t paragraphs, long limitParagraphs);

// The paragraphs all blocks take now.
long ParagraphsInUse();

}  // namespace hostmem
