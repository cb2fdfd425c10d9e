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

#include "sjis.h"

namespace posix {

// Selects the locale from the environment. A plain ASCII locale (C, POSIX)
// cannot show Japanese at all, so its character type is taken from C.UTF-8
// instead, as most terminals speak UTF-8 today. A locale that is not
// installed is taken by its name: EUC-JP (ja_JP.eucJP, .EUC-JP, .ujis) or
// Shift-JIS (.SJIS, .Shift_JIS, .CP932), in any case and with or without
// dashes, through iconv, with C.UTF-8's character widths; any other as
// UTF-8.
void UseLocale();

// mbrtowc in the terminal's charset: one character from `count` bytes,
// with the bytes of one begun by an earlier call in `state`. The bytes
// used, 0 for a zero character, -2 (as size_t) while it is incomplete, -1
// for bytes that are no character.
size_t LocaleToWide(wchar_t* wc, const char* bytes, size_t count, mbstate_t* state);

// What one character of the AX screen looks like on the terminal, in the
// locale's charset, appended to `out`. The terminal's cursor moves as the AX
// cursor does:
//   - AppendOneCell: one column. ASCII as it is, half-width katakana
//     (A1h..DFh) in the locale's charset, a control byte as its Unicode
//     control picture (U+2400 on, U+2421 for 7Fh), any other byte (a lead
//     byte on its own, 80h, A0h, FDh..FFh) as "?"; "?" too where the locale
//     has no form.
//   - AppendTwoByte: two columns. One that the terminal draws one column wide
//     (Greek, box drawing, ...) is followed by a space; one without a form
//     in the locale shows as the geta mark ("??" in a locale without it).
void AppendOneCell(uint8_t b, std::string* out);
void AppendTwoByte(uint8_t lead, uint8_t trail, std::string* out);

// A character beyond Shift-JIS (a Unicode code) in `cells` columns: in the
// locale's charset, or "?" in each column where the locale has no form.
void AppendUnicode(uint32_t code, int cells, std::string* out);

// The columns the terminal gives the Unicode character `code`, 1 or 2; 0
// for a control, a combining mark and a character without a form in the
// locale's charset.
int UnicodeColumns(uint32_t code);

// The Shift-JIS form of one character, appended to `out`; false (and nothing
// appended) when it has none.
bool AppendSjis(wchar_t wc, std::string* out);

// A whole text in the locale's charset (environment values, host paths) as
// Shift-JIS; characters without a form are dropped.
std::string LocaleToSjis(const std::string& text);

// Shift-JIS text (command tails) in the locale's charset; characters without
// a form there are dropped.
std::string SjisToLocale(const std::string& sjis);

// Whether SjisToLocale keeps every character of the text: none is a byte
// that is no Shift-JIS character (a lead byte without its second byte, 80h,
// A0h, FDh-FFh), a code without a character, or one the locale has no form
// for.
bool HasLocaleForm(const std::string& sjis);

// Shift-JIS byte classes.
using sjis::IsLead;
using sjis::IsTrail;

}  // namespace posix
