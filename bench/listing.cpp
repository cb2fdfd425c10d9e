// A folder's listing on its own, without the disk: how long building the
// DOS names of a large folder takes, and one lookup by DOS name and by a
// long name typed in any case. Two builds compare as a ratio in one run
// (bench/folders.sh runs it after bench_lookup).
//
//   bench_listing [ENTRIES]
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "folder.h"

namespace {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Names of three shapes in equal parts: long names that share one alias
// stem, names sharing a few prefixes, and names that fit 8.3 as they are.
std::vector<std::string> Names(int n) {
  std::vector<std::string> names;
  char buf[64];
  for (int i = 0; i < n; ++i) {
    switch (i % 3) {
      case 0: snprintf(buf, sizeof buf, "longfilename_%05d.txt", i); break;
      case 1: snprintf(buf, sizeof buf, "report%02d_part%05d.txt", i % 50, i); break;
      default: snprintf(buf, sizeof buf, "F%07d.DAT", i); break;
    }
    names.emplace_back(buf);
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? atoi(argv[1]) : 30000;
  const std::vector<std::string> names = Names(n);
  constexpr int kBuilds = 20;
  double t = Now();
  size_t sink = 0;
  for (int r = 0; r < kBuilds; ++r) sink += hostfs::FolderListing(names).entries().size();
  const double build = (Now() - t) / kBuilds;

  hostfs::FolderListing listing(names);
  std::vector<std::string> dosNames, longNames;
  for (size_t i = 0; i < listing.entries().size(); i += 7) {
    dosNames.push_back(listing.entries()[i].dos);
    std::string typed = listing.entries()[i].host;
    for (char& c : typed) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    longNames.push_back(typed + "X");  // no such entry: every index is asked
  }
  constexpr int kRounds = 50;
  t = Now();
  for (int r = 0; r < kRounds; ++r)
    for (const std::string& d : dosNames) sink += listing.Find(d) != nullptr;
  const double byDos = (Now() - t) / (kRounds * dosNames.size());
  t = Now();
  for (int r = 0; r < kRounds; ++r)
    for (const std::string& l : longNames) sink += listing.Find(l) != nullptr;
  const double missing = (Now() - t) / (kRounds * longNames.size());

  printf("%d entries: build %.2f ms, find by DOS name %.3f us, a name not there %.3f us (%zu)\n",
         n, build * 1e3, byDos * 1e6, missing * 1e6, sink % 10);
  return 0;
}
