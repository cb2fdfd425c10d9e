// DOS files, folders and names over host folders.
//
// Every lookup reads the host folder and gives each entry the name DOS shows
// for it: the entry's own name, upper-cased, when it has a Shift-JIS form
// that fits 8.3; otherwise a short alias made the way DOSBox makes them
// (first six valid characters, "~N", first three of the extension). Names
// that fit claim their DOS names first, then aliases are handed out in host
// name order, so an alias is the same on every lookup while the folder stays
// the same.
#include "dosfs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform.h"

namespace hostfs {
namespace {

using plat::kErrAccessDenied;
using plat::kErrBadHandle;
using plat::kErrFileNotFound;
using plat::kErrFunction;
using plat::kErrInvalidDrive;
using plat::kErrPathNotFound;
using plat::kErrReadFault;
using plat::kErrTooManyFiles;
using plat::kErrWriteFault;

// ---- Shift-JIS bytes --------------------------------------------------------

bool IsLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Bytes of the character at s[i]: 2 for a lead byte followed by a trail byte.
size_t CharLength(const std::string& s, size_t i) {
  const uint8_t b = static_cast<uint8_t>(s[i]);
  return IsLead(b) && i + 1 < s.size() && IsTrail(static_cast<uint8_t>(s[i + 1])) ? 2 : 1;
}

// ASCII letters upper-cased; the second byte of a two-byte character is left
// alone (it may lie in the range of a..z).
std::string UpperSjis(const std::string& s) {
  std::string out = s;
  for (size_t i = 0; i < out.size();) {
    const size_t n = CharLength(out, i);
    if (n == 1 && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
    i += n;
  }
  return out;
}

// The longest prefix of `s` of at most `cap` bytes that does not split a
// two-byte character.
std::string CutSjis(const std::string& s, size_t cap) {
  size_t end = 0;
  while (end < s.size()) {
    const size_t n = CharLength(s, end);
    if (end + n > cap) break;
    end += n;
  }
  return s.substr(0, end);
}

// Splits a DOS path at "\" and "/" (never at the second byte of a two-byte
// character, which may be 5Ch); empty components are dropped.
std::vector<std::string> SplitDosPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = 0; i < path.size();) {
    const size_t n = CharLength(path, i);
    if (n == 1 && (path[i] == '\\' || path[i] == '/')) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.append(path, i, n);
    }
    i += n;
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// ---- Conversion -------------------------------------------------------------

size_t Utf8Length(const char* p, size_t left) {
  const uint8_t b = static_cast<uint8_t>(*p);
  size_t n = b >= 0xF0 && b <= 0xF7 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (b >= 0xF8) n = 1;
  size_t len = 1;
  while (len < n && len < left && (static_cast<uint8_t>(p[len]) & 0xC0) == 0x80) ++len;
  return len;
}

size_t SjisLength(const char* p, size_t left) {
  return left >= 2 && IsLead(static_cast<uint8_t>(p[0])) && IsTrail(static_cast<uint8_t>(p[1])) ? 2
                                                                                                : 1;
}

// One iconv direction. CP932 keeps 5Ch as the backslash and 7Eh as the
// tilde, as the AX shows them (plain SHIFT_JIS would make them yen and
// overline).
class Converter {
 public:
  Converter(const char* to, const char* from, bool fromUtf8)
      : cd_(iconv_open(to, from)), fromUtf8_(fromUtf8) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in`, dropping characters the target has no form for (and
  // malformed input). *lossless tells whether anything was dropped.
  std::string Run(const std::string& in, bool* lossless) {
    *lossless = true;
    std::string out;
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {  // no CP932 module: ASCII only
      for (char c : in) {
        if (static_cast<uint8_t>(c) < 0x80) {
          out += c;
        } else {
          *lossless = false;
        }
      }
      return out;
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buffer[256];
    while (left > 0) {
      char* dst = buffer;
      size_t room = sizeof buffer;
      const size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buffer, static_cast<size_t>(dst - buffer));
      if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
      *lossless = false;
      if (errno != EILSEQ) break;  // EINVAL: a character cut off at the end
      const size_t skip = fromUtf8_ ? Utf8Length(src, left) : SjisLength(src, left);
      src += skip;
      left -= skip;
    }
    return out;
  }

 private:
  iconv_t cd_;
  bool fromUtf8_;
};

Converter& ToUtf8() {
  thread_local Converter c("UTF-8", "CP932", false);
  return c;
}
Converter& ToSjis() {
  thread_local Converter c("CP932", "UTF-8", true);
  return c;
}

// The Shift-JIS form of a host name, when it has one that converts back to
// exactly the same host name.
bool ExactSjis(const std::string& utf8, std::string* sjis) {
  bool lossless = false;
  *sjis = ToSjis().Run(utf8, &lossless);
  if (!lossless) return false;
  bool back = false;
  return ToUtf8().Run(*sjis, &back) == utf8 && back;
}

// ---- DOS names --------------------------------------------------------------

// A one-byte character allowed in an 8.3 name (after upper-casing).
bool IsNameByte(uint8_t b) {
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) return true;
  if (b >= 0xA1 && b <= 0xDF) return true;  // half-width katakana
  return b != 0 && strchr("!#$%&'()-@^_`{}~", b) != nullptr;
}

// True when the upper-cased Shift-JIS name is a valid 8.3 name as it stands.
bool FitsShortName(const std::string& name) {
  size_t base = 0, ext = 0;
  bool dot = false;
  for (size_t i = 0; i < name.size();) {
    const size_t n = CharLength(name, i);
    const uint8_t b = static_cast<uint8_t>(name[i]);
    if (n == 2) {
      (dot ? ext : base) += 2;
    } else if (b == '.') {
      if (dot || i == 0) return false;
      dot = true;
    } else if (IsLead(b) || !IsNameByte(b)) {
      return false;
    } else {
      ++(dot ? ext : base);
    }
    i += n;
  }
  return base >= 1 && base <= 8 && ext <= 3 && !(dot && ext == 0);
}

// Keeps only the characters an 8.3 name may hold.
std::string NameCharacters(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const size_t n = CharLength(s, i);
    if (n == 2 || IsNameByte(static_cast<uint8_t>(s[i]))) out.append(s, i, n);
    i += n;
  }
  return out;
}

// The stem (up to six characters) and extension (up to three) an alias is
// made of, from the Shift-JIS characters of the host name that have one.
void AliasParts(const std::string& hostName, std::string* stem, std::string* ext) {
  bool lossless = false;
  std::string s = UpperSjis(ToSjis().Run(hostName, &lossless));
  size_t first = 0;
  while (first < s.size() && s[first] == '.') ++first;
  s.erase(0, first);
  size_t lastDot = std::string::npos;
  for (size_t i = 0; i < s.size();) {
    const size_t n = CharLength(s, i);
    if (n == 1 && s[i] == '.') lastDot = i;
    i += n;
  }
  if (lastDot == std::string::npos) {
    *stem = CutSjis(NameCharacters(s), 6);
    ext->clear();
  } else {
    *stem = CutSjis(NameCharacters(s.substr(0, lastDot)), 6);
    *ext = CutSjis(NameCharacters(s.substr(lastDot + 1)), 3);
  }
}

using Entry = DosFs::Entry;

// The entries of a host folder with their DOS names.
std::vector<Entry> ListFolder(const std::string& hostDir) {
  std::vector<Entry> entries;
  DIR* dir = opendir(hostDir.c_str());
  if (dir == nullptr) return entries;
  while (const dirent* d = readdir(dir)) {
    if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
    entries.push_back(Entry{d->d_name, std::string()});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.host < b.host; });

  std::set<std::string> taken;
  for (Entry& e : entries) {
    std::string sjis;
    if (!ExactSjis(e.host, &sjis)) continue;
    const std::string upper = UpperSjis(sjis);
    if (FitsShortName(upper) && taken.insert(upper).second) e.dos = upper;
  }
  for (Entry& e : entries) {
    if (!e.dos.empty()) continue;
    std::string stem, ext;
    AliasParts(e.host, &stem, &ext);
    for (int n = 1;; ++n) {
      const std::string suffix = "~" + std::to_string(n);
      std::string alias = CutSjis(stem, 8 - suffix.size()) + suffix;
      if (!ext.empty()) alias += "." + ext;
      if (taken.insert(alias).second) {
        e.dos = alias;
        break;
      }
    }
  }
  return entries;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() != '/') return dir + "/" + name;
  return dir + name;
}

// Finds the host entry a DOS name component means: its DOS name (or alias),
// or else the host name itself without regard to case, so that a long name
// typed in full also opens its file.
bool FindEntry(const std::string& hostDir, const std::string& component, Entry* found) {
  const std::vector<Entry> entries = ListFolder(hostDir);
  const std::string upper = UpperSjis(component);
  for (const Entry& e : entries) {
    if (e.dos == upper) {
      *found = e;
      return true;
    }
  }
  bool lossless = false;
  const std::string utf8 = ToUtf8().Run(component, &lossless);
  if (!lossless) return false;
  for (const Entry& e : entries) {
    if (e.host.size() == utf8.size() &&
        strncasecmp(e.host.c_str(), utf8.c_str(), utf8.size()) == 0) {
      *found = e;
      return true;
    }
  }
  return false;
}

// Characters no DOS name may hold (the separators are split off earlier).
bool HasForbidden(const std::string& c) {
  for (size_t i = 0; i < c.size();) {
    const size_t n = CharLength(c, i);
    const uint8_t b = static_cast<uint8_t>(c[i]);
    if (n == 1 && (b < 0x20 || strchr("\"*?<>|:", b) != nullptr)) return true;
    i += n;
  }
  return false;
}

// True when a new file or folder may be created under this name as typed:
// nothing a DOS name may not hold, whole Shift-JIS characters only.
bool CreatableName(const std::string& c) {
  for (size_t i = 0; i < c.size();) {
    const size_t n = CharLength(c, i);
    const uint8_t b = static_cast<uint8_t>(c[i]);
    if (n == 1 && (IsLead(b) || b == 0x80 || b == 0xA0 || b >= 0xFD || b == 0x7F ||
                   strchr(" +,;=[]", b) != nullptr)) {
      return false;
    }
    i += n;
  }
  return !HasForbidden(c);
}

bool IsReadOnly(const struct stat& st) { return (st.st_mode & 0222) == 0; }

int FromErrno(int error, int otherwise) {
  switch (error) {
    case ENOENT:
      return -kErrFileNotFound;
    case ENOTDIR:
      return -kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
      return -kErrAccessDenied;
    case EMFILE:
    case ENFILE:
      return -kErrTooManyFiles;
    default:
      return otherwise;
  }
}

}  // namespace

std::string SjisToUtf8(const std::string& sjis) {
  bool lossless = false;
  return ToUtf8().Run(sjis, &lossless);
}

std::string Utf8ToSjis(const std::string& utf8) {
  bool lossless = false;
  return ToSjis().Run(utf8, &lossless);
}

// ---- Paths ------------------------------------------------------------------

// A DOS path walked down from its drive's root.
struct DosFs::Walk {
  int drive = 0;
  std::vector<std::string> dos;   // DOS names from the root down
  std::vector<std::string> host;  // the matching host names
  std::string hostPath;
  bool exists = true;
  bool isDir = true;

  std::string DosPath() const {
    std::string p;
    for (const std::string& d : dos) p += "\\" + d;
    return p.empty() ? "\\" : p;
  }
};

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
  if (d.hostRoot.empty()) return -kErrInvalidDrive;

  const std::string rest = path.substr(start);
  const bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  std::vector<std::string> parts;
  size_t fromCurrent = 0;
  if (!absolute) {
    parts = SplitDosPath(d.current);
    fromCurrent = parts.size();
  }
  for (const std::string& p : SplitDosPath(rest)) parts.push_back(p);

  *out = Walk();
  out->drive = drive;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string c = parts[i];
    const bool last = i + 1 == parts.size();
    if (c == "." || c == "..") {
      // ".." at the root stays there: a path never leaves its drive's folder.
      if (c == ".." && !out->dos.empty()) {
        out->dos.pop_back();
        out->host.pop_back();
      }
      out->exists = out->isDir = true;
      continue;
    }
    // DOS ignores dots at the end of a name: "A." is "A".
    while (!c.empty() && c.back() == '.') c.pop_back();
    // Only the last name of a lookup can be "not found"; any other is "no path".
    const int missing =
        i < fromCurrent || !last || mayBeNew ? -kErrPathNotFound : -kErrFileNotFound;
    if (c.empty() || HasForbidden(c)) return missing;

    std::string dir = d.hostRoot;
    for (const std::string& h : out->host) dir = Join(dir, h);
    Entry e;
    if (FindEntry(dir, c, &e)) {
      struct stat st;
      const bool isDir = stat(Join(dir, e.host).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      if (!last && !isDir) return -kErrPathNotFound;
      out->dos.push_back(e.dos);
      out->host.push_back(e.host);
      out->exists = true;
      out->isDir = isDir;
    } else {
      if (i < fromCurrent || !last) return -kErrPathNotFound;
      if (!mayBeNew) return -kErrFileNotFound;
      bool lossless = false;
      const std::string hostName = ToUtf8().Run(c, &lossless);
      if (!lossless || !CreatableName(c) || hostName.size() > NAME_MAX) return -kErrPathNotFound;
      out->dos.push_back(UpperSjis(c));
      out->host.push_back(hostName);
      out->exists = false;
      out->isDir = false;
    }
  }
  out->hostPath = d.hostRoot;
  for (const std::string& h : out->host) out->hostPath = Join(out->hostPath, h);
  return 0;
}

DosFs::~DosFs() { CloseAll(); }

void DosFs::MapDrive(char letter, const std::string& hostRoot) {
  const char upper = static_cast<char>(letter & ~0x20);
  if (upper < 'A' || upper > 'Z' || hostRoot.empty()) return;
  std::string root = hostRoot;
  char real[PATH_MAX];
  if (realpath(hostRoot.c_str(), real) != nullptr) root = real;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  drives_[upper - 'A'].hostRoot = root;
  drives_[upper - 'A'].current = "\\";
}

void DosFs::SetCurrentDrive(uint8_t drive) {
  // Like DOS 0Eh: a drive that does not exist leaves the current one.
  if (drive < 26 && !drives_[drive].hostRoot.empty()) currentDrive_ = drive;
}

uint8_t DosFs::CurrentDrive() const { return currentDrive_; }

int DosFs::CurrentDirectory(uint8_t drive, char* out) const {
  const int index = drive == 0 ? currentDrive_ : drive - 1;
  out[0] = 0;
  if (index >= 26 || drives_[index].hostRoot.empty()) return -kErrInvalidDrive;
  const std::string& current = drives_[index].current;
  if (current.size() - 1 > static_cast<size_t>(kMaxDirectory)) {
    // Only a host folder deeper than DOS can name gets here (the process
    // started in it, or a child went there). DOS has no answer for it; show
    // "..." and the last components that fit.
    const size_t keep = kMaxDirectory - 3;
    size_t cut = 0;
    while (cut < current.size() - keep) cut += CharLength(current, cut);
    while (cut < current.size() && current[cut] != '\\') cut += CharLength(current, cut);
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
  const std::string dos = w.DosPath();
  if (dos.size() - 1 > static_cast<size_t>(kMaxDirectory)) return -kErrPathNotFound;
  drives_[w.drive].current = dos;
  return 0;
}

std::string DosFs::CurrentHostDirectory() const {
  const Drive& d = drives_[currentDrive_];
  if (d.hostRoot.empty()) return std::string();
  const std::string path = std::string(1, static_cast<char>('A' + currentDrive_)) + ":" + d.current;
  Walk w;
  if (WalkPath(path.c_str(), false, &w) == 0 && w.isDir) return w.hostPath;
  return d.hostRoot;
}

int DosFs::SetCurrentFromHost(const std::string& hostDir) {
  char buffer[PATH_MAX];
  if (realpath(hostDir.c_str(), buffer) == nullptr) return -kErrPathNotFound;
  const std::string real = buffer;
  int best = -1;
  for (int i = 0; i < 26; ++i) {
    const std::string& root = drives_[i].hostRoot;
    if (root.empty()) continue;
    const bool under = real == root || root == "/" ||
                       (real.compare(0, root.size(), root) == 0 && real[root.size()] == '/');
    if (under && (best < 0 || root.size() > drives_[best].hostRoot.size())) best = i;
  }
  if (best < 0) return -kErrPathNotFound;
  const std::string& root = drives_[best].hostRoot;
  std::string dir = root, dos;
  for (const std::string& name : SplitDosPath(real.substr(root == "/" ? 0 : root.size()))) {
    const std::string shown = DosNameOf(dir, name);
    if (shown.empty()) return -kErrPathNotFound;
    dos += "\\" + shown;
    dir = Join(dir, name);
  }
  // A host folder may be deeper than DOS could name it: it is kept whole, so
  // that files still resolve there; CurrentDirectory shows its end.
  drives_[best].current = dos.empty() ? "\\" : dos;
  currentDrive_ = static_cast<uint8_t>(best);
  return 0;
}

int DosFs::Resolve(const char* dosPath, bool forCreate, std::string* hostPath) const {
  Walk w;
  const int r = WalkPath(dosPath, forCreate, &w);
  if (r < 0) return r;
  *hostPath = w.hostPath;
  return 0;
}

std::vector<DosFs::Entry> DosFs::List(const std::string& hostDir) { return ListFolder(hostDir); }

std::string DosFs::DosNameOf(const std::string& hostDir, const std::string& hostName) {
  for (const Entry& e : ListFolder(hostDir)) {
    if (e.host == hostName) return e.dos;
  }
  return std::string();
}

// ---- Handles ----------------------------------------------------------------

int DosFs::FreeHandle() const {
  for (int h = kFirstFileHandle; h < 20; ++h) {
    if (handles_[h].fd < 0) return h;
  }
  return -1;
}

DosFs::Handle* DosFs::Lookup(int handle) {
  if (handle < kFirstFileHandle || handle >= 20 || handles_[handle].fd < 0) return nullptr;
  return &handles_[handle];
}

int DosFs::Open(const char* path, uint8_t access) {
  const uint8_t mode = access & 0x07;  // the sharing and inheritance bits do not matter here
  if (mode > plat::kOpenReadWrite) return -kErrInvalidAccess;
  const int h = FreeHandle();
  if (h < 0) return -kErrTooManyFiles;
  Walk w;
  const int r = WalkPath(path, false, &w);
  if (r < 0) return r;
  struct stat st;
  if (stat(w.hostPath.c_str(), &st) != 0) return -kErrFileNotFound;
  if (!S_ISREG(st.st_mode)) return -kErrAccessDenied;
  // The owner's write bits play the DOS read-only attribute; checked here
  // because open() would let root write anyway.
  if (mode != plat::kOpenRead && IsReadOnly(st)) return -kErrAccessDenied;
  const int flags = mode == plat::kOpenRead    ? O_RDONLY
                    : mode == plat::kOpenWrite ? O_WRONLY
                                               : O_RDWR;
  const int fd = open(w.hostPath.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno, -kErrAccessDenied);
  handles_[h] = Handle{fd, false, mode};
  return h;
}

int DosFs::CreateWithMode(const char* path, unsigned mode, bool forceMode, bool mustBeNew) {
  if (faults.createRefused) return -kErrAccessDenied;
  const int h = FreeHandle();
  if (h < 0) return -kErrTooManyFiles;
  Walk w;
  const int r = WalkPath(path, true, &w);
  if (r < 0) return r;
  if (mustBeNew) {
    if (w.exists) return -plat::kErrFileExists;
    // O_EXCL refuses any entry that appeared since the walk, a link above all.
    const int fd = open(w.hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return errno == EEXIST ? -plat::kErrFileExists : FromErrno(errno, -kErrAccessDenied);
    if (forceMode && fchmod(fd, mode) != 0) {
      close(fd);
      unlink(w.hostPath.c_str());
      return -kErrAccessDenied;
    }
    handles_[h] = Handle{fd, false, plat::kOpenReadWrite};
    return h;
  }
  if (w.exists) {
    struct stat st;
    if (w.isDir || stat(w.hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || IsReadOnly(st)) {
      return -kErrAccessDenied;
    }
  }
  const int fd = open(w.hostPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return FromErrno(errno, -kErrAccessDenied);
  if (forceMode && fchmod(fd, mode) != 0) {
    close(fd);
    return -kErrAccessDenied;
  }
  handles_[h] = Handle{fd, false, plat::kOpenReadWrite};
  return h;
}

int DosFs::Create(const char* path) { return CreateWithMode(path, 0666, false, false); }

int DosFs::CreateNew(const char* path, bool ownerOnly) {
  return ownerOnly ? CreateWithMode(path, 0600, true, true) : CreateWithMode(path, 0666, false, true);
}

int DosFs::Read(int handle, void* buffer, uint16_t count) {
  Handle* p = Lookup(handle);
  if (p == nullptr) return -kErrBadHandle;
  if (p->access == plat::kOpenWrite) return -kErrAccessDenied;
  if (faults.readError) return -kErrReadFault;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = read(p->fd, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<int>(done) : -kErrReadFault;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done);
}

int DosFs::Write(int handle, const void* buffer, uint16_t count) {
  Handle* p = Lookup(handle);
  if (p == nullptr) return -kErrBadHandle;
  if (p->access == plat::kOpenRead) return -kErrAccessDenied;
  p->written = true;
  if (count == 0) {
    // DOS 40h with no bytes sets the file's end at the current position.
    const off_t at = lseek(p->fd, 0, SEEK_CUR);
    if (at < 0 || ftruncate(p->fd, at) != 0) return -kErrWriteFault;
    return 0;
  }
  if (faults.writeErrorAfterBytes >= 0 && bytesWritten_ + count > faults.writeErrorAfterBytes) {
    return -kErrWriteFault;
  }
  size_t allowed = count;
  if (faults.diskFullAfterBytes >= 0) {
    const long room = std::max(0L, faults.diskFullAfterBytes - bytesWritten_);
    allowed = std::min<size_t>(allowed, static_cast<size_t>(room));
  }
  // A full disk shows as a short count, not an error, as on DOS.
  size_t done = 0;
  while (done < allowed) {
    const ssize_t n = write(p->fd, static_cast<const char*>(buffer) + done, allowed - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSPC || done > 0) break;
      return -kErrWriteFault;
    }
    done += static_cast<size_t>(n);
  }
  bytesWritten_ += static_cast<long>(done);
  return static_cast<int>(done);
}

int DosFs::Close(int handle) {
  Handle* p = Lookup(handle);
  if (p == nullptr) return -kErrBadHandle;
  const bool written = p->written;
  const int r = close(p->fd);
  *p = Handle();
  if (r != 0 && errno != EINTR) return -kErrWriteFault;
  if (faults.closeError && written) return -kErrWriteFault;
  return 0;
}

int32_t DosFs::Seek(int handle, int32_t offset, uint8_t from) {
  Handle* p = Lookup(handle);
  if (p == nullptr) return -kErrBadHandle;
  if (from > plat::kSeekEnd) return -kErrFunction;
  const int whence = from == plat::kSeekStart     ? SEEK_SET
                     : from == plat::kSeekCurrent ? SEEK_CUR
                                                  : SEEK_END;
  const off_t at = lseek(p->fd, offset, whence);
  if (at < 0) return -kErrFunction;
  return at > INT32_MAX ? INT32_MAX : static_cast<int32_t>(at);
}

void DosFs::CloseAll() {
  for (Handle& h : handles_) {
    if (h.fd >= 0) close(h.fd);
    h = Handle();
  }
}

// ---- Names ------------------------------------------------------------------

int DosFs::Delete(const char* path) {
  Walk w;
  const int r = WalkPath(path, false, &w);
  if (r < 0) return r;
  struct stat st;
  if (w.isDir || lstat(w.hostPath.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    return -kErrAccessDenied;
  if (!S_ISLNK(st.st_mode) && IsReadOnly(st)) return -kErrAccessDenied;
  if (unlink(w.hostPath.c_str()) != 0) return FromErrno(errno, -kErrAccessDenied);
  return 0;
}

// The two paths of a move: `from` must exist, `to` may be new, and both lie
// on one drive.
int DosFs::WalkMove(const char* from, const char* to, Walk* a, Walk* b) const {
  if (faults.renameError) return -kErrAccessDenied;
  int r = WalkPath(from, false, a);
  if (r < 0) return r;
  r = WalkPath(to, true, b);
  if (r < 0) return r;
  return a->drive == b->drive ? 0 : -kErrNotSameDevice;
}

int DosFs::Rename(const char* from, const char* to) {
  Walk a, b;
  const int r = WalkMove(from, to, &a, &b);
  if (r < 0) return r;
  if (a.host.empty() || b.exists) return -kErrAccessDenied;  // the root, or the new name is taken
  if (rename(a.hostPath.c_str(), b.hostPath.c_str()) != 0)
    return FromErrno(errno, -kErrAccessDenied);
  return 0;
}

int DosFs::Replace(const char* from, const char* to) {
  Walk a, b;
  const int r = WalkMove(from, to, &a, &b);
  if (r < 0) return r;
  if (a.isDir || a.host.empty()) return -kErrAccessDenied;
  if (b.exists) {
    struct stat st;
    if (b.isDir || stat(b.hostPath.c_str(), &st) != 0 || IsReadOnly(st)) return -kErrAccessDenied;
    if (b.hostPath == a.hostPath) return 0;
  }
  if (rename(a.hostPath.c_str(), b.hostPath.c_str()) != 0)
    return FromErrno(errno, -kErrAccessDenied);
  return 0;
}

int DosFs::MakeDirectory(const char* path) {
  Walk w;
  const int r = WalkPath(path, true, &w);
  if (r < 0) return r;
  if (w.exists) return -kErrAccessDenied;
  if (mkdir(w.hostPath.c_str(), 0777) != 0) return FromErrno(errno, -kErrAccessDenied);
  return 0;
}

}  // namespace hostfs
