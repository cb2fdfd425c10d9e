// A host file's bytes, for tests that check what a program wrote.
#pragma once

#include <stdio.h>

#include <string>

namespace test_common {

// Appends the bytes of the file at `path` to `out`; false when it cannot be
// opened.
inline bool AppendFileBytes(const std::string& path, std::string* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
  fclose(f);
  return true;
}

}  // namespace test_common
