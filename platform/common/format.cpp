/*
 * Turns a printf-style format and its arguments into bytes for a sink callback, so that one
 * formatter serves both a bounded buffer and the console. FormatTo walks the format once, sending
 * literal stretches unchanged and each converted item as a field padded to its width. Format
 * stores the bytes in the caller's buffer and drops what does not fit. Print gathers them in a
 * small block that is written out when full and once more at the end. One field may reach the sink
 * in several calls, so a sink keeps its position behind the context pointer.
 */
#include "format.h"

#include "platform.h"

namespace plat {
namespace {

struct Spec {
  bool leftAlign = false;
  bool zeroPad = false;
  int width = 0;
};

// Works in chunks of up to 16 bytes: a count of 20 makes calls of 16 and 4, and zero makes none.
void Pad(FormatSink sink, void* context, char fill, int count) {
  char run[16];
  for (int i = 0; i < 16; ++i) run[i] = fill;
  while (count > 0) {
    const int n = count > 16 ? 16 : count;
    sink(context, run, static_cast<uint16_t>(n));
    count -= n;
  }
}

// Hands `count` bytes to the sink, in pieces that fit its 16-bit count:
// a text of any length arrives whole.
void Emit(FormatSink sink, void* context, const char* bytes, size_t count) {
  constexpr size_t kPiece = UINT16_MAX;
  while (count > 0) {
    const size_t n = count > kPiece ? kPiece : count;
    sink(context, bytes, static_cast<uint16_t>(n));
    bytes += n;
    count -= n;
  }
}

size_t Length(const char* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Writes `text` of `length` bytes in a field of the requested width. Zero
// padding goes after a leading minus sign, as printf does.
void EmitField(FormatSink sink, void* context, const Spec& spec, const char* text, size_t length,
               bool numeric) {
  const size_t width = static_cast<size_t>(spec.width);
  const int fill = width > length ? static_cast<int>(width - length) : 0;
  // Left alignment wins over the 0 flag, since zeros after a number would change its value.
  if (spec.leftAlign) {
    Emit(sink, context, text, length);
    Pad(sink, context, ' ', fill);
    return;
  }
  if (spec.zeroPad && numeric) {
    // With width 6, -42 has length 3 and fill 3: the sign, then 000, then 42, giving -00042.
    if (length > 0 && text[0] == '-') {
      sink(context, text, 1);
      ++text;
      --length;
    }
    Pad(sink, context, '0', fill);
  } else {
    Pad(sink, context, ' ', fill);
  }
  Emit(sink, context, text, length);
}

// Digits of `value` in `base`, written backwards into the end of `buffer`;
// returns the first digit's position.
char* Digits(uint32_t value, unsigned base, bool upper, char* bufferEnd) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char* p = bufferEnd;
  // The body runs before the test, so that 0 still yields one digit.
  do {
    *--p = digits[value % base];
    value /= base;
  } while (value != 0);
  return p;
}

}  // namespace

void FormatTo(FormatSink sink, void* context, const char* format, va_list args) {
  const char* run = format;
  while (*format != 0) {
    if (*format != '%') {
      ++format;
      continue;
    }
    Emit(sink, context, run, static_cast<size_t>(format - run));
    ++format;
    Spec spec;
    // Flags come before the width: the 0 in %05d is a flag, while the 0 in %10d follows a 1 and
    // belongs to the width.
    for (;; ++format) {
      if (*format == '-') {
        spec.leftAlign = true;
      } else if (*format == '0') {
        spec.zeroPad = true;
      } else {
        break;
      }
    }
    while (*format >= '0' && *format <= '9') spec.width = spec.width * 10 + (*format++ - '0');
    bool isLong = false;
    if (*format == 'l') {
      isLong = true;
      ++format;
    }
    // The longest result, -2147483648, takes 11 bytes; no terminator is stored, as the length
    // comes from the pointers.
    char number[12];
    char* const numberEnd = number + sizeof number;
    switch (*format) {
      case 's': {
        const char* s = va_arg(args, const char*);
        if (s == nullptr) s = "";
        EmitField(sink, context, spec, s, Length(s), false);
        break;
      }
      case 'c': {
        const char c = static_cast<char>(va_arg(args, int));
        EmitField(sink, context, spec, &c, 1, false);
        break;
      }
      case 'd': {
        const int32_t v = isLong ? static_cast<int32_t>(va_arg(args, long)) : va_arg(args, int);
        // Negated as unsigned, because the lowest int32_t has no positive counterpart.
        const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        char* p = Digits(magnitude, 10, false, numberEnd);
        if (v < 0) *--p = '-';
        EmitField(sink, context, spec, p, static_cast<size_t>(numberEnd - p), true);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        const uint32_t v = isLong ? static_cast<uint32_t>(va_arg(args, unsigned long))
                                  : va_arg(args, unsigned int);
        const unsigned base = *format == 'u' ? 10 : 16;
        char* p = Digits(v, base, *format == 'X', numberEnd);
        EmitField(sink, context, spec, p, static_cast<size_t>(numberEnd - p), true);
        break;
      }
      case '%':
        sink(context, "%", 1);
        break;
      // The format ended inside a conversion: returning here keeps the step below from passing the
      // terminator.
      case 0:
        return;
      default:  // unknown conversion: shown as written
        sink(context, format - 1, 2);
        break;
    }
    ++format;
    run = format;
  }
  Emit(sink, context, run, static_cast<size_t>(format - run));
}

namespace {

struct BufferSink {
  char* out;
  uint16_t cap;
  uint16_t length;
};

void ToBuffer(void* context, const char* bytes, uint16_t count) {
  BufferSink* b = static_cast<BufferSink*>(context);
  // One byte stays free for the terminator, so a cap of 4 keeps 3 bytes and Format returns 3
  // however long the full text was.
  for (uint16_t i = 0; i < count && b->length + 1 < b->cap; ++i) b->out[b->length++] = bytes[i];
}

// Collects stream output and hands it to the console in a few large writes;
// LF becomes CR LF on the way.
struct StreamSink {
  char pending[80];
  uint16_t length = 0;

  void Flush() {
    if (length > 0) ConsoleWrite(pending, length);
    length = 0;
  }
  void Put(char c) {
    if (length == sizeof pending) Flush();
    pending[length++] = c;
  }
};

void ToStream(void* context, const char* bytes, uint16_t count) {
  StreamSink* s = static_cast<StreamSink*>(context);
  for (uint16_t i = 0; i < count; ++i) {
    if (bytes[i] == '\n') s->Put('\r');
    s->Put(bytes[i]);
  }
}

}  // namespace

int Format(char* out, uint16_t cap, const char* format, ...) {
  if (cap == 0) return 0;
  BufferSink b{out, cap, 0};
  va_list args;
  va_start(args, format);
  FormatTo(ToBuffer, &b, format, args);
  va_end(args);
  out[b.length] = 0;
  return b.length;
}

void Print(const char* format, ...) {
  StreamSink s;
  va_list args;
  va_start(args, format);
  FormatTo(ToStream, &s, format, args);
  va_end(args);
  // Put flushes only when a byte finds the block full, so the tail is still pending here.
  s.Flush();
}

void PutLine(const char* text) { Print("%s\n", text); }

}  // namespace plat
