/*
 * Cuts an open file's bytes into lines through a 128-byte chunk; once Ctrl-Z, the end or a read
 * error is met, NextByte reads no further.
 */
#include "commands/text_file.h"

#include "platform.h"

namespace rekoma {

namespace {
constexpr char kCtrlZ = 0x1A;
}

int TextLineReader::NextByte() {
  if (end_) return -1;
  if (position_ == have_) {
    have_ = plat::FileRead(handle_, chunk_, sizeof chunk_);
    position_ = 0;
    if (have_ <= 0) {
      failed_ = have_ < 0;
      end_ = true;
      return -1;
    }
  }
  const char c = chunk_[position_++];
  if (c == kCtrlZ) {
    end_ = true;
    return -1;
  }
  // Unsigned, so that byte FFh comes back as 255 and not as -1, the end mark.
  return static_cast<unsigned char>(c);
}

bool TextLineReader::Next(char* line, int cap, bool* overlong) {
  int length = 0;
  bool started = false;
  *overlong = false;
  for (;;) {
    const int c = NextByte();
    if (c < 0) break;
    if (c == '\r') continue;
    // Set before the LF test, so that an empty line still counts.
    started = true;
    if (c == '\n') break;
    if (length < cap - 1) {
      line[length++] = static_cast<char>(c);
    } else {
      *overlong = true;
    }
  }
  line[length] = 0;
  return started;
}

}  // namespace rekoma
