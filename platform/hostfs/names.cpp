/*
 * Turns host file names into the names DOS programs see, and tests and matches such names. The
 * functions keep no state between calls; the one shared object is a constant table of allowed
 * bytes. Loops over Shift-JIS text mostly step by CharLength, so that the second byte of a
 * two-byte character is not taken for a letter, dot or separator. A host name goes through
 * ExactSjis, UpperSjis and FitsShortName, and one that fails there gets its name from AliasParts
 * followed by AliasOf. The folder listings run the same steps but choose the alias number
 * themselves.
 */
#include "names.h"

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
    // Stops before a character that would cross the cap: a cap of 3 on two two-byte characters
    // keeps 2 bytes.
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

// The round trip matters because a name found through its Shift-JIS form must lead back to the
// same host file. *sjis may be overwritten even when the result is false, so use it only on true.
bool ExactSjis(const std::string& utf8, std::string* sjis) {
  if (IsAscii(utf8)) {
    sjis->assign(utf8);
    return true;
  }
  bool lossless = false;
  *sjis = sjis::FromUtf8(utf8, &lossless);
  if (!lossless) return false;
  bool back = false;
  return sjis::ToUtf8(*sjis, &back) == utf8 && back;
}

namespace {

// The bytes of the UTF-8 sequence at s[i] as its lead byte announces it (as
// many of them as follow); 1 for a byte that starts none.
size_t SequenceAt(const std::string& s, size_t i) {
  return sjis::Utf8Length(s.data() + i, s.size() - i);
}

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
    // Stays false when no conversion is tried, so a stray byte or a C1 control becomes "?". A
    // whole multi-byte sequence without a form gives one "?", not one per byte.
    bool lossless = false;
    const std::string sjis = n > 1 && !c1 ? sjis::FromUtf8(hostName.substr(i, n), &lossless) : "";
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

// Lower-case letters are in the table too, because AsciiAliasParts filters before it upper-cases.
// FitsShortName therefore accepts lower case, and callers that need the DOS form upper-case the
// name or compare it with its upper-cased form.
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
  // A last dot among the leading dots starts no extension: ".bashrc" gives the stem "BASHRC" and
  // an empty extension, while "my file.html" gives "MYFILE" and "HTM".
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
    // A lead byte without its trail byte has length 1 and is not in the table, so it is dropped.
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
      // One dot at most, and not in front: ".A" and "A.B.C" both need an alias.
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
  // A dot with nothing behind it does not fit either, so "A." is refused.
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
    // The cut comes last, so the cap counts only bytes that survive the filter. It counts bytes,
    // not characters: 6 holds three two-byte characters.
    return CutSjis(NameCharacters(UpperSjis(sjis::FromUtf8(utf8, &lossless))), cap);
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
  // The digits are written from the end of the buffer backwards, so they need no reversing; 16
  // bytes hold the ten digits of the largest int and the "~".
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
    // Longer numbers shorten the stem: "LONGNA" gives "LONGNA~1" for 1 but "LONGN~12" for 12, both
    // 8 bytes.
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
  // The number is 1 without a look at other names, so the result may differ from the alias a
  // listing gives the same file.
  AliasOf(stem, ext, 1, &alias);
  return alias;
}

std::string FcbForm(const std::string& name) {
  std::string fcb(11, ' ');
  // Handled apart because the loop would take the second dot of ".." as the start of an extension
  // and lose it.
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
    // Only one-byte characters are tested, since the second byte of a two-byte character may equal
    // "|" (7Ch). The control test comes first and also catches NUL, which strchr would find at the
    // end of its list.
    if (n == 1 && (b < 0x20 || strchr("\"*?<>|:", b) != nullptr)) return true;
    i += n;
  }
  return false;
}

bool CreatableName(const std::string& c, bool linuxNames) {
  for (size_t i = 0; i < c.size();) {
    const size_t n = CharLength(c, i);
    const uint8_t b = static_cast<uint8_t>(c[i]);
    // IsLead with a length of 1 means a lead byte whose trail byte is absent or invalid, that is,
    // half a character.
    if (n == 1 && (IsLead(b) || b == 0x80 || b == 0xA0 || b >= 0xFD || b == 0x7F ||
                   (!linuxNames && strchr(" +,;=[]", b) != nullptr))) {
      return false;
    }
    i += n;
  }
  return !HasForbidden(c);
}

}  // namespace names
}  // namespace hostfs
