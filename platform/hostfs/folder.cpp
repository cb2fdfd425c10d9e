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
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <list>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "names.h"

namespace hostfs {

namespace {

char FoldByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when a Shift-JIS name holds an ASCII letter (one byte, not the
// second byte of a two-byte character) or a tilde.
bool HasLetterOrTilde(const std::string& name) {
  for (size_t i = 0; i < name.size();) {
    const size_t n = names::CharLength(name, i);
    const char c = name[i];
    if (n == 1 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '~')) return true;
    i += n;
  }
  return false;
}

long folderReads = 0;

}  // namespace

size_t FolderListing::FoldedHash::operator()(std::string_view s) const {
  size_t h = 14695981039346656037ull;  // FNV-1a over the folded bytes
  for (char c : s) h = (h ^ static_cast<uint8_t>(FoldByte(c))) * 1099511628211ull;
  return h;
}

bool FolderListing::FoldedEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldByte(a[i]) != FoldByte(b[i])) return false;
  }
  return true;
}

FolderListing::FolderListing(std::vector<std::string> hostNames) {
  std::sort(hostNames.begin(), hostNames.end());
  entries_.reserve(hostNames.size());
  for (std::string& name : hostNames)
    entries_.push_back(FolderEntry{std::move(name), std::string()});

  // The DOS names handed out so far are the index of DOS names as it grows.
  // Its keys are views of the entries' own names, which stay where they are:
  // entries_ has all its elements now and never grows.
  byDos_.reserve(entries_.size());
  auto give = [this](size_t i, std::string name) {
    entries_[i].dos = std::move(name);
    byDos_.emplace(entries_[i].dos, static_cast<uint32_t>(i));
  };
  std::string sjis;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!names::ExactSjis(entries_[i].host, &sjis) || !names::FitsShortName(sjis)) continue;
    std::string upper = names::UpperSjis(sjis);
    if (byDos_.find(upper) == byDos_.end()) give(i, std::move(upper));
  }
  // Each alias takes the lowest free number of its stem and extension. The
  // numbers below the last one given to a stem were all taken then and stay
  // taken, so the search for the next one starts there: one pass over the
  // folder, however many names share a stem.
  std::unordered_map<std::string, int> nextNumber;
  std::string stem, ext, key, alias;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].dos.empty()) continue;
    names::AliasParts(entries_[i].host, &stem, &ext);
    key.assign(stem).append(1, '.').append(ext);
    int& n = nextNumber.emplace(key, 1).first->second;
    for (;; ++n) {
      names::AliasOf(stem, ext, n, &alias);
      if (byDos_.find(alias) == byDos_.end()) {
        give(i, alias);
        ++n;
        break;
      }
    }
  }
}

const FolderEntry* FolderListing::Find(const std::string& component) const {
  // The host's own spelling first: in a folder that holds both "case.bin"
  // and "CASE.BIN", each is reached by its own name.
  bool lossless = false;
  const std::string utf8 = sjis::ToUtf8(component, &lossless);
  if (lossless) {
    if (const FolderEntry* exact = FindHost(utf8)) return exact;
  }
  const auto dos = byDos_.find(names::UpperSjis(component));
  if (dos != byDos_.end()) return &entries_[dos->second];
  if (!lossless) return nullptr;
  if (byFoldedHost_.empty() && !entries_.empty()) {
    byFoldedHost_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) byFoldedHost_.emplace(entries_[i].host, i);
  }
  const auto host = byFoldedHost_.find(utf8);
  return host == byFoldedHost_.end() ? nullptr : &entries_[host->second];
}

const FolderEntry* FolderListing::FindHost(const std::string& hostName) const {
  const auto it =
      std::lower_bound(entries_.begin(), entries_.end(), hostName,
                       [](const FolderEntry& e, const std::string& name) { return e.host < name; });
  return it != entries_.end() && it->host == hostName ? &*it : nullptr;
}

// ---- The cache ----------------------------------------------------------------

namespace {

// A listing is trusted again only while the folder's identity and times are
// those it had when it was read, and only when it was read well after the
// folder's entries last changed (its modification time): file systems stamp times coarsely (a clock
// tick, two seconds on FAT), so a change within the same stamp as the reading would not show.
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

// The cached listing of the folder, when it may be trusted; *exists tells
// whether the folder is there at all.
const FolderListing* TrustedListing(int base, const std::string& path, bool* exists) {
  struct stat st;
  *exists = fstatat(base, path.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
  if (!*exists) return nullptr;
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
  return nullptr;
}

// Reads the folder and keeps its listing.
const FolderListing* ReadAndKeep(int base, const std::string& path) {
  std::list<Cached>& cache = Cache();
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

}  // namespace

const FolderListing* ListFolder(int base, const std::string& path) {
  bool exists = false;
  const FolderListing* listing = TrustedListing(base, path, &exists);
  if (listing != nullptr || !exists) return listing;
  return ReadAndKeep(base, path);
}

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == ".") return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

enum class Answer { kFound, kAbsent, kUnknown };

// True when the host name `utf8` is an entry of the folder (a link that
// leads nowhere too); *error is errno otherwise.
bool OnDisk(int base, const std::string& folder, const std::string& utf8, int* error) {
  struct stat st;
  if (fstatat(base, Join(folder, utf8).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  *error = errno;
  return false;
}

// What the disk tells about a DOS name without a listing of its folder.
Answer AnswerWithoutListing(int base, const std::string& folder, const std::string& component,
                            FolderEntry* found) {
  // The name as given, when the host has it spelt so, is that entry. Its
  // DOS name is its own when it is upper case and fits 8.3 (below); any
  // other needs the listing.
  const std::string upper = names::UpperSjis(component);
  if (upper != component) {
    bool lossless = false;
    const std::string exact = sjis::ToUtf8(component, &lossless);
    int error = 0;
    if (lossless && OnDisk(base, folder, exact, &error)) return Answer::kUnknown;
  }
  // A name that fits 8.3 and stands on the disk exactly as it is written
  // upper-cased is the entry with that DOS name: of all the names that
  // differ from it only in case, the upper-case one comes first in host
  // order and so keeps the name. And a name without letters has no other
  // forms: when it is not on the disk as it is, and is no alias (no "~"),
  // no entry has it.
  if (!names::FitsShortName(upper)) return Answer::kUnknown;
  bool lossless = false;
  const std::string utf8 = sjis::ToUtf8(upper, &lossless);
  std::string back;
  if (!lossless || !names::ExactSjis(utf8, &back) || back != upper) return Answer::kUnknown;
  int error = 0;
  if (OnDisk(base, folder, utf8, &error)) {
    found->host = utf8;
    found->dos = upper;
    return Answer::kFound;
  }
  return error == ENOENT && !HasLetterOrTilde(upper) ? Answer::kAbsent : Answer::kUnknown;
}

}  // namespace

bool FindInFolder(int base, const std::string& folder, const std::string& component,
                  FolderEntry* found) {
  bool exists = false;
  const FolderListing* listing = TrustedListing(base, folder, &exists);
  if (!exists) return false;
  if (listing == nullptr) {
    // Not read yet, or changed since: the disk may answer without a read.
    const Answer answer = AnswerWithoutListing(base, folder, component, found);
    if (answer != Answer::kUnknown) return answer == Answer::kFound;
    listing = ReadAndKeep(base, folder);
    if (listing == nullptr) return false;
  }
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
