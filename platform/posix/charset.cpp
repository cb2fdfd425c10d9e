#include "charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <stdlib.h>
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

// The terminal's charset: the C library's locale's, or, where the locale
// the environment names is not installed, the Japanese charset its name
// says, converted through iconv (the character widths are then C.UTF-8's).
enum class Charset : uint8_t { kLocale, kEucJp, kShiftJis };
Charset terminalCharset = Charset::kLocale;

iconv_t TerminalConverter(bool toWide) {
  const char* name = terminalCharset == Charset::kEucJp ? "EUC-JP" : "CP932";
  static iconv_t fromWide = iconv_open(name, "WCHAR_T");
  static iconv_t intoWide = iconv_open("WCHAR_T", name);
  return toWide ? intoWide : fromWide;
}

// The bytes of a character of the terminal's charset (EUC-JP or Shift-JIS)
// by its first byte; 0 for a byte that starts none.
int CharacterBytes(uint8_t first) {
  if (first < 0x80) return 1;
  if (terminalCharset == Charset::kEucJp) {
    if (first == 0x8F) return 3;
    return first == 0x8E || (first >= 0xA1 && first <= 0xFE) ? 2 : 0;
  }
  if (first >= 0xA1 && first <= 0xDF) return 1;
  return IsLead(first) ? 2 : 0;
}

// Appends wc in the locale's charset; false when it has no form there.
bool AppendLocale(wchar_t wc, std::string* out) {
  char buffer[MB_LEN_MAX];
  size_t n = 0;
  if (terminalCharset == Charset::kLocale) {
    mbstate_t state{};
    n = wcrtomb(buffer, wc, &state);
    if (n == static_cast<size_t>(-1)) return false;
  } else {
    n = ConvertOne(TerminalConverter(false), reinterpret_cast<const char*>(&wc), sizeof wc,
                   buffer, sizeof buffer);
    if (n == 0) return false;
  }
  out->append(buffer, n);
  return true;
}

// A locale's name as the environment gives it for the character type.
const char* CtypeLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(variable);
    if (value != nullptr && value[0] != 0) return value;
  }
  return "";
}

// The Japanese charset a locale's name says after its dot (ja_JP.eucJP,
// ja_JP.EUC-JP, ja_JP.ujis; ja_JP.SJIS, ja_JP.Shift_JIS, ja_JP.CP932),
// in any case, with or without dashes and underscores.
Charset CharsetOfName(const char* name) {
  const char* dot = strchr(name, '.');
  if (dot == nullptr) return Charset::kLocale;
  char codeset[16];
  size_t n = 0;
  for (const char* p = dot + 1; *p != 0 && *p != '@' && n + 1 < sizeof codeset; ++p) {
    if (*p == '-' || *p == '_') continue;
    codeset[n++] = static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + 0x20 : *p);
  }
  codeset[n] = 0;
  for (const char* euc : {"eucjp", "ujis"})
    if (strcmp(codeset, euc) == 0) return Charset::kEucJp;
  for (const char* sjis : {"sjis", "shiftjis", "cp932", "mskanji", "windows31j", "pck"})
    if (strcmp(codeset, sjis) == 0) return Charset::kShiftJis;
  return Charset::kLocale;
}

bool IsAsciiCodeset(const char* codeset) {
  return strcmp(codeset, "ANSI_X3.4-1968") == 0 || strcmp(codeset, "ASCII") == 0;
}

// Appends a stand-in `columns` wide for a character the terminal cannot show.
void AppendStandIn(int columns, std::string* out) {
  if (columns == 2 && wcwidth(kGeta) == 2 && AppendLocale(kGeta, out)) return;
  out->append(static_cast<size_t>(columns), '?');
}

}  // namespace

void UseLocale() {
  // The character type alone: nothing else of the locale is used (the
  // programs format their own numbers and dates), and loading every
  // category costs each start a dozen files.
  if (setlocale(LC_CTYPE, "") != nullptr && !IsAsciiCodeset(nl_langinfo(CODESET))) return;
  // Not installed, or C: the charset the name says where it is a Japanese
  // one, else UTF-8; the widths of characters are C.UTF-8's either way.
  terminalCharset = CharsetOfName(CtypeLocaleName());
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (setlocale(LC_CTYPE, name)) return;
}

size_t LocaleToWide(wchar_t* wc, const char* bytes, size_t count, mbstate_t* state) {
  if (terminalCharset == Charset::kLocale) return mbrtowc(wc, bytes, count, state);
  // The bytes of a character begun by an earlier call wait in `state`.
  struct Pending {
    uint8_t count;
    char bytes[3];
  };
  static_assert(sizeof(Pending) <= sizeof(mbstate_t), "the pending bytes fit the state");
  Pending pending;
  memcpy(&pending, state, sizeof pending);
  char character[4];
  int have = pending.count < sizeof pending.bytes ? pending.count : 0;
  memcpy(character, pending.bytes, static_cast<size_t>(have));
  for (size_t used = 0; used < count;) {
    character[have++] = bytes[used++];
    const int needed = CharacterBytes(static_cast<uint8_t>(character[0]));
    if (have < needed) continue;
    *state = mbstate_t{};
    wchar_t converted = 0;
    if (needed == 0 || ConvertOne(TerminalConverter(true), character, static_cast<size_t>(have),
                                  reinterpret_cast<char*>(&converted),
                                  sizeof converted) != sizeof converted)
      return static_cast<size_t>(-1);
    *wc = converted;
    return converted == 0 ? 0 : used;
  }
  pending.count = static_cast<uint8_t>(have);
  memcpy(pending.bytes, character, static_cast<size_t>(have));
  memcpy(state, &pending, sizeof pending);
  return static_cast<size_t>(-2);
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
    const size_t n = LocaleToWide(&wc, p, left, &state);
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

namespace {

// SjisToLocale's walk; false as soon as a character is left out.
bool ConvertToLocale(const std::string& sjis, std::string* out) {
  bool whole = true;
  for (size_t i = 0; i < sjis.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(sjis[i]);
    if (b < 0x80) {
      out->push_back(static_cast<char>(b));
      continue;
    }
    size_t length = 1;
    if (IsLead(b)) {
      if (i + 1 >= sjis.size() || !IsTrail(static_cast<uint8_t>(sjis[i + 1]))) {
        whole = false;
        continue;
      }
      length = 2;
    }
    const wchar_t wc = SjisToWide(sjis.data() + i, length);
    if (wc == 0 || !AppendLocale(wc, out)) whole = false;
    i += length - 1;
  }
  return whole;
}

}  // namespace

std::string SjisToLocale(const std::string& sjis) {
  std::string out;
  ConvertToLocale(sjis, &out);
  return out;
}

bool HasLocaleForm(const std::string& sjis) {
  std::string out;
  return ConvertToLocale(sjis, &out);
}

}  // namespace posix
