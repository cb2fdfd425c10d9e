/*
 * Copies and compares zero-ended strings; only the copying heeds Shift-JIS character boundaries.
 */
#include "input/text.h"

namespace rekoma {

int CopyText(char* to, int cap, const char* from) {
  int n = 0;
  while (from[n] != 0 && n < cap - 1) {
    if (IsLead(static_cast<uint8_t>(from[n]))) {
      // With cap 78, a pair at n = 76 would leave the zero byte no room.
      if (n + 2 > cap - 1) break;
      to[n] = from[n];
      // Stepping by 2 here would read past the zero byte.
      if (from[n + 1] == 0) {
        ++n;
        break;
      }
      to[n + 1] = from[n + 1];
      n += 2;
    } else {
      to[n] = from[n];
      ++n;
    }
  }
  to[n] = 0;
  return n;
}

bool EqualIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (FoldCase(*a) != FoldCase(*b)) return false;
    // The folded bytes match here, so b ends too.
    if (*a == 0) return true;
  }
}

bool StartsWith(const char* text, const char* prefix, int n) {
  for (int i = 0; i < n; ++i) {
    if (text[i] != prefix[i]) return false;  // also stops at the end of a shorter text
  }
  return true;
}

}  // namespace rekoma
