// sjis_literals IN OUT: copies a C++ source of the programs, with every
// character outside ASCII in a string or character literal written as \x
// escapes of its Shift-JIS (CP932) bytes.
//
// The programs keep their texts in UTF-8 source and g++ compiles them into
// Shift-JIS with -fexec-charset=CP932. clang, which the fuzzers need, knows
// no execution charset but UTF-8, so the fuzz build compiles these copies:
// the same bytes as the real programs, converted by the same iconv table
// that g++ uses. Comments and code outside literals are copied unchanged.
// An escape followed by a hex digit would take the digit in, so the literal
// is closed and opened again there ("\x95\x5C" "A").
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsIdentifierChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Bytes of the UTF-8 sequence that begins with b.
size_t SequenceLength(unsigned char b) {
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}

bool ToCp932(iconv_t cd, const std::string& utf8, std::string* out) {
  char in[8], result[8];
  memcpy(in, utf8.data(), utf8.size());
  char* inPtr = in;
  char* outPtr = result;
  size_t inLeft = utf8.size(), outLeft = sizeof result;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
  out->assign(result, sizeof result - outLeft);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: sjis_literals IN OUT\n");
    return 2;
  }
  std::ifstream input(argv[1], std::ios::binary);
  if (!input) {
    fprintf(stderr, "sjis_literals: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream whole;
  whole << input.rdbuf();
  const std::string src = whole.str();
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    fprintf(stderr, "sjis_literals: no CP932 conversion: %s\n", strerror(errno));
    return 1;
  }

  enum class State { kCode, kLineComment, kBlockComment, kString, kChar, kForeignString };
  State state = State::kCode;
  std::string out;
  bool afterEscape = false;  // the last thing written into the literal was a \x escape of ours
  int line = 1;
  for (size_t i = 0; i < src.size(); ++i) {
    const char c = src[i];
    if (c == '\n') ++line;
    switch (state) {
      case State::kCode:
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
          state = State::kLineComment;
        } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
          out += "/*";
          ++i;
          state = State::kBlockComment;
          continue;
        } else if (c == '"') {
          // u8"", u"", U"" and L"" literals have encodings of their own.
          size_t p = i;
          while (p > 0 && IsIdentifierChar(src[p - 1])) --p;
          const std::string prefix = src.substr(p, i - p);
          const bool foreign = prefix == "u8" || prefix == "u" || prefix == "U" || prefix == "L";
          state = foreign ? State::kForeignString : State::kString;
          afterEscape = false;
        } else if (c == '\'' && !(i > 0 && IsIdentifierChar(src[i - 1]))) {
          state = State::kChar;
          afterEscape = false;
        }
        out += c;
        break;
      case State::kLineComment:
        if (c == '\n') state = State::kCode;
        out += c;
        break;
      case State::kBlockComment:
        if (c == '*' && i + 1 < src.size() && src[i + 1] == '/') {
          out += "*/";
          ++i;
          state = State::kCode;
          continue;
        }
        out += c;
        break;
      case State::kForeignString:
      case State::kString:
      case State::kChar: {
        const char end = state == State::kChar ? '\'' : '"';
        if (c == '\\' && i + 1 < src.size()) {
          out += c;
          out += src[++i];
          afterEscape = false;
          continue;
        }
        if (c == end) {
          state = State::kCode;
          out += c;
          break;
        }
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80 || state == State::kForeignString) {
          if (afterEscape && IsHexDigit(c)) out += "\"\"";
          afterEscape = false;
          out += c;
          break;
        }
        if (state == State::kChar) {
          fprintf(stderr, "%s:%d: a character literal outside ASCII\n", argv[1], line);
          return 1;
        }
        const size_t length = SequenceLength(b);
        std::string sjis;
        if (i + length > src.size() || !ToCp932(cd, src.substr(i, length), &sjis)) {
          fprintf(stderr, "%s:%d: a character without a CP932 form\n", argv[1], line);
          return 1;
        }
        for (unsigned char s : sjis) {
          char escape[8];
          snprintf(escape, sizeof escape, "\\x%02X", s);
          out += escape;
        }
        afterEscape = true;
        i += length - 1;
        break;
      }
    }
  }
  iconv_close(cd);
  std::ofstream output(argv[2], std::ios::binary);
  output << out;
  if (!output) {
    fprintf(stderr, "sjis_literals: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
