// The DOS file services over host files: handles, reads and writes with the
// fault plan, and the services that change names (create, delete, rename,
// replace, make folder). Every path goes through the walk (paths.cpp) and
// every host call is made relative to the folder the walk started from.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

#include "dosfs.h"
#include "platform.h"

namespace hostfs {

using plat::kErrAccessDenied;
using plat::kErrBadHandle;
using plat::kErrFileExists;
using plat::kErrFileNotFound;
using plat::kErrFunction;
using plat::kErrReadFault;
using plat::kErrTooManyFiles;
using plat::kErrWriteFault;

namespace {

bool IsReadOnly(const struct stat& st) { return (st.st_mode & 0222) == 0; }

int FromErrno(int error, int otherwise) {
  switch (error) {
    case ENOENT: return -kErrFileNotFound;
    case ENOTDIR: return -plat::kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST: return -kErrAccessDenied;
    case EMFILE:
    case ENFILE: return -kErrTooManyFiles;
    default: return otherwise;
  }
}

}  // namespace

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

// The file a DOS path names, links followed as an open follows them:
// nothing there is file not found, anything but a file (a folder, a FIFO, a
// device) access denied, as DOS refuses to open a folder.
int DosFs::StatFile(const char* path, Walk* w, struct stat* st) const {
  const int r = WalkPath(path, false, w);
  if (r < 0) return r;
  if (fstatat(w->base, w->rel.c_str(), st, 0) != 0) return -kErrFileNotFound;
  return S_ISREG(st->st_mode) ? 0 : -kErrAccessDenied;
}

int DosFs::Open(const char* path, uint8_t access) {
  const uint8_t mode = access & 0x07;  // the sharing and inheritance bits do not matter here
  if (mode > plat::kOpenReadWrite) return -kErrInvalidAccess;
  const int h = FreeHandle();
  if (h < 0) return -kErrTooManyFiles;
  Walk w;
  struct stat st;
  const int r = StatFile(path, &w, &st);
  if (r < 0) return r;
  // The owner's write bits play the DOS read-only attribute; checked here
  // because open() would let root write anyway.
  if (mode != plat::kOpenRead && IsReadOnly(st)) return -kErrAccessDenied;
  const int flags = mode == plat::kOpenRead    ? O_RDONLY
                    : mode == plat::kOpenWrite ? O_WRONLY
                                               : O_RDWR;
  const int fd = openat(w.base, w.rel.c_str(), flags | O_CLOEXEC);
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
  int flags = O_RDWR | O_CREAT | O_CLOEXEC;
  if (mustBeNew) {
    if (w.exists) return -kErrFileExists;
    // O_EXCL refuses any entry that appeared since the walk, a link above
    // all, wherever it leads.
    flags |= O_EXCL | O_NOFOLLOW;
  } else {
    if (w.exists) {
      struct stat st;
      if (w.isDir || fstatat(w.base, w.rel.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode) ||
          IsReadOnly(st)) {
        return -kErrAccessDenied;
      }
    }
    flags |= O_TRUNC;
  }
  const int fd = openat(w.base, w.rel.c_str(), flags, mode);
  if (fd < 0) {
    if (mustBeNew && errno == EEXIST) return -kErrFileExists;
    return FromErrno(errno, -kErrAccessDenied);
  }
  if (forceMode && fchmod(fd, mode) != 0) {
    close(fd);
    if (mustBeNew) unlinkat(w.base, w.rel.c_str(), 0);
    return -kErrAccessDenied;
  }
  handles_[h] = Handle{fd, false, plat::kOpenReadWrite};
  return h;
}

int DosFs::Create(const char* path) { return CreateWithMode(path, 0666, false, false); }

int DosFs::CreateNewLike(const char* path, int model) {
  Handle* p = Lookup(model);
  struct stat st;
  if (p == nullptr || fstat(p->fd, &st) != 0) return -kErrBadHandle;
  return CreateWithMode(path, st.st_mode & 0777, true, true);
}

int DosFs::CreateNew(const char* path, bool ownerOnly) {
  return ownerOnly ? CreateWithMode(path, 0600, true, true)
                   : CreateWithMode(path, 0666, false, true);
}

int DosFs::Read(int handle, void* buffer, uint32_t count) {
  Handle* p = Lookup(handle);
  if (p == nullptr) return -kErrBadHandle;
  if (p->access == plat::kOpenWrite) return -kErrAccessDenied;
  if (faults.readError) return -kErrReadFault;
  if (faults.readErrorAfterBytes >= 0 && bytesRead_ + count > faults.readErrorAfterBytes) {
    return -kErrReadFault;
  }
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
  bytesRead_ += static_cast<long>(done);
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

int DosFs::Commit(int handle) {
  Handle* p = Lookup(handle);
  if (p == nullptr) return -kErrBadHandle;
  if (faults.commitError) return -kErrWriteFault;
  while (fsync(p->fd) != 0) {
    if (errno == EINTR) continue;
    // A handle that cannot be synced (a device, a pipe) has nothing to wait for.
    if (errno == EINVAL || errno == EROFS) return 0;
    return -kErrWriteFault;
  }
  return 0;
}

int DosFs::SecureRoom(int handle, int64_t offset, int64_t count) {
  Handle* p = Lookup(handle);
  if (p == nullptr) return -kErrBadHandle;
  if (p->access == plat::kOpenRead) return -kErrAccessDenied;
  if (offset < 0 || count < 0) return -kErrFunction;
  struct stat st;
  if (fstat(p->fd, &st) != 0) return -kErrWriteFault;
  const int64_t end = offset + count;
  const int64_t inside = std::max<int64_t>(0, std::min<int64_t>(end, st.st_size) - offset);
  const int64_t past = end - std::max<int64_t>(offset, st.st_size);
  // The fault plan's disk holds diskFullAfterBytes bytes; a file grows into it.
  if (past > 0 && faults.diskFullAfterBytes >= 0 &&
      bytesWritten_ + past > faults.diskFullAfterBytes)
    return -plat::kErrDiskFull;
  // fallocate itself, not posix_fallocate: where a file system cannot
  // allocate, glibc's stand-in would write zero bytes into the file one by
  // one, behind the back of any other program writing it.
  auto allocate = [&](int mode, int64_t at, int64_t length) {
    while (fallocate(p->fd, mode, at, length) != 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return -plat::kErrDiskFull;
      if (errno == EIO) return -kErrWriteFault;
      return 1;  // this file system cannot allocate: the writes will tell
    }
    return 0;
  };
  if (inside > 0) {
    const int r = allocate(0, offset, inside);
    if (r < 0) return r;
  }
  if (past > 0) {
    // Room past the end without growing the file; where that cannot be
    // done, the free space the file system reports must hold it.
    const int r = allocate(FALLOC_FL_KEEP_SIZE, std::max<int64_t>(offset, st.st_size), past);
    if (r < 0) return r;
    struct statvfs fs;
    if (r > 0 && fstatvfs(p->fd, &fs) == 0 &&
        static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < static_cast<uint64_t>(past))
      return -plat::kErrDiskFull;
  }
  return 0;
}

int64_t DosFs::Seek(int handle, int64_t offset, uint8_t from) {
  Handle* p = Lookup(handle);
  if (p == nullptr) return -kErrBadHandle;
  if (from > plat::kSeekEnd) return -kErrFunction;
  const int whence = from == plat::kSeekStart     ? SEEK_SET
                     : from == plat::kSeekCurrent ? SEEK_CUR
                                                  : SEEK_END;
  const off_t at = lseek(p->fd, offset, whence);
  if (at < 0) return -kErrFunction;
  return at;
}

// A file system without SEEK_DATA (EINVAL) has no holes to tell: all of the
// file may be data. ENXIO: no data from `offset` on.
int64_t DosFs::DataFrom(int handle, int64_t offset, int64_t* end) {
  *end = INT64_MAX;
  Handle* p = Lookup(handle);
  if (p == nullptr) return -kErrBadHandle;
  const off_t kept = lseek(p->fd, 0, SEEK_CUR);
  struct stat st;
  if (kept < 0 || fstat(p->fd, &st) != 0) return offset;
  int64_t data = lseek(p->fd, offset, SEEK_DATA);
  if (data < 0) {
    data = errno == ENXIO ? std::max<int64_t>(offset, st.st_size) : offset;
    *end = errno == ENXIO ? data : INT64_MAX;
  } else {
    const off_t hole = lseek(p->fd, data, SEEK_HOLE);
    *end = hole < 0 ? INT64_MAX : hole;
  }
  lseek(p->fd, kept, SEEK_SET);
  return data;
}

namespace {

void StampOf(const struct stat& st, plat::FileStamp* out) {
  out->size = st.st_size;
  out->changed = static_cast<uint32_t>(st.st_mtim.tv_sec);
  out->changedFine = static_cast<uint32_t>(st.st_mtim.tv_nsec);
  out->device = st.st_dev;
  out->file = st.st_ino;
  out->readOnly = IsReadOnly(st);
}

}  // namespace

int DosFs::StampOfHandle(int handle, plat::FileStamp* out) {
  *out = plat::FileStamp();
  Handle* p = Lookup(handle);
  if (p == nullptr) return -kErrBadHandle;
  struct stat st;
  if (fstat(p->fd, &st) != 0) return FromErrno(errno, -kErrAccessDenied);
  StampOf(st, out);
  return 0;
}

int DosFs::StampOfPath(const char* path, plat::FileStamp* out) const {
  *out = plat::FileStamp();
  Walk w;
  struct stat st;
  const int r = StatFile(path, &w, &st);
  if (r < 0) return r;
  StampOf(st, out);
  return 0;
}

bool DosFs::HandleIsFile(int handle) {
  Handle* p = Lookup(handle);
  struct stat st;
  return p != nullptr && fstat(p->fd, &st) == 0 && S_ISREG(st.st_mode);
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
  if (w.isDir || fstatat(w.base, w.rel.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      S_ISDIR(st.st_mode))
    return -kErrAccessDenied;
  if (!S_ISLNK(st.st_mode) && IsReadOnly(st)) return -kErrAccessDenied;
  if (unlinkat(w.base, w.rel.c_str(), 0) != 0) return FromErrno(errno, -kErrAccessDenied);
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
  if (a.atRoot || b.exists) return -kErrAccessDenied;  // the root, or the new name is taken
  if (renameat(a.base, a.rel.c_str(), b.base, b.rel.c_str()) != 0)
    return FromErrno(errno, -kErrAccessDenied);
  return 0;
}

int DosFs::Replace(const char* from, const char* to) {
  Walk a, b;
  const int r = WalkMove(from, to, &a, &b);
  if (r < 0) return r;
  if (a.isDir || a.atRoot) return -kErrAccessDenied;
  if (b.exists) {
    // The entry itself, not what a link leads to: rename replaces a link.
    struct stat target, source;
    if (fstatat(b.base, b.rel.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISDIR(target.st_mode) || (!S_ISLNK(target.st_mode) && IsReadOnly(target))) {
      return -kErrAccessDenied;
    }
    if (fstatat(a.base, a.rel.c_str(), &source, AT_SYMLINK_NOFOLLOW) == 0 &&
        source.st_dev == target.st_dev && source.st_ino == target.st_ino) {
      return 0;  // one file under two DOS names
    }
  }
  if (renameat(a.base, a.rel.c_str(), b.base, b.rel.c_str()) != 0)
    return FromErrno(errno, -kErrAccessDenied);
  return 0;
}

int DosFs::MakeDirectory(const char* path) {
  Walk w;
  const int r = WalkPath(path, true, &w);
  if (r < 0) return r;
  if (w.exists) return -kErrAccessDenied;
  if (mkdirat(w.base, w.rel.c_str(), 0777) != 0) return FromErrno(errno, -kErrAccessDenied);
  return 0;
}

}  // namespace hostfs
