// Files through DOS handles (3Ch..42h, 41h, 56h, 5Bh), and the free space (36h).
#include "dos.h"
#include "platform.h"
#include "sjis.h"

namespace plat {
namespace {

int PathCall(uint16_t ax, uint16_t cx, const char* path) {
  dos::Regs r;
  r.ax = ax;
  r.cx = cx;
  r.dx = dos::Offset(path);
  const bool carry = dos::Int21(r);
  return dos::Result(r, carry);
}

int HandleCall(uint16_t ax, int handle, uint16_t cx, const void* buffer) {
  if (handle < 0 || handle > 0xFFFF) return -kErrBadHandle;
  dos::Regs r;
  r.ax = ax;
  r.bx = static_cast<uint16_t>(handle);
  r.cx = cx;
  r.dx = dos::Offset(buffer);
  const bool carry = dos::Int21(r);
  return dos::Result(r, carry);
}

}  // namespace

int FileOpen(const char* path, OpenAccess access) {
  if (access > kOpenReadWrite) return -kErrFunction;
  return PathCall(static_cast<uint16_t>(0x3D00 | access), 0, path);
}

int FileCreate(const char* path) { return PathCall(0x3C00, 0, path); }

int FileRead(int handle, void* buffer, uint16_t count) {
  return HandleCall(0x3F00, handle, count, buffer);
}

int FileWrite(int handle, const void* buffer, uint16_t count) {
  return HandleCall(0x4000, handle, count, buffer);
}

int FileClose(int handle) {
  const int r = HandleCall(0x3E00, handle, 0, nullptr);
  return r < 0 ? r : 0;
}

int FileCommit(int handle) {
  const int r = HandleCall(0x6800, handle, 0, nullptr);
  return r < 0 ? r : 0;
}

FileOffset FileSeek(int handle, FileOffset offset, SeekFrom from) {
  if (handle < 0 || handle > 0xFFFF) return -kErrBadHandle;
  if (from > kSeekEnd) return -kErrFunction;
  dos::Regs r;
  r.ax = static_cast<uint16_t>(0x4200 | from);
  r.bx = static_cast<uint16_t>(handle);
  r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
  r.dx = static_cast<uint16_t>(offset);
  if (dos::Int21(r)) return -static_cast<int32_t>(r.ax);
  return static_cast<int32_t>((static_cast<uint32_t>(r.dx) << 16) | r.ax);
}

int FileDelete(const char* path) {
  const int r = PathCall(0x4100, 0, path);
  return r < 0 ? r : 0;
}

// 56h takes the new name in ES:DI; ES is this program's segment already.
int FileRename(const char* from, const char* to) {
  uint16_t ax = 0x5600;
  uint16_t dx = dos::Offset(from);
  uint16_t di = dos::Offset(to);
  bool carry;
  asm volatile("int $0x21" : "+a"(ax), "+d"(dx), "+D"(di), "=@ccc"(carry) : : "memory");
  return carry ? -static_cast<int>(ax) : 0;
}

namespace {

// 1Ah: DOS writes what 4Eh and 4Fh find into the disk transfer area.
void SetTransferArea(FindData* data) {
  dos::Regs r;
  r.ax = 0x1A00;
  r.dx = dos::Offset(data);
  dos::Int21(r);
}

}  // namespace

int FindFirst(const char* pattern, uint8_t attributes, FindData* data) {
  SetTransferArea(data);
  const int r = PathCall(0x4E00, attributes, pattern);
  return r < 0 ? r : 0;
}

int FindNext(FindData* data) {
  SetTransferArea(data);
  dos::Regs r;
  r.ax = 0x4F00;
  const bool carry = dos::Int21(r);
  return carry ? -static_cast<int>(r.ax) : 0;
}

// 57h 00h gives the handle's date in DX and time in CX.
int StampOfHandle(int handle, FileStamp* out) {
  *out = FileStamp();
  if (handle < 0 || handle > 0xFFFF) return -kErrBadHandle;
  dos::Regs r;
  r.ax = 0x5700;
  r.bx = static_cast<uint16_t>(handle);
  if (dos::Int21(r)) return -static_cast<int>(r.ax);
  out->changed = static_cast<uint32_t>(r.dx) << 16 | r.cx;
  const FileOffset at = FileSeek(handle, 0, kSeekCurrent);
  const FileOffset end = at < 0 ? at : FileSeek(handle, 0, kSeekEnd);
  if (end < 0) return static_cast<int>(end);
  FileSeek(handle, at, kSeekStart);
  out->size = end;
  return 0;
}

int StampOfPath(const char* path, FileStamp* out) {
  *out = FileStamp();
  FindData found;
  const int r = FindFirst(path, kAttrHidden | kAttrSystem | kAttrDirectory, &found);
  if (r < 0) return r;
  if (found.attribute & kAttrDirectory) return -kErrAccessDenied;
  out->changed = static_cast<uint32_t>(found.date) << 16 | found.time;
  out->size = static_cast<FileOffset>(found.size);
  out->readOnly = (found.attribute & kAttrReadOnly) != 0;
  return 0;
}

// IOCTL 4400h: bit 7 of the device information marks a device.
bool HandleIsFile(int handle) {
  dos::Regs r;
  r.ax = 0x4400;
  r.bx = static_cast<uint16_t>(handle);
  return !dos::Int21(r) && (r.dx & 0x80) == 0;
}

// 5Bh (DOS 3.0 and later) fails with error 50h when the name exists.
int FileCreateNew(const char* path) { return PathCall(0x5B00, 0, path); }

// DOS has no file owners.
int FileCreateNewPrivate(const char* path) { return FileCreateNew(path); }

// Nor access rights but the attributes, which no handle tells.
int FileCreateNewLike(const char* path, int) { return FileCreateNew(path); }

// A FAT file has no holes: only the part past its end needs clusters, and
// 36h tells how many its drive (IOCTL 4400h, bits 0-5) has free.
int FileSecureRoom(int handle, FileOffset offset, FileOffset count) {
  if (offset < 0 || count < 0) return -kErrFunction;
  const FileOffset at = FileSeek(handle, 0, kSeekCurrent);
  if (at < 0) return static_cast<int>(at);
  const FileOffset size = FileSeek(handle, 0, kSeekEnd);
  FileSeek(handle, at, kSeekStart);
  if (size < 0) return static_cast<int>(size);
  const uint32_t end = static_cast<uint32_t>(offset) + static_cast<uint32_t>(count);
  if (end <= static_cast<uint32_t>(size)) return 0;
  dos::Regs r;
  r.ax = 0x4400;
  r.bx = static_cast<uint16_t>(handle);
  if (dos::Int21(r) || (r.dx & 0x80) != 0) return 0;  // a device: nothing to secure
  const uint8_t drive = static_cast<uint8_t>((r.dx & 0x3F) + 1);
  r = dos::Regs();
  r.ax = 0x3600;
  r.dx = drive;
  dos::Int21(r);
  const uint32_t clusterBytes = static_cast<uint32_t>(r.ax) * r.cx;
  if (r.ax == 0xFFFF || clusterBytes == 0) return 0;  // DOS cannot tell
  const uint32_t have = (static_cast<uint32_t>(size) + clusterBytes - 1) / clusterBytes;
  const uint32_t want = (end - 1) / clusterBytes + 1;
  return want - have > r.bx ? -kErrDiskFull : 0;
}

// DOS shows the names as they are.
int HostSpelling(const char*, char* out, uint16_t cap) {
  if (cap > 0) out[0] = 0;
  return 0;
}

bool NamesMayHoldSpaces() { return false; }

// DOS cannot rename over an existing file, so the old file is first moved
// aside to a free name in its own directory, the new one is moved in, and
// only then is the old one deleted. If the move-in fails, the old file is
// moved back: on any error `to` is as it was and `from` still exists. A
// file that already has an aside name (the user's, or an old history left
// by a run that was cut short) is never touched: the next name is taken.
int FileReplace(const char* from, const char* to) {
  const int exists = PathCall(0x4300, 0, from);  // 43h: get attributes
  if (exists < 0) return exists;

  // The directory part of `to`, walked by character: the second byte of a
  // two-byte Shift-JIS character may be 5Ch.
  char aside[128];
  constexpr char kAsideName[] = "REPLACE.$$B";  // then REPLAC1.$$B .. REPLAC9.$$B
  constexpr int kDigitAt = 6;
  int directoryEnd = 0;
  for (int i = 0; to[i] != 0; ++i) {
    const uint8_t b = static_cast<uint8_t>(to[i]);
    if (sjis::IsLead(b) && to[i + 1] != 0) {
      ++i;
    } else if (b == '\\' || b == '/' || b == ':') {
      directoryEnd = i + 1;
    }
  }
  if (directoryEnd + static_cast<int>(sizeof kAsideName) > static_cast<int>(sizeof aside)) {
    return -kErrPathNotFound;
  }
  for (int k = 0; k < directoryEnd; ++k) aside[k] = to[k];
  for (int k = 0; k < static_cast<int>(sizeof kAsideName); ++k)
    aside[directoryEnd + k] = kAsideName[k];

  const bool hadOld = PathCall(0x4300, 0, to) >= 0;
  if (hadOld) {
    int movedAside = -kErrAccessDenied;  // stays so when every aside name is taken
    for (int n = 0; n < 10; ++n) {
      if (n > 0) aside[directoryEnd + kDigitAt] = static_cast<char>('0' + n);
      if (PathCall(0x4300, 0, aside) >= 0) continue;
      movedAside = FileRename(to, aside);
      break;
    }
    if (movedAside < 0) return movedAside;
  }
  const int movedIn = FileRename(from, to);
  if (movedIn < 0) {
    if (hadOld) FileRename(aside, to);
    return movedIn;
  }
  if (hadOld) FileDelete(aside);
  return 0;
}

}  // namespace plat
