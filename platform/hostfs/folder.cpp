// Folder listings with DOS names.
//
// Each entry gets the name DOS shows for it: the entry's own name,
// upper-cased, when it has a Shift-JIS form that fits 8.3; otherwise a short
// alias made the way DOSBox makes them (first six valid characters, "~N",
// first three of the extension). Names that fit claim their DOS names first,
// then aliases are handed out in host name order, so an alias is the same on
// every listing while the folder stays the same.
#include "folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <list>
#include <memory>
#include <unordered_set>

#include "names.h"

namespace hostfs {

namespace {

std::string FoldAscii(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

long folderReads = 0;

}  // namespace

FolderListing::FolderListing(std::vector<std::string> hostNames) {
  std::sort(hostNames.begin(), hostNames.end());
  entries_.reserve(hostNames.size());
  for (std::string& name : hostNames) entries_.push_back(FolderEntry{std::move(name), std::string()});

  std::unordered_set<std::string> taken;
  taken.reserve(entries_.size() * 2);
  for (FolderEntry& e : entries_) {
    std::string sjis;
    if (!names::ExactSjis(e.host, &sjis)) continue;
    std::string upper = names::UpperSjis(sjis);
    if (names::FitsShortName(upper) && taken.insert(upper).second) e.dos = std::move(upper);
  }
  // Each alias takes the lowest free number of its stem and extension. The
  // numbers below the last one given to a stem were all taken then and stay
  // taken, so the search for the next one starts there: one pass over the
  // folder, however many names share a stem.
  std::unordered_map<std::string, int> nextNumber;
  for (FolderEntry& e : entries_) {
    if (!e.dos.empty()) continue;
    std::string stem, ext;
    names::AliasParts(e.host, &stem, &ext);
    int& n = nextNumber[stem + "." + ext];
    if (n == 0) n = 1;
    for (;; ++n) {
      std::string alias = names::AliasOf(stem, ext, n);
      if (taken.insert(alias).second) {
        e.dos = std::move(alias);
        ++n;
        break;
      }
    }
  }

  byDos_.reserve(entries_.size());
  byHost_.reserve(entries_.size());
  byFoldedHost_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    byDos_.emplace(entries_[i].dos, i);
    byHost_.emplace(entries_[i].host, i);
    byFoldedHost_.emplace(FoldAscii(entries_[i].host), i);  // the first in host order stays
  }
}

const FolderEntry* FolderListing::Find(const std::string& component) const {
  const auto dos = byDos_.find(names::UpperSjis(component));
  if (dos != byDos_.end()) return &entries_[dos->second];
  bool lossless = false;
  const std::string utf8 = names::ToUtf8(component, &lossless);
  if (!lossless) return nullptr;
  const auto host = byFoldedHost_.find(FoldAscii(utf8));
  return host == byFoldedHost_.end() ? nullptr : &entries_[host->second];
}

const FolderEntry* FolderListing::FindHost(const std::string& hostName) const {
  const auto it = byHost_.find(hostName);
  return it == byHost_.end() ? nullptr : &entries_[it->second];
}

// ---- The cache ----------------------------------------------------------------

namespace {

// A listing is trusted again only while the folder's identity and times are
// those it had when it was read, and only when it was read well after the
// folder's entries last changed (its modification time): file systems stamp times coarsely (a clock tick, two
// seconds on FAT), so a change within the same stamp as the reading would
// not show.
constexpr long kSettledNanoseconds = 2000000000L;

struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{}, ctime{};
  bool operator==(const Stamp& o) const {
    return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

Stamp StampOf(const struct stat& st) {
  Stamp s;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.mtime = st.st_mtim;
  s.ctime = st.st_ctim;
  return s;
}

long long Nanoseconds(const timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct Cached {
  Stamp stamp;
  bool settled = false;  // read well after its last change
  std::unique_ptr<FolderListing> listing;
};

// The few folders looked at last, newest first. Programs walk a handful of
// folders (the current one, its parents, a file list's); a bound keeps a
// long walk through many large folders from holding them all.
constexpr size_t kCachedFolders = 16;
std::list<Cached>& Cache() {
  static std::list<Cached> cache;
  return cache;
}

std::unique_ptr<FolderListing> ReadFolder(int fd) {
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return nullptr;
  }
  std::vector<std::string> hostNames;
  while (const dirent* d = readdir(dir)) {
    if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
    hostNames.emplace_back(d->d_name);
  }
  closedir(dir);
  ++folderReads;
  return std::make_unique<FolderListing>(std::move(hostNames));
}

}  // namespace

const FolderListing* ListFolder(int base, const std::string& path) {
  struct stat st;
  if (fstatat(base, path.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  const Stamp now = StampOf(st);
  std::list<Cached>& cache = Cache();
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->stamp.dev != now.dev || it->stamp.ino != now.ino) continue;
    if (it->settled && it->stamp == now) {
      cache.splice(cache.begin(), cache, it);
      return cache.front().listing.get();
    }
    cache.erase(it);
    break;
  }

  timespec readAt{};
  clock_gettime(CLOCK_REALTIME, &readAt);
  const int fd = openat(base, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat opened;
  if (fstat(fd, &opened) != 0) {
    close(fd);
    return nullptr;
  }
  Cached entry;
  entry.stamp = StampOf(opened);
  entry.settled = Nanoseconds(readAt) - Nanoseconds(opened.st_mtim) > kSettledNanoseconds;
  entry.listing = ReadFolder(fd);
  if (!entry.listing) return nullptr;
  cache.push_front(std::move(entry));
  if (cache.size() > kCachedFolders) cache.pop_back();
  return cache.front().listing.get();
}

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == ".") return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

bool FindInFolder(int base, const std::string& folder, const std::string& component,
                  FolderEntry* found) {
  // A name that fits 8.3 and stands on the disk exactly as it is written
  // upper-cased is the entry with that DOS name: of all the names that
  // differ from it only in case, the upper-case one comes first in host
  // order and so keeps the name. No listing is needed for it.
  const std::string upper = names::UpperSjis(component);
  if (names::FitsShortName(upper)) {
    bool lossless = false;
    const std::string utf8 = names::ToUtf8(upper, &lossless);
    std::string back;
    struct stat st;
    if (lossless && names::ExactSjis(utf8, &back) && back == upper &&
        fstatat(base, Join(folder, utf8).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      found->host = utf8;
      found->dos = upper;
      return true;
    }
  }
  const FolderListing* listing = ListFolder(base, folder);
  if (listing == nullptr) return false;
  const FolderEntry* e = listing->Find(component);
  if (e == nullptr) return false;
  *found = *e;
  return true;
}

std::string DosNameIn(int base, const std::string& folder, const std::string& hostName) {
  // A name that is its own DOS name as it stands keeps it (see FindInFolder).
  std::string sjis;
  if (names::ExactSjis(hostName, &sjis) && names::UpperSjis(sjis) == sjis &&
      names::FitsShortName(sjis)) {
    return sjis;
  }
  const FolderListing* listing = ListFolder(base, folder);
  if (listing == nullptr) return std::string();
  const FolderEntry* e = listing->FindHost(hostName);
  return e == nullptr ? std::string() : e->dos;
}

long FolderReads() { return folderReads; }

}  // namespace hostfs
