// The names in a host folder, for tests that check what a program left in
// one (unit tests on the sim's folders and host tests alike).
#pragma once

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace test_common {

// The names in `folder`, sorted, without "." and ".."; none when it cannot
// be read.
inline std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_common
