// A slow disk for the host tests, put in front of a program with
// LD_PRELOAD: every read(2) of a regular file first waits
// AX_SLOW_READ_MS milliseconds, as a network drive or an old disk makes a
// program wait. A search over a few MB then runs for seconds, long enough
// to watch it and to stop it.
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  static const char* const wait = getenv("AX_SLOW_READ_MS");
  struct stat st;
  if (wait != nullptr && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const long ms = atol(wait);
    const timespec pause{ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&pause, nullptr);
  }
  return real(fd, buffer, count);
}
