// Drives, current folders and the walk of a DOS path.
//
// Each drive holds two folders open: its root and its current folder. A
// relative DOS path walks from the current folder itself, by descriptor, so
// that what another program does to the names around it (a sibling made or
// removed, the folder renamed) never changes which folder that is. The DOS
// path shown for the current folder is derived from the host path the
// kernel gives the open folder, component by component through the folder
// listings.
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "dosfs.h"
#include "names.h"
#include "platform.h"

namespace hostfs {

using plat::kErrFileNotFound;
using plat::kErrInvalidDrive;
using plat::kErrPathNotFound;

namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

std::string Join(const std::string& dir, const std::string& name) {
  if (name.empty() || name == ".") return dir;
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// "..", "../.." ... for `ups` steps up, then the names down; "." for none.
std::string RelativePath(int ups, const std::vector<std::string>& down) {
  std::string p;
  for (int i = 0; i < ups; ++i) p += i == 0 ? ".." : "/..";
  for (const std::string& name : down) p = Join(p, name);
  return p.empty() ? "." : p;
}

// The host path an open folder has now, as the kernel names it; empty when
// it cannot be told. *removed when the folder was removed (the kernel then
// gives its last path with " (deleted)" behind it).
std::string PathOfFolder(int fd, bool* removed) {
  *removed = false;
  char link[64], target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0 || target[0] != '/') return std::string();
  std::string path(target, static_cast<size_t>(n));
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_nlink == 0) {
    *removed = true;
    static const std::string kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() &&
        path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
      path.resize(path.size() - kDeleted.size());
    }
  }
  return path;
}

bool SameFolder(int a, int b) {
  struct stat x, y;
  return fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// The part of `path` below `root` ("" for the root itself), or false when
// the path lies elsewhere.
bool BelowRoot(const std::string& root, const std::string& path, std::string* rest) {
  if (root == "/") {
    *rest = path;
    return path[0] == '/';
  }
  if (path.compare(0, root.size(), root) != 0) return false;
  if (path.size() == root.size()) {
    rest->clear();
    return true;
  }
  if (path[root.size()] != '/') return false;
  *rest = path.substr(root.size());
  return true;
}

// The DOS path of host folder `path` under the drive root `root`, each
// component by the name its folder's listing gives it. A component no
// listing holds (a folder removed or renamed meanwhile) shows as it would
// alone.
std::string DosPathBelow(const std::string& root, const std::string& rest) {
  std::string dos, dir = root;
  size_t start = 0;
  while (start < rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    if (end > start) {
      const std::string name = rest.substr(start, end - start);
      std::string shown = DosNameIn(AT_FDCWD, dir, name);
      if (shown.empty()) shown = names::LoneDosName(name);
      dos += "\\" + shown;
      dir = Join(dir, name);
    }
    start = end + 1;
  }
  return dos.empty() ? "\\" : dos;
}

// The DOS path of the open folder `fd` on a drive with root `root`, or
// `otherwise` when the folder was removed or lies outside the drive's folder
// (reached through a link).
std::string DerivedDosPath(const std::string& root, int fd, const std::string& otherwise) {
  bool removed = false;
  const std::string host = PathOfFolder(fd, &removed);
  std::string rest;
  if (host.empty() || removed || !BelowRoot(root, host, &rest)) return otherwise;
  return DosPathBelow(root, rest);
}

}  // namespace

DosFs::~DosFs() {
  CloseAll();
  for (Drive& d : drives_) {
    if (d.root >= 0) close(d.root);
    if (d.current >= 0) close(d.current);
  }
}

void DosFs::MapDrive(char letter, const std::string& hostRoot) {
  const char upper = static_cast<char>(letter & ~0x20);
  if (upper < 'A' || upper > 'Z' || hostRoot.empty()) return;
  Drive& d = drives_[upper - 'A'];
  if (d.root >= 0) close(d.root);
  if (d.current >= 0) close(d.current);
  d = Drive();
  char real[PATH_MAX];
  if (realpath(hostRoot.c_str(), real) == nullptr) return;
  std::string root = real;
  const int fd = open(root.c_str(), kFolderFlags);
  struct stat st;
  if (fd < 0) return;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return;
  }
  d.hostRoot = root;
  d.root = fd;
  d.rootDev = st.st_dev;
  d.rootIno = st.st_ino;
  d.current = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  d.shown = "\\";
  if (upper - 'A' == currentDrive_) FollowNow();
}

void DosFs::FollowWithProcess() {
  followWithProcess_ = true;
  FollowNow();
}

void DosFs::FollowNow() const {
  const Drive& d = drives_[currentDrive_];
  if (followWithProcess_ && d.current >= 0) (void)!fchdir(d.current);
}

void DosFs::AllowLinuxNames() { linuxNames_ = true; }

void DosFs::SetCurrentDrive(uint8_t drive) {
  // Like DOS 0Eh: a drive that does not exist leaves the current one.
  if (drive < 26 && drives_[drive].root >= 0) {
    currentDrive_ = drive;
    FollowNow();
  }
}

uint8_t DosFs::CurrentDrive() const { return currentDrive_; }

void DosFs::SetCurrent(int drive, int folder, const std::string& shown) {
  Drive& d = drives_[drive];
  if (d.current >= 0) close(d.current);
  d.current = folder;
  d.shown = shown;
  if (drive == currentDrive_) FollowNow();
}

const std::string& DosFs::Shown(const Drive& d) const {
  d.shown = DerivedDosPath(d.hostRoot, d.current, d.shown);
  return d.shown;
}

bool DosFs::AtRoot(const Drive& d, int base, int ups) const {
  struct stat st;
  if (fstatat(base, RelativePath(ups, {}).c_str(), &st, 0) != 0) return false;
  return st.st_dev == d.rootDev && st.st_ino == d.rootIno;
}

int DosFs::CurrentDirectory(uint8_t drive, char* out) const {
  const int index = drive == 0 ? currentDrive_ : drive - 1;
  out[0] = 0;
  if (index >= 26 || drives_[index].root < 0) return -kErrInvalidDrive;
  const std::string& current = Shown(drives_[index]);
  if (current.size() - 1 > static_cast<size_t>(kMaxDirectory)) {
    // Only a host folder deeper than DOS can name gets here (the process
    // started in it, or a child went there). DOS has no answer for it; show
    // "..." and the last components that fit.
    const size_t keep = kMaxDirectory - 3;
    size_t cut = 0;
    while (cut < current.size() - keep) cut += names::CharLength(current, cut);
    while (cut < current.size() && current[cut] != '\\') cut += names::CharLength(current, cut);
    memcpy(out, "...", 3);
    const size_t n = std::min<size_t>(current.size() - cut, kMaxDirectory - 3);
    memcpy(out + 3, current.data() + cut, n);
    out[3 + n] = 0;
    return 0;
  }
  const size_t n = current.size() - 1;
  memcpy(out, current.data() + 1, n);
  out[n] = 0;
  return 0;
}

int DosFs::ChangeDirectory(const char* dosPath) {
  Walk w;
  const int r = WalkPath(dosPath, false, &w);
  if (r == -kErrInvalidDrive) return r;
  if (r < 0 || !w.isDir) return -kErrPathNotFound;
  const int folder = openat(w.base, w.rel.c_str(), kFolderFlags);
  if (folder < 0) return -kErrPathNotFound;
  const Drive& d = drives_[w.drive];
  // The DOS path as walked, for a folder whose host path does not tell it
  // (one reached through a link that leads out of the drive's folder).
  std::vector<std::string> walked;
  if (!w.absolute) walked = names::SplitDosPath(Shown(d));
  for (int i = 0; i < w.ups && !walked.empty(); ++i) walked.pop_back();
  std::string asWalked;
  for (const std::string& name : walked) asWalked += "\\" + name;
  for (const std::string& name : w.dos) asWalked += "\\" + name;
  if (asWalked.empty()) asWalked = "\\";
  const std::string shown = DerivedDosPath(d.hostRoot, folder, asWalked);
  if (shown.size() - 1 > static_cast<size_t>(kMaxDirectory)) {
    close(folder);
    return -kErrPathNotFound;
  }
  SetCurrent(w.drive, folder, shown);
  return 0;
}

std::string DosFs::CurrentHostDirectory() const {
  const Drive& d = drives_[currentDrive_];
  if (d.current < 0) return std::string();
  bool removed = false;
  const std::string path = PathOfFolder(d.current, &removed);
  return removed ? std::string() : path;
}

int DosFs::SetCurrentFromHost(const std::string& hostDir) {
  const int folder = open(hostDir.c_str(), kFolderFlags);
  if (folder < 0) return -kErrPathNotFound;
  bool removed = false;
  const std::string real = PathOfFolder(folder, &removed);
  int best = -1;
  std::string rest;
  for (int i = 0; i < 26 && !real.empty(); ++i) {
    const Drive& d = drives_[i];
    if (d.root < 0 || !BelowRoot(d.hostRoot, real, &rest)) continue;
    if (best < 0 || d.hostRoot.size() > drives_[best].hostRoot.size()) best = i;
  }
  if (best < 0) {
    close(folder);
    return -kErrPathNotFound;
  }
  currentDrive_ = static_cast<uint8_t>(best);
  Drive& d = drives_[best];
  if (SameFolder(folder, d.current)) {
    close(folder);
    FollowNow();
    return 0;
  }
  BelowRoot(d.hostRoot, real, &rest);
  // A host folder may be deeper than DOS could name it: it is kept whole, so
  // that files still resolve there; CurrentDirectory shows its end.
  SetCurrent(best, folder, DosPathBelow(d.hostRoot, rest));
  return 0;
}

int DosFs::WalkPath(const char* dosPath, bool mayBeNew, Walk* out) const {
  const std::string path = dosPath == nullptr ? std::string() : std::string(dosPath);
  if (path.empty()) return -kErrPathNotFound;
  int drive = currentDrive_;
  size_t start = 0;
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = static_cast<char>(path[0] & ~0x20);
    if (letter < 'A' || letter > 'Z') return -kErrInvalidDrive;
    drive = letter - 'A';
    start = 2;
  }
  const Drive& d = drives_[drive];
  if (d.root < 0) return -kErrInvalidDrive;

  const std::string rest = path.substr(start);
  *out = Walk();
  out->drive = drive;
  out->absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  out->base = out->absolute ? d.root : d.current;
  const std::vector<std::string> parts = names::SplitDosPath(rest);
  std::vector<std::string> host;  // host names walked down
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string c = parts[i];
    const bool last = i + 1 == parts.size();
    if (c == "." || c == "..") {
      // ".." at the root stays there: a path never leaves its drive's folder.
      if (c == ".." && !host.empty()) {
        host.pop_back();
        out->dos.pop_back();
      } else if (c == ".." && !AtRoot(d, out->base, out->ups)) {
        ++out->ups;
      }
      out->exists = out->isDir = true;
      continue;
    }
    // DOS ignores dots and spaces at the end of a name: "A." and "A " are "A".
    while (!c.empty() && (c.back() == '.' || c.back() == ' ')) c.pop_back();
    // Only the last name of a lookup can be "not found"; any other is "no path".
    const int missing = !last || mayBeNew ? -kErrPathNotFound : -kErrFileNotFound;
    if (c.empty() || names::HasForbidden(c)) return missing;

    const std::string folder = RelativePath(out->ups, host);
    FolderEntry e;
    if (FindInFolder(out->base, folder, c, &e)) {
      struct stat st;
      const bool isDir =
          fstatat(out->base, Join(folder, e.host).c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
      if (!last && !isDir) return -kErrPathNotFound;
      host.push_back(e.host);
      out->dos.push_back(e.dos);
      out->exists = true;
      out->isDir = isDir;
    } else {
      if (!last) return -kErrPathNotFound;
      if (!mayBeNew) return -kErrFileNotFound;
      bool lossless = false;
      const std::string hostName = sjis::ToUtf8(c, &lossless);
      if (!lossless || !names::CreatableName(c, linuxNames_) || hostName.size() > NAME_MAX)
        return -kErrPathNotFound;
      host.push_back(hostName);
      out->dos.push_back(names::UpperSjis(c));
      out->exists = false;
      out->isDir = false;
    }
  }
  out->rel = RelativePath(out->ups, host);
  out->atRoot = host.empty() && AtRoot(d, out->base, out->ups);
  return 0;
}

std::string DosFs::HostPathOf(const Walk& w) const {
  const Drive& d = drives_[w.drive];
  if (w.absolute) return Join(d.hostRoot, w.rel);
  if (followWithProcess_ && w.drive == currentDrive_) return w.rel;
  bool removed = false;
  return Join(PathOfFolder(w.base, &removed), w.rel);
}

int DosFs::Resolve(const char* dosPath, bool forCreate, std::string* hostPath) const {
  Walk w;
  const int r = WalkPath(dosPath, forCreate, &w);
  if (r < 0) return r;
  *hostPath = HostPathOf(w);
  return 0;
}

int DosFs::HostSpelling(const char* dosPath, size_t cap, std::string* shown) const {
  Walk w;
  const int r = WalkPath(dosPath, false, &w);
  if (r < 0) return r;
  const std::string path = dosPath;
  shown->clear();
  if (path.size() >= 2 && path[1] == ':') shown->assign(path, 0, 2);
  if (w.absolute) *shown += '\\';
  if (w.rel == ".") {
    if (shown->empty()) *shown = ".";
    *shown = names::CutSjis(*shown, cap);
    return 0;
  }
  // The walk's host path: ".." for each step up, then the host names.
  size_t start = 0;
  while (start <= w.rel.size()) {
    size_t end = w.rel.find('/', start);
    if (end == std::string::npos) end = w.rel.size();
    if (start > 0) *shown += '\\';
    *shown += names::ShownSjis(w.rel.substr(start, end - start));
    start = end + 1;
  }
  *shown = names::CutSjis(*shown, cap);
  return 0;
}

bool DosFs::DosSpellingOf(const std::string& hostPath, std::string* dos) {
  struct stat st;
  if (hostPath.empty() || lstat(hostPath.c_str(), &st) != 0) return false;
  const bool absolute = hostPath[0] == '/';
  std::string folder = absolute ? "/" : ".";
  *dos = absolute ? "/" : "";
  bool first = true;
  size_t start = 0;
  while (start < hostPath.size()) {
    size_t end = hostPath.find('/', start);
    if (end == std::string::npos) end = hostPath.size();
    const std::string name = hostPath.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    std::string shown;
    if (name == "." || name == "..") {
      shown = name;
    } else {
      std::string sjis;
      bool asIs = names::ExactSjis(name, &sjis) && !sjis.empty() && !names::HasForbidden(sjis) &&
                  sjis.back() != '.' && sjis.back() != ' ';
      for (size_t i = 0; asIs && i < sjis.size(); i += names::CharLength(sjis, i)) {
        asIs = names::CharLength(sjis, i) == 2 || sjis[i] != '\\';
      }
      shown = asIs ? sjis : DosNameIn(AT_FDCWD, folder, name);
      if (shown.empty()) return false;
    }
    if (!first) *dos += '/';
    *dos += shown;
    first = false;
    folder = Join(folder, name);
  }
  return true;
}

std::vector<DosFs::Entry> DosFs::List(const std::string& hostDir) {
  const FolderListing* listing = ListFolder(AT_FDCWD, hostDir);
  return listing == nullptr ? std::vector<Entry>() : listing->entries();
}

std::string DosFs::DosNameOf(const std::string& hostDir, const std::string& hostName) {
  const FolderListing* listing = ListFolder(AT_FDCWD, hostDir);
  const FolderEntry* e = listing == nullptr ? nullptr : listing->FindHost(hostName);
  return e == nullptr ? std::string() : e->dos;
}

// A link is followed only when the user owns it (so a link another user
// planted in a shared folder never leads a program's writes into a file of
// the user's), hop after hop, up to 40 hops as the kernel allows; the file
// it ends at need not exist, but its folder must.
int DosFs::RealFile(const char* dosPath, std::string* folder, std::string* name) const {
  Walk w;
  const int r = WalkPath(dosPath, true, &w);
  if (r < 0) return r;
  if (w.isDir && w.exists) return -plat::kErrAccessDenied;
  std::string path = HostPathOf(w);
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || st.st_uid != geteuid()) break;
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) break;
    const std::string to(target, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    path = to[0] == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
  }
  const size_t slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  char real[PATH_MAX];
  if (name->empty() || realpath(parent.c_str(), real) == nullptr) return -kErrPathNotFound;
  *folder = real;
  return 0;
}

int DosFs::TrueName(const char* path, char* out, uint16_t cap) const {
  std::string folder, name;
  const int r = RealFile(path, &folder, &name);
  if (r < 0) return r;
  int best = -1;
  std::string rest;
  for (int i = 0; i < 26; ++i) {
    const Drive& d = drives_[i];
    if (d.root < 0 || !BelowRoot(d.hostRoot, folder, &rest)) continue;
    if (best < 0 || d.hostRoot.size() > drives_[best].hostRoot.size()) best = i;
  }
  if (best < 0) return -kErrPathNotFound;  // the link leads off every drive
  BelowRoot(drives_[best].hostRoot, folder, &rest);
  // The name as its folder lists it; a file still to be made keeps its
  // spelling, so that making it makes the very file a link leads to.
  std::string dosName = DosNameIn(AT_FDCWD, folder, name);
  if (dosName.empty() && !names::ExactSjis(name, &dosName)) return -kErrPathNotFound;
  std::string dos = DosPathBelow(drives_[best].hostRoot, rest);
  if (dos.back() != '\\') dos += '\\';
  const std::string full = std::string(1, static_cast<char>('A' + best)) + ":" + dos + dosName;
  if (full.size() + 1 > cap) return -kErrPathNotFound;
  memcpy(out, full.c_str(), full.size() + 1);
  return 0;
}

}  // namespace hostfs
