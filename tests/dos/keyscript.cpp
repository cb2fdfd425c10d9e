// keyscript: writes the key bytes of a key script (key_script.h) to OUT or
// standard output, for the runners that press bytes: run_dosbox.sh's -k,
// sim_replay's --keys, the keyboard runner's and axrun's keys steps.
//
//   keyscript FILE [OUT]
//
// Exit status: 0 done; 2 when the file cannot be read or written or a line
// is bad (FILE:LINE: why, on standard error); OUT is then not written.
#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>

#include "key_script.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: keyscript FILE [OUT]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    fprintf(stderr, "keyscript: cannot read %s\n", argv[1]);
    return 2;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string bytes, error;
  if (!key_script::EncodeScript(text.str(), &bytes, &error)) {
    fprintf(stderr, "%s:%s\n", argv[1], error.c_str());
    return 2;
  }
  FILE* out = argc == 3 ? fopen(argv[2], "wb") : stdout;
  if (out == nullptr || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      (out == stdout ? fflush(out) : fclose(out)) != 0) {
    fprintf(stderr, "keyscript: cannot write %s\n", argc == 3 ? argv[2] : "the bytes");
    if (argc == 3) remove(argv[2]);
    return 2;
  }
  return 0;
}
