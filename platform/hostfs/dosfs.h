// A DOS view of host folders, shared by the posix and the sim homes.
//
// Drive letters map to host folders. Paths come in as DOS paths in Shift-JIS
// ("C:\WORK\A.TXT", "..\X", "E:", "/" or "\" as separator) and are resolved
// against the per-drive current directory. Components are matched without
// regard to case; host names that do not fit 8.3 or have no Shift-JIS form
// are shown under unique short aliases (as DOSBox gives them, NAME~1.EXT),
// and an alias opens its file. New names are created in UTF-8 as typed.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace hostfs {

// Shift-JIS (CP932) to UTF-8 and back. Characters without a form in the
// target are dropped.
std::string SjisToUtf8(const std::string& sjis);
std::string Utf8ToSjis(const std::string& utf8);

// Faults a test can inject into file operations (sim home only).
struct FaultPlan {
  bool createRefused = false;      // FileCreate answers access denied
  long diskFullAfterBytes = -1;    // writes past this many bytes (in total) are short
  long writeErrorAfterBytes = -1;  // a write past this many bytes fails with write fault
  bool readError = false;          // every FileRead fails with read fault
  bool closeError = false;         // FileClose of a file written to fails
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
  ~DosFs();  // closes every open handle
  DosFs(const DosFs&) = delete;
  DosFs& operator=(const DosFs&) = delete;

  // Maps drive letter (A..Z) to a host folder. Unmapped drives are invalid.
  void MapDrive(char letter, const std::string& hostRoot);
  // Current drive (0 = A) and the current directory of each drive, as a
  // rooted DOS path ("\\", "\\WORK").
  void SetCurrentDrive(uint8_t drive);
  uint8_t CurrentDrive() const;
  // DOS 47h: drive 0 = current, 1 = A. Fills out[64] without the leading
  // backslash. 0 or -error.
  int CurrentDirectory(uint8_t drive, char* out) const;
  // DOS 3Bh: 0 or -error (path not found).
  int ChangeDirectory(const char* dosPath);
  // The host folder that is the current directory of the current drive.
  std::string CurrentHostDirectory() const;
  // Makes the host folder `hostDir` the current drive and directory, when it
  // lies under a mapped drive (used after a child changed directory).
  // 0 or -error.
  int SetCurrentFromHost(const std::string& hostDir);
  // DOS path to host path. For an existing file or folder the matched host
  // name is used; with forCreate the last component may be new, and is then
  // converted to UTF-8 as written. 0 or -error (file not found, path not
  // found, invalid drive).
  int Resolve(const char* dosPath, bool forCreate, std::string* hostPath) const;

  // The file services (DOS 3Ch..42h, 41h, 56h) over host files.
  int Open(const char* path, uint8_t access);
  int Create(const char* path);
  int Read(int handle, void* buffer, uint16_t count);
  int Write(int handle, const void* buffer, uint16_t count);
  int Close(int handle);
  int32_t Seek(int handle, int32_t offset, uint8_t from);
  int Delete(const char* path);
  int Rename(const char* from, const char* to);

  // DOS 5Bh: creates a new file, refused (file exists) when the name is
  // taken by any entry, a link included; never opens or follows one. Mode
  // 0666 less the umask, or exactly 0600 with ownerOnly.
  int CreateNew(const char* path, bool ownerOnly);

  // Puts the file `from` in the place of `to`, replacing `to` if it is a
  // file that may be written (one atomic host rename). 0 or -error; on an
  // error `to` is untouched.
  int Replace(const char* from, const char* to);

  // DOS 39h: creates one folder. 0 or -error (access denied when the name
  // exists, path not found when its parent does not).
  int MakeDirectory(const char* path);
  // DOS 3Eh for every open handle, as DOS does when a program ends.
  void CloseAll();
  // The entries of host folder `hostDir` (without "." and "..") in host
  // name order, each with the name DOS shows for it.
  struct Entry {
    std::string host;
    std::string dos;
  };
  static std::vector<Entry> List(const std::string& hostDir);
  // The name DOS shows for the host entry `hostName` in host folder
  // `hostDir` (the upper-cased Shift-JIS name or its short alias); empty
  // when there is no such entry.
  static std::string DosNameOf(const std::string& hostDir, const std::string& hostName);

  FaultPlan faults;

 private:
  struct Drive {
    std::string hostRoot;
    std::string current = "\\";
  };
  Drive drives_[26];
  uint8_t currentDrive_ = 2;
  struct Handle {
    int fd = -1;
    bool written = false;
    uint8_t access = 0;  // kOpenRead, kOpenWrite or kOpenReadWrite
  };
  // DOS handles 0..4 are the standard devices; files get 5..19.
  static constexpr int kFirstFileHandle = 5;
  Handle handles_[20];
  long bytesWritten_ = 0;  // bytes written to files so far, for the fault plan

  struct Walk;
  int WalkPath(const char* dosPath, bool mayBeNew, Walk* out) const;
  int WalkMove(const char* from, const char* to, Walk* a, Walk* b) const;
  int CreateWithMode(const char* path, unsigned mode, bool forceMode, bool mustBeNew);
  int FreeHandle() const;
  Handle* Lookup(int handle);
};

}  // namespace hostfs
