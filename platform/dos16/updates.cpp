// Files that several programs rewrite at once (platform.h): the full name
// of a file, the lock SHARE gives to share-mode opens, the disk's buffers
// written out, the removal of a scratch file a cut-short run left.
#include "dos.h"
#include "platform.h"
#include "sjis.h"

namespace plat {

namespace {

constexpr int kMaxComponents = 32;

// A full path being built: "X:" and components, each behind a backslash.
// The start of every component is kept, so that ".." can drop the last one
// without walking back over Shift-JIS (a second byte may be 5Ch).
struct FullPath {
  FullPath(char* buffer, int room) : out(buffer), cap(room) {}
  char* out;
  int cap;
  int length = 2;
  int16_t starts[kMaxComponents];
  int count = 0;
  bool fits = true;

  // The components of `text` (separated by "\" or "/"), letters upper-cased.
  void Add(const char* text) {
    for (int i = 0; text[i] != 0;) {
      if (text[i] == '\\' || text[i] == '/') {
        ++i;
        continue;
      }
      int end = i;
      while (text[end] != 0 && text[end] != '\\' && text[end] != '/') {
        end += sjis::IsLead(static_cast<uint8_t>(text[end])) && text[end + 1] != 0 ? 2 : 1;
      }
      Component(text + i, end - i);
      i = end;
    }
  }

  void Component(const char* name, int n) {
    if (n == 1 && name[0] == '.') return;
    if (n == 2 && name[0] == '.' && name[1] == '.') {
      if (count > 0) length = starts[--count] - 1;
      return;
    }
    if (count == kMaxComponents || length + 1 + n >= cap) {
      fits = false;
      return;
    }
    out[length++] = '\\';
    starts[count++] = static_cast<int16_t>(length);
    for (int k = 0; k < n; ++k) {
      char c = name[k];
      if (sjis::IsLead(static_cast<uint8_t>(c)) && k + 1 < n) {
        out[length++] = c;
        c = name[++k];
      } else if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 0x20);
      }
      out[length++] = c;
    }
  }
};

// INT 2Fh AX=1000h: SHARE answers AL = FFh when it is installed. Without
// it DOS ignores sharing modes, and a share-mode open locks nothing.
bool ShareInstalled() {
  uint16_t ax = 0x1000;
  asm volatile("int $0x2f" : "+a"(ax) : : "bx", "cx", "dx", "si", "di", "cc", "memory");
  return (ax & 0xFF) == 0xFF;
}

// The lock file's path: the folder of the file `path` names, and
// FILELOCK.$$L. False when it does not fit.
bool LockFilePath(const char* path, char* out, uint16_t cap) {
  if (FileTrueName(path, out, cap) < 0) return false;
  int folderEnd = 0;
  for (int i = 0; out[i] != 0; ++i) {
    if (sjis::IsLead(static_cast<uint8_t>(out[i])) && out[i + 1] != 0) {
      ++i;
    } else if (out[i] == '\\') {
      folderEnd = i + 1;
    }
  }
  constexpr char kName[] = "FILELOCK.$$L";
  if (folderEnd + static_cast<int>(sizeof kName) > cap) return false;
  for (int k = 0; k < static_cast<int>(sizeof kName); ++k) out[folderEnd + k] = kName[k];
  return true;
}

int PathCall(uint16_t ax, const char* path) {
  dos::Regs r;
  r.ax = ax;
  r.dx = dos::Offset(path);
  const bool carry = dos::Int21(r);
  return dos::Result(r, carry);
}

// Hundredths of a second since midnight, for a wait (DOS 2Ch).
long Hundredths() {
  Time t;
  GetTime(&t);
  return ((t.hour * 60L + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

constexpr long kLockWaitHundredths = 500;
constexpr int kErrSharingViolation = 32;

}  // namespace

int FileTrueName(const char* path, char* out, uint16_t cap) {
  if (cap < 4) return -kErrPathNotFound;
  FullPath full(out, cap);
  uint8_t drive = CurrentDrive();
  if (path[0] != 0 && path[1] == ':') {
    const char letter = static_cast<char>(path[0] & ~0x20);
    if (letter < 'A' || letter > 'Z') return -kErrPathNotFound;
    drive = static_cast<uint8_t>(letter - 'A');
    path += 2;
  }
  out[0] = static_cast<char>('A' + drive);
  out[1] = ':';
  if (path[0] != '\\' && path[0] != '/') {
    char current[64];
    if (CurrentDirectory(static_cast<uint8_t>(drive + 1), current) < 0) return -kErrPathNotFound;
    full.Add(current);
  }
  full.Add(path);
  if (!full.fits) return -kErrPathNotFound;
  if (full.count == 0) out[full.length++] = '\\';
  out[full.length] = 0;
  return 0;
}

int FileLock(const char* path) {
  if (!ShareInstalled()) return -kErrFunction;
  char lockFile[128];
  if (!LockFilePath(path, lockFile, sizeof lockFile)) return -kErrPathNotFound;
  const int made = PathCall(0x5B00, lockFile);  // 5Bh: create new (exists is fine)
  if (made >= 0) FileClose(made);
  // 3Dh, read access, deny all (10h), not inherited by children (80h): a
  // second such open fails with a plain error, never DOS's critical-error
  // prompt, as nothing opens this file in compatibility mode.
  const long start = Hundredths();
  for (;;) {
    const int handle = PathCall(0x3D90, lockFile);
    if (handle >= 0) return handle;
    if (handle != -kErrAccessDenied && handle != -kErrSharingViolation) return handle;
    long waited = Hundredths() - start;
    if (waited < 0) waited += 24L * 60 * 60 * 100;  // past midnight
    if (waited > kLockWaitHundredths) return -kErrAccessDenied;
    uint16_t ax = 0x1680;  // INT 2Fh 1680h: give the time slice to the others
    asm volatile("int $0x2f" : "+a"(ax) : : "bx", "cx", "dx", "si", "di", "cc", "memory");
  }
}

void FileUnlock(int lock, const char* path) {
  if (lock < 0) return;
  FileClose(lock);
  // Another program may hold it already: SHARE then refuses the deletion,
  // and that program deletes it when it lets go.
  char lockFile[128];
  if (LockFilePath(path, lockFile, sizeof lockFile)) FileDelete(lockFile);
}

// 0Dh, disk reset: DOS writes every buffer it holds (a cache such as
// SMARTDRV writes its own too).
int FolderCommit(const char*) {
  dos::Regs r;
  r.ax = 0x0D00;
  dos::Int21(r);
  return 0;
}

int FileDeletePrivate(const char* path) { return FileDelete(path); }

bool ExecTakesText(const char*) { return true; }

}  // namespace plat
