// Bytes with control characters shown as <1B> and the like, for the
// messages of failed tests (unit and host tests alike) and the fuzzers'
// look at a run.
#pragma once

#include <stdio.h>

#include <string>

namespace test_common {

// On one line: LF too is <0A>, unless breakAtLineFeeds.
inline std::string Visible(const std::string& bytes, bool breakAtLineFeeds = false) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\n' && breakAtLineFeeds) {
      out += "<0A>\n";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// As the console would break it: <0A> and a line break for each LF, for a
// long output read by eye.
inline std::string VisibleLines(const std::string& bytes) { return Visible(bytes, true); }

}  // namespace test_common
