#include "charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <string.h>
#include <wctype.h>

#include "screen.h"

namespace posix {

namespace {

// The geta mark, the traditional stand-in for a character without a glyph.
constexpr wchar_t kGeta = 0x3013;

// One iconv descriptor per direction, opened on first use. (iconv_t)-1 when
// the C library has no CP932 converter: then only ASCII gets through.
iconv_t Converter(bool toSjis) {
  static iconv_t toWide = iconv_open("WCHAR_T", "CP932");
  static iconv_t fromWide = iconv_open("CP932", "WCHAR_T");
  return toSjis ? fromWide : toWide;
}

// One character through a converter; the number of output bytes, 0 when it
// has no form in the target.
size_t ConvertOne(iconv_t cd, const char* in, size_t inBytes, char* out, size_t outCap) {
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPtr = const_cast<char*>(in);
  char* outPtr = out;
  size_t outLeft = outCap;
  if (iconv(cd, &inPtr, &inBytes, &outPtr, &outLeft) == static_cast<size_t>(-1) || inBytes != 0)
    return 0;
  return outCap - outLeft;
}

// The wide character of a one- or two-byte Shift-JIS character, or 0.
wchar_t SjisToWide(const char* sjis, size_t length) {
  wchar_t wc = 0;
  if (ConvertOne(Converter(false), sjis, length, reinterpret_cast<char*>(&wc), sizeof wc) !=
      sizeof wc)
    return 0;
  return wc;
}

// Appends wc in the locale's charset; false when it has no form there.
bool AppendLocale(wchar_t wc, std::string* out) {
  char buffer[MB_LEN_MAX];
  mbstate_t state{};
  const size_t n = wcrtomb(buffer, wc, &state);
  if (n == static_cast<size_t>(-1)) return false;
  out->append(buffer, n);
  return true;
}

// Appends a stand-in `columns` wide for a character the terminal cannot show.
void AppendStandIn(int columns, std::string* out) {
  if (columns == 2 && wcwidth(kGeta) == 2 && AppendLocale(kGeta, out)) return;
  out->append(static_cast<size_t>(columns), '?');
}

}  // namespace

void UseLocale() {
  setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  if (strcmp(codeset, "ANSI_X3.4-1968") != 0 && strcmp(codeset, "ASCII") != 0) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (setlocale(LC_CTYPE, name)) return;
}

void AppendUnicode(uint32_t code, int cells, std::string* out) {
  if (!AppendLocale(static_cast<wchar_t>(code), out)) out->append(static_cast<size_t>(cells), '?');
}

int UnicodeColumns(uint32_t code) {
  if (code < 0xA0 || code > 0x10FFFF) return 0;
  const wchar_t wc = static_cast<wchar_t>(code);
  const int width = wcwidth(wc);
  if (width < 1 || width > 2) return 0;
  std::string unused;
  return AppendLocale(wc, &unused) ? width : 0;
}

bool AppendSjis(wchar_t wc, std::string* out) {
  if (wc < 0x80) {
    out->push_back(static_cast<char>(wc));
    return true;
  }
  char buffer[4];
  const size_t n = ConvertOne(Converter(true), reinterpret_cast<const char*>(&wc), sizeof wc,
                              buffer, sizeof buffer);
  if (n == 0) return false;
  out->append(buffer, n);
  return true;
}

void AppendOneCell(uint8_t b, std::string* out) {
  if (b >= 0x20 && b < 0x7F) {
    out->push_back(static_cast<char>(b));
    return;
  }
  wchar_t wc = console::ControlPicture(b);
  if (wc == 0 && !IsLead(b)) {
    const char one = static_cast<char>(b);
    wc = SjisToWide(&one, 1);
  }
  // Only a character of one column that is no control of the terminal's own
  // (C1, which a UTF-8 terminal may act on) keeps the cursor where the AX has it.
  if (wc < 0xA0 || wcwidth(wc) != 1 || !AppendLocale(wc, out)) out->push_back('?');
}

void AppendTwoByte(uint8_t lead, uint8_t trail, std::string* out) {
  const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  const wchar_t wc = SjisToWide(pair, 2);
  const int width = wc >= 0xA0 ? wcwidth(wc) : -1;
  if (width < 1 || width > 2 || !AppendLocale(wc, out)) {
    AppendStandIn(2, out);
    return;
  }
  if (width == 1) out->push_back(' ');
}

std::string LocaleToSjis(const std::string& text) {
  std::string out;
  mbstate_t state{};
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    wchar_t wc = 0;
    const size_t n = mbrtowc(&wc, p, left, &state);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      // An invalid or cut-off sequence: skip one byte and start afresh.
      state = mbstate_t{};
      ++p;
      --left;
      continue;
    }
    const size_t used = n == 0 ? 1 : n;
    AppendSjis(wc, &out);
    p += used;
    left -= used;
  }
  return out;
}

std::string SjisToLocale(const std::string& sjis) {
  std::string out;
  for (size_t i = 0; i < sjis.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(sjis[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    size_t length = 1;
    if (IsLead(b)) {
      if (i + 1 >= sjis.size() || !IsSjisTrail(static_cast<uint8_t>(sjis[i + 1]))) continue;
      length = 2;
    }
    const wchar_t wc = SjisToWide(sjis.data() + i, length);
    if (wc) AppendLocale(wc, &out);
    i += length - 1;
  }
  return out;
}

}  // namespace posix
