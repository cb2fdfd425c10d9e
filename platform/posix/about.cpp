#include "about.h"

#include <stdio.h>
#include <string.h>

#ifndef AX_VERSION
#error "AX_VERSION (the project's version) comes from CMake"
#endif

namespace posix {

bool AnswerAboutArgument(int argc, char** argv, int* status) {
  for (int i = 1; i < argc; ++i) {
    const bool help = strcmp(argv[i], "--help") == 0;
    if (!help && strcmp(argv[i], "--version") != 0) continue;
    if (help)
      fputs(kAbout.usage, stdout);
    else
      printf("%s (ax-utils) %s\n", kAbout.name, AX_VERSION);
    // A full disk or a closed output is an error, not a help text shown.
    *status = fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
    if (*status != 0) fprintf(stderr, "%s: cannot write to standard output\n", kAbout.name);
    return true;
  }
  return false;
}

}  // namespace posix
