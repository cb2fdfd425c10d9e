// The one formatter of both builds: the printf subset the programs use
// (%s %c %d %u %ld %lu %x %X %lX and %%, flags '-' and '0', field widths),
// and the console output stream built on it.
#pragma once

#include <stdarg.h>
#include <stdint.h>

namespace plat {

// Receives formatted bytes in order.
using FormatSink = void (*)(void* context, const char* bytes, uint16_t count);

void FormatTo(FormatSink sink, void* context, const char* format, va_list args);

// Formats into `out` (cap bytes including the zero byte; the text is cut to
// fit) and returns the length of the text written.
int Format(char* out, uint16_t cap, const char* format, ...);

// The standard output stream: formatted output to handle 1 with every LF sent
// as CR LF. Everything is written before the call returns, so stream output
// and direct writes reach the console in the order they were made.
void Print(const char* format, ...);

// Line output: the text, then a line end (CR LF).
void PutLine(const char* text);

}  // namespace plat
