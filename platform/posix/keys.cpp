#include "keys.h"

#include <string>

#include "charset.h"
#include "platform.h"

namespace posix {

namespace {

// A key without a character: its PC scan codes alone and with Shift, Ctrl
// and Alt.
struct ExtendedKey {
  uint8_t plain, shift, ctrl, alt;
};

constexpr ExtendedKey kUp{0x48, 0x48, 0x8D, 0x98}, kDown{0x50, 0x50, 0x91, 0xA0},
    kLeft{0x4B, 0x4B, 0x73, 0x9B}, kRight{0x4D, 0x4D, 0x74, 0x9D}, kHome{0x47, 0x47, 0x77, 0x97},
    kEnd{0x4F, 0x4F, 0x75, 0x9F}, kPgUp{0x49, 0x49, 0x84, 0x99}, kPgDn{0x51, 0x51, 0x76, 0xA1},
    kIns{0x52, 0x52, 0x92, 0xA2}, kDel{0x53, 0x53, 0x93, 0xA3}, kF11{0x85, 0x87, 0x89, 0x8B},
    kF12{0x86, 0x88, 0x8A, 0x8C};

constexpr ExtendedKey FunctionKey(int n) {  // F1..F10
  return ExtendedKey{static_cast<uint8_t>(0x3B + n - 1), static_cast<uint8_t>(0x54 + n - 1),
                     static_cast<uint8_t>(0x5E + n - 1), static_cast<uint8_t>(0x68 + n - 1)};
}

constexpr ExtendedKey kFunction[10] = {
    FunctionKey(1), FunctionKey(2), FunctionKey(3), FunctionKey(4), FunctionKey(5),
    FunctionKey(6), FunctionKey(7), FunctionKey(8), FunctionKey(9), FunctionKey(10)};

// Keys named by the final letter of CSI or SS3 (xterm, VT100): A..D, H, F
// and P..S (F1..F4). nullptr for any other letter.
const ExtendedKey* KeyOfLetter(char final) {
  switch (final) {
    case 'A': return &kUp;
    case 'B': return &kDown;
    case 'C': return &kRight;
    case 'D': return &kLeft;
    case 'H': return &kHome;
    case 'F': return &kEnd;
    case 'P': return &kFunction[0];
    case 'Q': return &kFunction[1];
    case 'R': return &kFunction[2];
    case 'S': return &kFunction[3];
    default: return nullptr;
  }
}

// Keys named by the number of a CSI sequence ending in '~' (VT220, xterm,
// rxvt, Linux console), indexed by that number (five to a row: 0-4, 5-9,
// ...); nullptr where no PC key is.
constexpr const ExtendedKey* kKeyOfNumber[25] = {
    nullptr,       &kHome,        &kIns,         &kDel,         &kEnd,
    &kPgUp,        &kPgDn,        &kHome,        &kEnd,         nullptr,
    nullptr,       &kFunction[0], &kFunction[1], &kFunction[2], &kFunction[3],
    &kFunction[4], nullptr,       &kFunction[5], &kFunction[6], &kFunction[7],
    &kFunction[8], &kFunction[9], nullptr,       &kF11,         &kF12};

const ExtendedKey* KeyOfNumber(int n) {
  return n >= 0 && n < static_cast<int>(sizeof kKeyOfNumber / sizeof kKeyOfNumber[0])
             ? kKeyOfNumber[n]
             : nullptr;
}

// The scan code for the xterm modifier parameter (1 + Shift 1, Alt 2, Ctrl 4).
uint8_t WithModifier(const ExtendedKey& key, int modifier) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  if (bits & 4) return key.ctrl;
  if (bits & 2) return key.alt;
  if (bits & 1) return key.shift;
  return key.plain;
}

// Splits "n;m" into its two numbers (missing ones are 0).
void ParseParams(const char* params, int length, int* first, int* second) {
  *first = *second = 0;
  int* target = first;
  for (int i = 0; i < length; ++i) {
    const char c = params[i];
    if (c >= '0' && c <= '9') {
      if (*target < 1000) *target = *target * 10 + (c - '0');
    } else if (c == ';') {
      if (target == second) return;
      target = second;
    } else {
      *first = *second = -1;  // private parameters ('?', '<', ...): a report, not a key
      return;
    }
  }
}

}  // namespace

void KeyDecoder::Push(uint8_t b) {
  if (queueLength_ == static_cast<int>(sizeof queue_)) return;
  queue_[(queueHead_ + queueLength_) % sizeof queue_] = b;
  ++queueLength_;
}

int KeyDecoder::Read(int waitMs) {
  if (pushedBack_ >= 0) {
    const int b = pushedBack_;
    pushedBack_ = -3;
    return b;
  }
  return source_->Next(waitMs);
}

int KeyDecoder::Next() {
  while (queueLength_ == 0) {
    if (ended_) return -1;
    const int b = Read(-1);
    if (b == ByteSource::kEnd) {
      ended_ = true;
      return -1;
    }
    if (b >= 0) Decode(b);
  }
  const uint8_t b = queue_[queueHead_];
  queueHead_ = (queueHead_ + 1) % sizeof queue_;
  --queueLength_;
  return b;
}

bool KeyDecoder::Waiting() {
  while (queueLength_ == 0) {
    if (ended_) return true;
    const int b = Read(0);
    if (b == ByteSource::kTimedOut) return false;
    if (b == ByteSource::kEnd) {
      ended_ = true;
      return true;
    }
    Decode(b);
  }
  return true;
}

void KeyDecoder::Decode(int b) {
  const bool afterCr = afterCr_;
  afterCr_ = b == '\r';
  if (b == '\n' && passThroughExtended_) {
    if (!afterCr) Push('\r');  // a line of a text file ends with LF or CR LF
    return;
  }
  if (b == 0x00) {
    if (!passThroughExtended_) {
      PushExtended(0x03);  // Ctrl-@
      return;
    }
    Push(0);
    const int scan = Read(-1);
    if (scan >= 0) Push(static_cast<uint8_t>(scan));
    if (scan == ByteSource::kEnd) ended_ = true;
  } else if (b == 0x1B) {
    DecodeEscape();
  } else if (b == 0x7F) {
    Push(0x08);
  } else if (b < 0x80) {
    Push(static_cast<uint8_t>(b));
  } else {
    DecodeMultibyte(static_cast<uint8_t>(b));
  }
}

void KeyDecoder::DecodeEscape() {
  const int c = Read(kEscapeWaitMs);
  if (c == '[') {
    DecodeCsi();
    return;
  }
  if (c == 'O') {
    DecodeSs3();
    return;
  }
  Push(0x1B);
  if (c >= 0) pushedBack_ = c;  // not a sequence: Esc, then whatever follows
  if (c == ByteSource::kEnd) ended_ = true;
}

void KeyDecoder::DecodeCsi() {
  char params[32];
  int length = 0;
  bool overlong = false;
  for (;;) {
    const int c = Read(kEscapeWaitMs);
    if (c == '[' && length == 0) {
      // Linux console: ESC [ [ A..E are F1..F5.
      const int letter = Read(kEscapeWaitMs);
      if (letter >= 'A' && letter <= 'E')
        PushExtended(FunctionKey(letter - 'A' + 1).plain);
      else if (letter >= 0 && !(letter >= 0x40 && letter <= 0x7E))
        pushedBack_ = letter;
      if (letter == ByteSource::kEnd) ended_ = true;
      return;
    }
    if (c >= 0x20 && c <= 0x3F) {  // parameter and intermediate bytes
      if (length < static_cast<int>(sizeof params))
        params[length++] = static_cast<char>(c);
      else
        overlong = true;
      continue;
    }
    if (c >= 0x40 && c <= 0x7E) {
      if (!overlong) PushKeyFromCsi(params, length, static_cast<char>(c));
      return;
    }
    // Cut off (no more bytes, or a byte no sequence holds): what came was
    // typed, not sent by a key.
    Push(0x1B);
    Push('[');
    for (int i = 0; i < length; ++i) Push(static_cast<uint8_t>(params[i]));
    if (c >= 0) pushedBack_ = c;
    if (c == ByteSource::kEnd) ended_ = true;
    return;
  }
}

void KeyDecoder::DecodeSs3() {
  const int c = Read(kEscapeWaitMs);
  if (c < 0 || !(c >= 0x40 && c <= 0x7E)) {
    Push(0x1B);
    Push('O');
    if (c >= 0) pushedBack_ = c;
    if (c == ByteSource::kEnd) ended_ = true;
    return;
  }
  if (const ExtendedKey* key = KeyOfLetter(static_cast<char>(c))) {
    PushExtended(key->plain);
  } else if (c >= 'a' && c <= 'd') {  // rxvt: Ctrl with an arrow
    static constexpr const ExtendedKey* kArrows[4] = {&kUp, &kDown, &kRight, &kLeft};
    PushExtended(kArrows[c - 'a']->ctrl);
  }
}

void KeyDecoder::PushKeyFromCsi(const char* params, int length, char final) {
  int first = 0, second = 0;
  ParseParams(params, length, &first, &second);
  if (first < 0) return;
  const ExtendedKey* key = nullptr;
  int modifier = second;
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    key = KeyOfNumber(first);
    if (final == '$') modifier = 2;  // rxvt: Shift
    if (final == '^') modifier = 5;  // rxvt: Ctrl
    if (final == '@') modifier = 6;  // rxvt: Ctrl and Shift
  } else if (final == 'Z') {
    PushExtended(0x0F);  // Shift-Tab
    return;
  } else if (final >= 'a' && final <= 'd') {  // rxvt: Shift with an arrow
    static constexpr const ExtendedKey* kArrows[4] = {&kUp, &kDown, &kRight, &kLeft};
    key = kArrows[final - 'a'];
    modifier = 2;
  } else {
    key = KeyOfLetter(final);
    // xterm sends "1;m" with a modifier, older forms "m" alone for F1..F4.
    if (second == 0 && first > 1 && final >= 'P' && final <= 'S') modifier = first;
  }
  if (key) PushExtended(WithModifier(*key, modifier));
}

void KeyDecoder::DecodeMultibyte(uint8_t first) {
  mbState_ = mbstate_t{};
  char byte = static_cast<char>(first);
  bool isFirst = true;
  for (;;) {
    wchar_t wc = 0;
    const size_t n = LocaleToWide(&wc, &byte, 1, &mbState_);
    if (n == static_cast<size_t>(-2)) {  // more bytes to come
      const int c = Read(kEscapeWaitMs);
      if (c < 0) {
        if (c == ByteSource::kEnd) ended_ = true;
        PushExtended(plat::kScanKeyWithoutForm);  // a character cut off
        return;
      }
      byte = static_cast<char>(c);
      isFirst = false;
      continue;
    }
    if (n == static_cast<size_t>(-1)) {
      // Not a character of the locale. A byte that broke a sequence may start
      // the next key.
      if (!isFirst) pushedBack_ = static_cast<uint8_t>(byte);
      PushExtended(plat::kScanKeyWithoutForm);
      return;
    }
    std::string sjis;
    if (AppendSjis(wc, &sjis)) {
      for (char s : sjis) Push(static_cast<uint8_t>(s));
    } else {
      PushExtended(plat::kScanKeyWithoutForm);  // a letter Shift-JIS has not got
    }
    return;
  }
}

}  // namespace posix
