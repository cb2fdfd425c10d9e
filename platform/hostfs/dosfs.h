// A DOS view of host folders, shared by the posix and the sim homes.
//
// Drive letters map to host folders. Paths come in as DOS paths in Shift-JIS
// ("C:\WORK\A.TXT", "..\X", "E:", "/" or "\" as separator). A component
// spelt exactly as a host name is that entry; any other is matched without
// regard to case. Host names that do not fit 8.3, have no Shift-JIS form or
// differ from another only in case are shown under unique short aliases (as
// DOSBox gives them, NAME~1.EXT), and an alias opens its file. New names are
// created in UTF-8 as typed.
//
// The current folder of each drive is the host folder itself, held open as
// a shell holds its current directory: renamed or removed by another
// program, it stays the current one, and relative paths go on resolving in
// it. Its DOS path (47h) is derived from it for display, never looked up
// again to find the folder.
//
// The pieces: names.h (Shift-JIS, 8.3 names and aliases), folder.h (folder
// listings with DOS names, cached), paths.cpp (drives, current folders, the
// walk of a DOS path), files.cpp (handles and the file services), search.cpp
// (directory searches).
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "folder.h"
#include "platform.h"

namespace hostfs {

// Faults a test can inject into file operations (sim home only).
struct FaultPlan {
  bool createRefused = false;      // FileCreate answers access denied
  long diskFullAfterBytes = -1;    // writes past this many bytes (in total) are short, and
                                   // SecureRoom past a file's end finds no more room
  long writeErrorAfterBytes = -1;  // a write past this many bytes fails with write fault
  bool readError = false;          // every FileRead fails with read fault
  long readErrorAfterBytes = -1;   // a read past this many bytes (in total) fails with read fault
  bool closeError = false;         // FileClose of a file written to fails
  bool commitError = false;        // FileCommit fails with write fault
  bool renameError = false;        // FileRename fails with access denied
};

// DOS error 11h, not in plat::DosError: a rename across drives.
constexpr int kErrNotSameDevice = 17;
// DOS error 0Ch: an open with an access code other than 0, 1 or 2.
constexpr int kErrInvalidAccess = 12;

// Longest current directory DOS keeps, without drive and leading backslash.
constexpr int kMaxDirectory = 63;

class DosFs {
 public:
  DosFs() = default;
  ~DosFs();  // closes every open handle and folder
  DosFs(const DosFs&) = delete;
  DosFs& operator=(const DosFs&) = delete;

  // Maps drive letter (A..Z) to a host folder, its root the drive's current
  // folder. Unmapped drives are invalid.
  void MapDrive(char letter, const std::string& hostRoot);
  // From now on the process's own current directory follows the current
  // folder of the current drive (the posix home: children inherit it).
  void FollowWithProcess();
  // From now on new names may hold what a Linux name may besides what no
  // DOS path can hold: spaces and + , ; = [ ] too (the posix home; the sim
  // keeps DOS's rules).
  void AllowLinuxNames();
  // Current drive, 0 = A (DOS 0Eh, 19h).
  void SetCurrentDrive(uint8_t drive);
  uint8_t CurrentDrive() const;
  // DOS 47h: drive 0 = current, 1 = A. Fills out[64] without the leading
  // backslash. 0 or -error. A folder deeper than DOS can name shows "..."
  // and its last components; a folder that was removed shows the last DOS
  // path it had.
  int CurrentDirectory(uint8_t drive, char* out) const;
  // DOS 3Bh: 0 or -error (path not found).
  int ChangeDirectory(const char* dosPath);
  // The host path of the current folder of the current drive, as the host
  // names it now (it may have been renamed); empty when it was removed.
  std::string CurrentHostDirectory() const;
  // Makes the host folder `hostDir` the current drive's and folder, when it
  // lies under a mapped drive (after a child program changed directory).
  // Nothing changes when it is the current folder already. 0 or -error.
  int SetCurrentFromHost(const std::string& hostDir);
  // DOS path to host path. For an existing file or folder the matched host
  // name is used; with forCreate the last component may be new, and is then
  // converted to UTF-8 as written. The path is relative to the process's
  // directory for a relative DOS path when the process follows (see
  // FollowWithProcess), absolute otherwise. 0 or -error (file not found,
  // path not found, invalid drive).
  int Resolve(const char* dosPath, bool forCreate, std::string* hostPath) const;

  // The file services (DOS 3Ch..42h, 41h, 56h) over host files.
  int Open(const char* path, uint8_t access);
  int Create(const char* path);
  int Read(int handle, void* buffer, uint32_t count);
  int Write(int handle, const void* buffer, uint16_t count);
  int Close(int handle);
  // DOS 68h: fsync of the handle's file. 0 or -error.
  int Commit(int handle);
  int64_t Seek(int handle, int64_t offset, uint8_t from);
  // plat::FileDataFrom: SEEK_DATA and SEEK_HOLE, the file position kept.
  int64_t DataFrom(int handle, int64_t offset, int64_t* end);
  // plat::StampOfHandle, StampOfPath, HandleIsFile: fstat of the handle's
  // file; stat of the file a DOS path names, links followed as an open
  // follows them; whether the handle is a file (the standard handles are
  // devices).
  int StampOfHandle(int handle, plat::FileStamp* out);
  int StampOfPath(const char* path, plat::FileStamp* out) const;
  bool HandleIsFile(int handle);
  int Delete(const char* path);
  int Rename(const char* from, const char* to);

  // DOS 5Bh: creates a new file, refused (file exists) when the name is
  // taken by any entry, a link included; never opens or follows one. Mode
  // 0666 less the umask, or exactly 0600 with ownerOnly.
  int CreateNew(const char* path, bool ownerOnly);
  // CreateNew with the permission bits of the open file `model`.
  int CreateNewLike(const char* path, int model);
  // plat::FileSecureRoom: fallocate inside the file, room reserved past its
  // end. 0 or -error (plat::kErrDiskFull).
  int SecureRoom(int handle, int64_t offset, int64_t count);
  // plat::HostSpelling: the path a DOS path leads to, each name as the host
  // spells it, shown in Shift-JIS (names::ShownSjis), at most `cap` bytes
  // (cut at a character). 0 or -error.
  int HostSpelling(const char* dosPath, size_t cap, std::string* shown) const;
  // A DOS path that leads to the host entry `hostPath` (a path as a Linux
  // program gets it, relative to the process's directory), for a name given
  // on the command line: each name that the DOS walk would not find as it
  // is spelt (one without an exact Shift-JIS form, with a control byte, a
  // backslash, a wildcard or another byte no DOS path holds, or a dot or
  // space at its end) by the name DOS shows for it, every other as it is.
  // False when no entry has that path.
  static bool DosSpellingOf(const std::string& hostPath, std::string* dos);

  // Puts the file `from` in the place of `to`, replacing `to` if it is a
  // file that may be written, or a link (the link itself is replaced, never
  // written through): one atomic host rename. 0 or -error; on an error `to`
  // is untouched.
  int Replace(const char* from, const char* to);

  // DOS 39h: creates one folder. 0 or -error (access denied when the name
  // exists, path not found when its parent does not).
  int MakeDirectory(const char* path);
  // DOS 4Eh and 4Fh (see plat::FindFirst): the entries of a folder that
  // match a pattern, with the attributes, time stamp and size DOS gives
  // them. On the host: a folder has the directory attribute, a name that
  // begins with "." is hidden, a file without write permission for its
  // owner is read-only, every other file has the archive bit; links count
  // as what they lead to, and entries that are neither files nor folders
  // (and links that lead nowhere) are not listed. 0 or -error.
  int FindFirst(const char* pattern, uint8_t attributes, plat::FindData* data);
  int FindNext(plat::FindData* data);

  // For files that several programs rewrite (updates.cpp): the full DOS
  // path of the file a DOS path names, a link of the user's own followed to
  // the file it leads to (plat::FileTrueName); a lock on that file's folder
  // (flock, waiting up to `waitMs`), as an open host descriptor of the
  // folder for the caller to close; the folder flushed; a private file of
  // the user's deleted (plat::FileDeletePrivate). 0, a descriptor, or -error.
  int TrueName(const char* path, char* out, uint16_t cap) const;
  int LockFolder(const char* path, int waitMs) const;
  int CommitFolder(const char* path) const;
  int DeletePrivate(const char* path);

  // DOS 3Eh for every open handle, as DOS does when a program ends.
  void CloseAll();
  // The entries of host folder `hostDir` (without "." and "..") in host
  // name order, each with the name DOS shows for it.
  using Entry = FolderEntry;
  static std::vector<Entry> List(const std::string& hostDir);
  // The name DOS shows for the host entry `hostName` in host folder
  // `hostDir` (the upper-cased Shift-JIS name or its short alias); empty
  // when there is no such entry.
  static std::string DosNameOf(const std::string& hostDir, const std::string& hostName);

  FaultPlan faults;

 private:
  struct Drive {
    std::string hostRoot;  // the real path of the drive's folder
    int root = -1;         // that folder, held open
    dev_t rootDev = 0;
    ino_t rootIno = 0;
    int current = -1;           // the current folder, held open
    mutable std::string shown;  // its DOS path as last derived ("\\", "\\WORK")
  };
  Drive drives_[26];
  uint8_t currentDrive_ = 2;
  bool followWithProcess_ = false;
  bool linuxNames_ = false;
  struct Handle {
    int fd = -1;
    bool written = false;
    uint8_t access = 0;  // kOpenRead, kOpenWrite or kOpenReadWrite
  };
  // DOS handles 0..4 are the standard devices; files get 5..19.
  static constexpr int kFirstFileHandle = 5;
  Handle handles_[20];
  long bytesWritten_ = 0;  // bytes written to files so far, for the fault plan
  long bytesRead_ = 0;     // bytes read from files so far, likewise

  // Directory searches in progress: what matched, found when the search
  // began, and how far FindNext has come. A FindData names its search by
  // slot and serial number in its reserved bytes.
  struct Search {
    uint32_t serial = 0;  // 0: the slot is free
    std::vector<plat::FindData> found;
    size_t next = 0;
  };
  static constexpr int kSearches = 8;
  Search searches_[kSearches];
  uint32_t lastSerial_ = 0;

  // A DOS path walked down from its drive's root or current folder.
  struct Walk {
    int drive = 0;
    bool absolute = false;
    int base = -1;                 // the folder the walk starts from, held open
    std::string rel;               // host path from there; "." for that folder itself
    int ups = 0;                   // steps up from the current folder (".." beyond it)
    std::vector<std::string> dos;  // DOS names walked down, after the steps up
    bool exists = true;
    bool isDir = true;
    bool atRoot = false;  // the walk ends at the drive's root folder
  };
  int WalkPath(const char* dosPath, bool mayBeNew, Walk* out) const;
  // The real host folder (links resolved) and host name of the file a DOS
  // path names, its last link of the user's own followed (paths.cpp).
  int RealFile(const char* dosPath, std::string* folder, std::string* name) const;

  int StatFile(const char* path, Walk* w, struct stat* st) const;
  int WalkMove(const char* from, const char* to, Walk* a, Walk* b) const;
  bool AtRoot(const Drive& d, int base, int ups) const;
  std::string HostPathOf(const Walk& w) const;
  const std::string& Shown(const Drive& d) const;
  void SetCurrent(int drive, int folder, const std::string& shown);
  void FollowNow() const;
  int CreateWithMode(const char* path, unsigned mode, bool forceMode, bool mustBeNew);
  int FreeHandle() const;
  Handle* Lookup(int handle);
};

}  // namespace hostfs
