// Files that several programs rewrite at once: the lock on a file's folder,
// the folder flushed after a rename, and the removal of a scratch file of
// the user's own that a run cut short left behind.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "dosfs.h"
#include "names.h"
#include "platform.h"

namespace hostfs {

int DosFs::LockFolder(const char* path, int waitMs) const {
  std::string folder, name;
  const int r = RealFile(path, &folder, &name);
  if (r < 0) return r;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -plat::kErrPathNotFound;
  // Another program's lock lasts only while it rewrites one small file:
  // ask again every 20 ms.
  for (int waited = 0;; waited += 20) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (waited >= waitMs) {
      close(fd);
      return -plat::kErrAccessDenied;
    }
    const timespec pause{0, 20 * 1000000L};
    nanosleep(&pause, nullptr);
  }
  close(fd);
  return -plat::kErrFunction;  // a file system without flock
}

int DosFs::CommitFolder(const char* path) const {
  std::string folder, name;
  const int r = RealFile(path, &folder, &name);
  if (r < 0) return r;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -plat::kErrPathNotFound;
  int result = 0;
  while (fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // A file system that keeps nothing to flush for folders has done it.
    if (errno != EINVAL && errno != EROFS) result = -plat::kErrWriteFault;
    break;
  }
  close(fd);
  return result;
}

int DosFs::DeletePrivate(const char* path) {
  Walk w;
  const int r = WalkPath(path, false, &w);
  if (r < 0) return r;
  struct stat st;
  if (w.isDir || fstatat(w.base, w.rel.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 07777) != 0600) {
    return -plat::kErrAccessDenied;
  }
  // The host name spelt as the DOS name asks, not one that only matches it
  // without regard to case or through an alias.
  const std::vector<std::string> parts = names::SplitDosPath(path);
  const size_t slash = w.rel.rfind('/');
  const std::string hostName = slash == std::string::npos ? w.rel : w.rel.substr(slash + 1);
  bool lossless = false;
  if (parts.empty() || sjis::ToUtf8(parts.back(), &lossless) != hostName || !lossless) {
    return -plat::kErrAccessDenied;
  }
  if (unlinkat(w.base, w.rel.c_str(), 0) != 0) return -plat::kErrAccessDenied;
  return 0;
}

}  // namespace hostfs
