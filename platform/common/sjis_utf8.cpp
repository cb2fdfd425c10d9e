/*
 * Converts whole strings between CP932 and UTF-8, keeping one iconv descriptor per direction and
 * thread. ASCII text returns before iconv is touched; other text goes through in pieces of up to
 * 256 output bytes. When iconv rejects a sequence, a length helper for the source charset says how
 * much to skip, and conversion resumes behind it.
 */
#include "sjis_utf8.h"

#include <errno.h>
#include <iconv.h>

#include "sjis.h"

namespace sjis {

size_t Utf8Length(const char* p, size_t left) {
  const uint8_t b = static_cast<uint8_t>(*p);
  size_t n = b >= 0xF0 && b <= 0xF7 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  // F8h and above also pass the E0h test, so they are set back to 1 here.
  if (b >= 0xF8) n = 1;
  // Stops at the first byte that continues nothing: E3h 81h 41h gives 2, and the "A" is still
  // converted.
  size_t len = 1;
  while (len < n && len < left && (static_cast<uint8_t>(p[len]) & 0xC0) == 0x80) ++len;
  return len;
}

namespace {

size_t SjisLength(const char* p, size_t left) {
  return left >= 2 && IsLead(static_cast<uint8_t>(p[0])) && IsTrail(static_cast<uint8_t>(p[1])) ? 2
                                                                                                : 1;
}

// One iconv direction.
class Converter {
 public:
  Converter(const char* to, const char* from, bool fromUtf8)
      : cd_(iconv_open(to, from)), fromUtf8_(fromUtf8) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  // A copy would close the same descriptor twice.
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
    // Back to the initial state, since the descriptor is reused and an earlier call may have
    // stopped midway.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buffer[256];
    while (left > 0) {
      char* dst = buffer;
      size_t room = sizeof buffer;
      const size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buffer, static_cast<size_t>(dst - buffer));
      // E2BIG only means the buffer is full: its bytes are already in `out`, and src and left have
      // advanced.
      if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
      *lossless = false;
      if (errno != EILSEQ) break;  // EINVAL: a character cut off at the end
      // src stands at the rejected sequence; both helpers return at least 1, so the loop always
      // advances.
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

std::string FromUtf8(const std::string& utf8, bool* lossless) {
  thread_local Converter c("CP932", "UTF-8", true);
  return c.Run(utf8, lossless);
}

std::string ToUtf8(const std::string& sjis) {
  bool lossless = false;
  return ToUtf8(sjis, &lossless);
}

std::string FromUtf8(const std::string& utf8) {
  bool lossless = false;
  return FromUtf8(utf8, &lossless);
}

}  // namespace sjis
