#include "names.h"

#include <errno.h>
#include <iconv.h>
#include <string.h>

#include "dosfs.h"

namespace hostfs {
namespace names {

std::string UpperSjis(const std::string& s) {
  std::string out = s;
  for (size_t i = 0; i < out.size();) {
    const size_t n = CharLength(out, i);
    if (n == 1 && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
    i += n;
  }
  return out;
}

std::string CutSjis(const std::string& s, size_t cap) {
  size_t end = 0;
  while (end < s.size()) {
    const size_t n = CharLength(s, end);
    if (end + n > cap) break;
    end += n;
  }
  return s.substr(0, end);
}

std::vector<std::string> SplitDosPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = 0; i < path.size();) {
    const size_t n = CharLength(path, i);
    if (n == 1 && (path[i] == '\\' || path[i] == '/')) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.append(path, i, n);
    }
    i += n;
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// ---- Conversion -------------------------------------------------------------

namespace {

size_t Utf8Length(const char* p, size_t left) {
  const uint8_t b = static_cast<uint8_t>(*p);
  size_t n = b >= 0xF0 && b <= 0xF7 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (b >= 0xF8) n = 1;
  size_t len = 1;
  while (len < n && len < left && (static_cast<uint8_t>(p[len]) & 0xC0) == 0x80) ++len;
  return len;
}

size_t SjisLength(const char* p, size_t left) {
  return left >= 2 && IsLead(static_cast<uint8_t>(p[0])) && IsTrail(static_cast<uint8_t>(p[1])) ? 2
                                                                                                : 1;
}

// One iconv direction. CP932 keeps 5Ch as the backslash and 7Eh as the
// tilde, as the AX shows them (plain SHIFT_JIS would make them yen and
// overline).
class Converter {
 public:
  Converter(const char* to, const char* from, bool fromUtf8)
      : cd_(iconv_open(to, from)), fromUtf8_(fromUtf8) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  std::string Run(const std::string& in, bool* lossless) {
    *lossless = true;
    if (IsAscii(in)) return in;  // the same bytes in both charsets
    std::string out;
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {  // no CP932 module: ASCII only
      for (char c : in) {
        if (static_cast<uint8_t>(c) < 0x80) {
          out += c;
        } else {
          *lossless = false;
        }
      }
      return out;
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buffer[256];
    while (left > 0) {
      char* dst = buffer;
      size_t room = sizeof buffer;
      const size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buffer, static_cast<size_t>(dst - buffer));
      if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
      *lossless = false;
      if (errno != EILSEQ) break;  // EINVAL: a character cut off at the end
      const size_t skip = fromUtf8_ ? Utf8Length(src, left) : SjisLength(src, left);
      src += skip;
      left -= skip;
    }
    return out;
  }

 private:
  iconv_t cd_;
  bool fromUtf8_;
};

}  // namespace

std::string ToUtf8(const std::string& sjis, bool* lossless) {
  thread_local Converter c("UTF-8", "CP932", false);
  return c.Run(sjis, lossless);
}

std::string ToSjis(const std::string& utf8, bool* lossless) {
  thread_local Converter c("CP932", "UTF-8", true);
  return c.Run(utf8, lossless);
}

bool ExactSjis(const std::string& utf8, std::string* sjis) {
  if (IsAscii(utf8)) {
    sjis->assign(utf8);
    return true;
  }
  bool lossless = false;
  *sjis = ToSjis(utf8, &lossless);
  if (!lossless) return false;
  bool back = false;
  return ToUtf8(*sjis, &back) == utf8 && back;
}

namespace {

// The bytes of the UTF-8 sequence at s[i] as its lead byte announces it (as
// many of them as follow); 1 for a byte that starts none.
size_t SequenceAt(const std::string& s, size_t i) { return Utf8Length(s.data() + i, s.size() - i); }

}  // namespace

std::string ShownSjis(const std::string& hostName) {
  std::string shown;
  for (size_t i = 0; i < hostName.size();) {
    const uint8_t b = static_cast<uint8_t>(hostName[i]);
    if (b < 0x80) {
      shown += b < 0x20 || b == 0x7F ? '?' : static_cast<char>(b);
      ++i;
      continue;
    }
    const size_t n = SequenceAt(hostName, i);
    // U+0080..U+009F, the C1 controls, are C2h 80h..9Fh.
    const bool c1 = n == 2 && b == 0xC2 && static_cast<uint8_t>(hostName[i + 1]) < 0xA0;
    bool lossless = false;
    const std::string sjis = n > 1 && !c1 ? ToSjis(hostName.substr(i, n), &lossless) : "";
    shown += lossless && !sjis.empty() ? sjis : "?";
    i += n;
  }
  return shown;
}

// ---- DOS names --------------------------------------------------------------

namespace {

// The one-byte characters allowed in an 8.3 name (after upper-casing):
// letters, digits, half-width katakana and these signs.
struct NameByteTable {
  bool allowed[256];
};

constexpr NameByteTable MakeNameByteTable() {
  NameByteTable t{};
  for (int b = 0; b < 256; ++b) {
    t.allowed[b] = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                   (b >= 0xA1 && b <= 0xDF);
  }
  for (const char* p = "!#$%&'()-@^_`{}~"; *p != 0; ++p) t.allowed[static_cast<uint8_t>(*p)] = true;
  return t;
}

constexpr NameByteTable kNameBytes = MakeNameByteTable();

bool IsNameByte(uint8_t b) { return kNameBytes.allowed[b]; }

// AliasParts for a host name of ASCII only, without conversions.
void AsciiAliasParts(const std::string& name, std::string* stem, std::string* ext) {
  size_t first = 0;
  while (first < name.size() && name[first] == '.') ++first;
  const size_t lastDot = name.rfind('.');
  const size_t stemEnd = lastDot == std::string::npos || lastDot < first ? name.size() : lastDot;
  auto take = [&](size_t from, size_t to, size_t cap, std::string* out) {
    out->clear();
    for (size_t i = from; i < to && out->size() < cap; ++i) {
      char c = name[i];
      if (!IsNameByte(static_cast<uint8_t>(c))) continue;
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      out->push_back(c);
    }
  };
  take(first, stemEnd, 6, stem);
  if (stemEnd < name.size()) {
    take(stemEnd + 1, name.size(), 3, ext);
  } else {
    ext->clear();
  }
}

// Keeps only the characters an 8.3 name may hold.
std::string NameCharacters(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const size_t n = CharLength(s, i);
    if (n == 2 || IsNameByte(static_cast<uint8_t>(s[i]))) out.append(s, i, n);
    i += n;
  }
  return out;
}

}  // namespace

bool FitsShortName(const std::string& name) {
  size_t base = 0, ext = 0;
  bool dot = false;
  for (size_t i = 0; i < name.size();) {
    const size_t n = CharLength(name, i);
    const uint8_t b = static_cast<uint8_t>(name[i]);
    if (n == 2) {
      (dot ? ext : base) += 2;
    } else if (b == '.') {
      if (dot || i == 0) return false;
      dot = true;
    } else if (IsLead(b) || !IsNameByte(b)) {
      return false;
    } else {
      ++(dot ? ext : base);
    }
    if (base > 8 || ext > 3) return false;
    i += n;
  }
  return base >= 1 && !(dot && ext == 0);
}

void AliasParts(const std::string& hostName, std::string* stem, std::string* ext) {
  if (IsAscii(hostName)) {
    AsciiAliasParts(hostName, stem, ext);
    return;
  }
  // The dots are looked for in the host name itself, so that a character
  // without a Shift-JIS form (ü, an emoji, a byte that is no UTF-8) leaves
  // the alias without taking the extension with it.
  size_t first = 0;
  while (first < hostName.size() && hostName[first] == '.') ++first;
  const std::string name = hostName.substr(first);
  auto part = [](const std::string& utf8, size_t cap) {
    bool lossless = false;
    return CutSjis(NameCharacters(UpperSjis(ToSjis(utf8, &lossless))), cap);
  };
  const size_t lastDot = name.rfind('.');
  if (lastDot == std::string::npos) {
    *stem = part(name, 6);
    ext->clear();
  } else {
    *stem = part(name.substr(0, lastDot), 6);
    *ext = part(name.substr(lastDot + 1), 3);
  }
}

void AliasOf(const std::string& stem, const std::string& ext, int n, std::string* alias) {
  char suffix[16];
  int length = static_cast<int>(sizeof suffix);
  for (unsigned v = static_cast<unsigned>(n);; v /= 10) {
    suffix[--length] = static_cast<char>('0' + v % 10);
    if (v < 10) break;
  }
  suffix[--length] = '~';
  const char* digits = suffix + length;
  length = static_cast<int>(sizeof suffix) - length;
  size_t keep = 0;  // the stem's bytes that fit before the suffix, whole characters only
  while (keep < stem.size()) {
    const size_t c = CharLength(stem, keep);
    if (keep + c + static_cast<size_t>(length) > 8) break;
    keep += c;
  }
  alias->assign(stem, 0, keep).append(digits, static_cast<size_t>(length));
  if (!ext.empty()) alias->append(1, '.').append(ext);
}

std::string LoneDosName(const std::string& hostName) {
  std::string sjis;
  if (ExactSjis(hostName, &sjis)) {
    const std::string upper = UpperSjis(sjis);
    if (FitsShortName(upper)) return upper;
  }
  std::string stem, ext, alias;
  AliasParts(hostName, &stem, &ext);
  AliasOf(stem, ext, 1, &alias);
  return alias;
}

std::string FcbForm(const std::string& name) {
  std::string fcb(11, ' ');
  if (name == "." || name == "..") return fcb.replace(0, name.size(), name);
  size_t at = 0, cap = 8;
  bool starred = false;
  const std::string upper = UpperSjis(name);
  for (size_t i = 0; i < upper.size(); ++i) {
    const char c = upper[i];
    if (c == '.' && cap == 8 && i > 0) {
      // the extension starts; a "*" of the name part filled it already
      at = 8;
      cap = 11;
      starred = false;
      continue;
    }
    if (starred || at >= cap) continue;
    if (c == '*') {
      while (at < cap) fcb[at++] = '?';
      starred = true;
      continue;
    }
    fcb[at++] = c;
  }
  return fcb;
}

bool FcbMatches(const std::string& pattern, const std::string& name) {
  for (size_t i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

bool HasForbidden(const std::string& c) {
  for (size_t i = 0; i < c.size();) {
    const size_t n = CharLength(c, i);
    const uint8_t b = static_cast<uint8_t>(c[i]);
    if (n == 1 && (b < 0x20 || strchr("\"*?<>|:", b) != nullptr)) return true;
    i += n;
  }
  return false;
}

bool CreatableName(const std::string& c, bool linuxNames) {
  for (size_t i = 0; i < c.size();) {
    const size_t n = CharLength(c, i);
    const uint8_t b = static_cast<uint8_t>(c[i]);
    if (n == 1 && (IsLead(b) || b == 0x80 || b == 0xA0 || b >= 0xFD || b == 0x7F ||
                   (!linuxNames && strchr(" +,;=[]", b) != nullptr))) {
      return false;
    }
    i += n;
  }
  return !HasForbidden(c);
}

}  // namespace names

std::string SjisToUtf8(const std::string& sjis) {
  bool lossless = false;
  return names::ToUtf8(sjis, &lossless);
}

std::string Utf8ToSjis(const std::string& utf8) {
  bool lossless = false;
  return names::ToSjis(utf8, &lossless);
}

}  // namespace hostfs
