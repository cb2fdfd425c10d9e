// Shift-JIS (CP932) and UTF-8 on a host, through iconv: for the homes and
// tools that give the programs' Shift-JIS to Linux (names, terminals, test
// screens). CP932 keeps 5Ch as the backslash and 7Eh as the tilde, as the
// AX shows them (plain SHIFT_JIS would make them yen and overline).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace sjis {

// True when every byte is below 80h: the text is the same in Shift-JIS and
// UTF-8.
inline bool IsAscii(const std::string& s) {
  for (char c : s) {
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  }
  return true;
}

// The bytes of the UTF-8 sequence at p (`left` bytes there) as its lead byte
// announces it, as many of them as follow; 1 for a byte that starts none.
size_t Utf8Length(const char* p, size_t left);

// Shift-JIS to UTF-8 and back; characters without a form in the target (and
// malformed input) are dropped, and *lossless tells whether any were. Pure
// ASCII passes without a converter.
std::string ToUtf8(const std::string& sjis, bool* lossless);
std::string FromUtf8(const std::string& utf8, bool* lossless);

// The same where what was dropped does not matter.
std::string ToUtf8(const std::string& sjis);
std::string FromUtf8(const std::string& utf8);

}  // namespace sjis
