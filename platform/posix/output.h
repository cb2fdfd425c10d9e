// What the posix home sends to standard output, gathered and written in
// one go.
//
// The programs write a screen a byte or a few at a time (tovani's block is
// some 2,700 calls); each was one write(2), and a terminal emulator that
// gets a screen in thousands of pieces draws it that often. Instead the
// terminal's bytes are gathered here and written when the program has to
// show what it wrote: before it waits for a key or asks whether one waits,
// before a child program takes the terminal, before the terminal leaves raw
// mode (a stop, the end), and on every way out. Nothing else decides when
// the user sees output, so the screen is complete whenever the program
// waits or leaves.
#pragma once

#include <stddef.h>

namespace posix {

// Adds terminal bytes after those gathered so far. When they would not fit,
// what is gathered is written first (a block larger than the store is then
// written at once).
void OutputAppend(const char* bytes, size_t count);

// Writes what is gathered (nothing when nothing is), through interrupted
// and short writes. Bytes that standard output refuses (a terminal that
// went away) are dropped.
void OutputFlush();

// OutputFlush for a signal handler (async-signal-safe): what is gathered is
// written unless the handler interrupted the program while it was adding to
// the store or writing it; then it stays, and the program writes it when
// it goes on.
void OutputFlushFromSignal();

}  // namespace posix
