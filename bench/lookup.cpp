// Opening files by DOS name against opening them by host path, in one run,
// as a ratio: how many times a plain open(2) and close(2) an open through
// the DOS view costs, the name looked up in the folder's listing.
//
//   bench_lookup FOLDER DOSNAME...     (each DOSNAME a file below FOLDER)
//
// The first lookup of each name, which may read the folder, is timed apart.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "dosfs.h"
#include "platform.h"

namespace {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s FOLDER DOSNAME...\n", argv[0]);
    return 2;
  }
  constexpr int kRounds = 20000;
  printf("%-26s %10s %10s %10s %7s\n", "DOS name", "first us", "DOS us", "host us", "ratio");
  for (int i = 2; i < argc; ++i) {
    hostfs::DosFs fs;
    fs.MapDrive('C', argv[1]);
    std::string host;
    double t = Now();
    if (fs.Resolve(argv[i], false, &host) != 0) {
      printf("%-26s not found\n", argv[i]);
      continue;
    }
    const double first = Now() - t;
    t = Now();
    for (int r = 0; r < kRounds; ++r) fs.Close(fs.Open(argv[i], plat::kOpenRead));
    const double dos = (Now() - t) / kRounds;
    t = Now();
    for (int r = 0; r < kRounds; ++r) close(open(host.c_str(), O_RDONLY | O_CLOEXEC));
    const double plain = (Now() - t) / kRounds;
    printf("%-26s %10.1f %10.2f %10.2f %7.1f\n", argv[i], first * 1e6, dos * 1e6, plain * 1e6,
           dos / plain);
  }
  return 0;
}
