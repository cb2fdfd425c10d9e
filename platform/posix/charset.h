// Shift-JIS (CP932), the programs' charset, against the locale's charset (the
// terminal's, normally UTF-8).
//
// Conversions go through wchar_t with the C library's locale functions, so any
// locale works (UTF-8, EUC-JP, ...) and the terminal's idea of a character's
// width (wcwidth) is known. Call UseLocale() once after setlocale().
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include <string>

namespace posix {

// Selects the locale from the environment. A plain ASCII locale (C, POSIX)
// cannot show Japanese at all, so its character type is taken from C.UTF-8
// instead, as most terminals speak UTF-8 today.
void UseLocale();

// Shift-JIS output on its way to the terminal. Stateful: a lead byte that
// ends one Write waits for its second byte in the next.
//   - ASCII and control bytes pass unchanged, except 0Ch, which the AX console
//     driver takes as "one column right" and becomes CSI C;
//   - half-width katakana (A1h..DFh) take one column, two-byte characters two:
//     one that the terminal draws one column wide (Greek, box drawing, ...)
//     is followed by a space, so that the cursor ends where it would on the AX;
//   - a two-byte character without a form in the locale shows as the geta
//     mark (two columns, "??" in a locale without it); a stray byte as "?".
class SjisToTerminal {
 public:
  // Appends the terminal's bytes for `count` Shift-JIS bytes to `out`.
  void Convert(const char* bytes, size_t count, std::string* out);

 private:
  uint8_t lead_ = 0;  // a lead byte waiting for its second byte, or 0
  void TwoByte(uint8_t lead, uint8_t trail, std::string* out);
};

// The Shift-JIS form of one character, appended to `out`; false (and nothing
// appended) when it has none.
bool AppendSjis(wchar_t wc, std::string* out);

// A whole text in the locale's charset (environment values, host paths) as
// Shift-JIS; characters without a form are dropped.
std::string LocaleToSjis(const std::string& text);

// Shift-JIS text (command tails) in the locale's charset; characters without
// a form there are dropped.
std::string SjisToLocale(const std::string& sjis);

// Shift-JIS byte classes.
inline bool IsSjisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool IsSjisTrail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

}  // namespace posix
