// Bytes with control characters shown as <1B> and the like, for the
// messages of failed tests (unit and host tests alike).
#pragma once

#include <stdio.h>

#include <string>

namespace test_common {

inline std::string Visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x20 || c == 0x7F) {
      char hex[8];
      snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace test_common
