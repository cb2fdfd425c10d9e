// Far pointers in test messages as SSSS:OOOO.
#pragma once

#include <stdio.h>

#include <ostream>

#include "platform.h"

namespace plat {

inline void PrintTo(const FarPointer& p, std::ostream* out) {
  char text[16];
  snprintf(text, sizeof text, "%04X:%04X", p.segment, p.offset);
  *out << text;
}

}  // namespace plat
