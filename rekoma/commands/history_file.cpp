#include "commands/history_file.h"

#include "commands/text_file.h"
#include "format.h"
#include "input/console.h"
#include "input/history.h"
#include "input/line_editor.h"
#include "input/text.h"
#include "options.h"
#include "platform.h"

namespace rekoma {

namespace {

constexpr char kHistoryFileName[] = "打鍵履歴.$$$";
// The new history is written to a scratch file of the same directory first,
// and only put in the place of the old file once every byte is safely
// written. The scratch file is always one this logout creates: a name that
// is taken (a file, a folder, on Linux a link) is passed over, never opened,
// and the next name of the list is tried. One that a logout cut short left
// behind is removed first (RemoveLeftScratchFiles).
constexpr const char* kScratchFileNames[] = {
    "REKOMA.$$T",  "REKOMA1.$$T", "REKOMA2.$$T", "REKOMA3.$$T", "REKOMA4.$$T",
    "REKOMA5.$$T", "REKOMA6.$$T", "REKOMA7.$$T", "REKOMA8.$$T", "REKOMA9.$$T",
};
constexpr int kPathBytes = 50;  // at most 49 bytes of path and a zero byte

constexpr const char* kDayOfWeek[7] = {"(日)", "(月)", "(火)", "(水)", "(木)", "(金)", "(土)"};

// How a directory ends, walked by characters (the second byte of a
// two-byte character may be 5Ch too): in a backslash, in a first byte whose
// second byte is missing (a line may hold one: a first byte typed before a
// key that is no second byte), or otherwise.
enum class DirectoryEnd : uint8_t { kOther, kBackslash, kLoneFirstByte };

DirectoryEnd EndOf(const char* directory) {
  DirectoryEnd end = DirectoryEnd::kOther;
  for (int i = 0; directory[i] != 0;) {
    const bool first = IsLead(static_cast<uint8_t>(directory[i]));
    const bool lead = first && directory[i + 1] != 0;
    if (lead || !first) {
      end = !lead && directory[i] == '\\' ? DirectoryEnd::kBackslash : DirectoryEnd::kOther;
    } else {
      end = DirectoryEnd::kLoneFirstByte;
    }
    i += lead ? 2 : 1;
  }
  return end;
}

bool EndsWithBackslash(const char* directory) {
  return EndOf(directory) == DirectoryEnd::kBackslash;
}

// Directory, separator and file name in a buffer of kPathBytes; false when
// they do not fit (the buffer then holds nothing usable), or when the
// directory ends in a lone first byte: with the separator after it that
// would be one two-byte character, naming a file in another folder.
bool BuildPath(char* out, const char* directory, const char* name) {
  out[0] = 0;
  if (directory != nullptr && EndOf(directory) == DirectoryEnd::kLoneFirstByte) return false;
  int n = 0;
  auto append = [&](const char* s) {
    for (; *s != 0; ++s) {
      if (n == kPathBytes - 1) return false;
      out[n++] = *s;
    }
    return true;
  };
  bool fits = true;
  if (directory != nullptr) {
    fits = append(directory) && (EndsWithBackslash(directory) || append("\\"));
  }
  fits = fits && append(name);
  out[n] = 0;
  return fits;
}

// The open failure message for the history file's path. The path is
// written from its parts, never built in a buffer, so that a directory of
// any length is named in full. At start the message has lines of its own;
// at logout it follows the typed line and the dispatcher ends it.
void ReportCannotOpen(const char* directory, bool ownLines) {
  if (ownLines) plat::Print("\n");
  if (directory != nullptr) {
    WriteShown(directory);
    if (!EndsWithBackslash(directory)) plat::Print("\\");
  }
  plat::Print(ownLines ? "%s をオープンできません\n" : "%s をオープンできません", kHistoryFileName);
}

// Cuts a line that was filled to the last byte back to a character
// boundary, so a two-byte character is never split by the cut.
void CutAtCharacter(char* line) {
  int i = 0;
  while (line[i] != 0) {
    const bool lead = IsLead(static_cast<uint8_t>(line[i]));
    if (lead && line[i + 1] == 0) {
      line[i] = 0;
      return;
    }
    i += lead ? 2 : 1;
  }
}

// Reads the file line by line into the table, until it is full. A line
// longer than an entry keeps its first 77 bytes, cut on a character
// boundary; the rest of it is skipped. False on a read error.
bool ReadEntries(int handle) {
  TextLineReader reader(handle);
  char line[kLineBytes];
  bool overlong = false;
  while (reader.Next(line, kLineBytes, &overlong)) {
    if (overlong) CutAtCharacter(line);
    if (!AppendLoaded(line)) break;
  }
  return !reader.Failed();
}

// Writes one entry (at most 77 bytes) with CR LF. False on a short or
// failed write.
bool WriteLine(int handle, const char* entry) {
  const uint16_t length = static_cast<uint16_t>(TextLength(entry));
  return plat::FileWrite(handle, entry, length) == length &&
         plat::FileWrite(handle, "\r\n", 2) == 2;
}

void SayGoodbye() {
  plat::PutLine("御利用有難うございました\n");
  plat::Date date;
  plat::Time time;
  plat::GetDate(&date);
  plat::GetTime(&time);
  plat::Print("%4d年%2d月%2d日%4s%2d時%2d分%2d秒ログアウト\n", date.year, date.month, date.day,
              kDayOfWeek[date.dayOfWeek % 7], time.hour, time.minute, time.second);
}

// ---- The file read at start, and the merge at logout ------------------------
//
// Several sessions may share one history file. A logout reads the file
// again, under a lock, and writes what it holds now (the entries other
// sessions wrote since this one read it among them) and then this session's
// new entries, the newest 200 of all. Into another file than the one read
// at start, this session's whole history goes after what that file holds.

constexpr int kFullPathBytes = 128;  // a full path (FileTrueName), zero byte included

// The file read at start, by a hash of its full name (FNV-1a): the same
// name at logout is the same file, from any current folder.
bool loadedNameKnown = false;
uint32_t loadedNameHash = 0;

uint32_t NameHash(const char* name) {
  uint32_t h = 2166136261u;
  for (; *name != 0; ++name) h = (h ^ static_cast<uint8_t>(*name)) * 16777619u;
  return h;
}

void NoteLoadedFile(const char* path) {
  char full[kFullPathBytes];
  loadedNameKnown = plat::FileTrueName(path, full, sizeof full) == 0;
  if (loadedNameKnown) loadedNameHash = NameHash(full);
}

// Copies the lines of the open file `from` into `to`, as the reader at start
// takes them (each cut to an entry) and ended with CR LF: the newest ones,
// so that with `ours` entries to follow no more than kHistoryEntries are
// written. Two passes with one reader, to count and to copy: a file of any
// length needs no more room than one line (the DOS build's stack is small).
bool CopyNewestLines(int from, int to, int ours) {
  TextLineReader reader(from);
  char line[kLineBytes];
  bool overlong = false;
  int held = 0;
  while (reader.Next(line, kLineBytes, &overlong)) ++held;
  if (reader.Failed() || plat::FileSeek(from, 0, plat::kSeekStart) != 0) return false;
  // Of more than 200 lines, the oldest go; this session's never do, as it
  // holds at most 200.
  const int skip = held + ours - kHistoryEntries;
  reader = TextLineReader(from);
  for (int i = 0; reader.Next(line, kLineBytes, &overlong); ++i) {
    if (i < skip) continue;
    if (overlong) CutAtCharacter(line);
    if (!WriteLine(to, line)) return false;
  }
  return !reader.Failed();
}

// Writes the new history into the open scratch file: the lines the file at
// `path` holds now, then this session's entries (its new ones, or all of
// them into another file), the newest kHistoryEntries in all. False on any
// read or write error, and when the file is there but cannot be read.
bool WriteMerged(int scratch, const char* path) {
  const bool sameFile = loadedNameKnown && loadedNameHash == NameHash(path);
  const int ours = sameFile ? NewEntryCount() : EntryCount();
  const int input = plat::FileOpen(path, plat::kOpenRead);
  if (input < 0 && input != -plat::kErrFileNotFound) return false;
  bool ok = true;
  if (input >= 0) {
    ok = CopyNewestLines(input, scratch, ours);
    plat::FileClose(input);
  }
  for (int i = EntryCount() - ours; ok && i < EntryCount(); ++i)
    ok = WriteLine(scratch, EntryAt(i));
  return ok;
}

// ---- Scratch files ----------------------------------------------------------

// `name` in the folder of the full path `path`.
bool BesidePath(char* out, const char* path, const char* name) {
  int folderEnd = 0;
  for (int i = 0; path[i] != 0; ++i) {
    if (IsLead(static_cast<uint8_t>(path[i])) && path[i + 1] != 0) {
      ++i;
    } else if (path[i] == '\\') {
      folderEnd = i + 1;
    }
  }
  if (folderEnd + TextLength(name) >= kFullPathBytes) return false;
  for (int i = 0; i < folderEnd; ++i) out[i] = path[i];
  CopyText(out + folderEnd, kFullPathBytes - folderEnd, name);
  return true;
}

// Days from 1 January 1980 to a date, for the age of a file.
long DaysSince1980(int year, int month, int day) {
  static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  long days = (year - 1980) * 365L + (year - 1977) / 4;  // the leap days before this year
  days += kBefore[(month - 1) % 12] + day - 1;
  if (month > 2 && year % 4 == 0) ++days;  // 1980..2099: every fourth year
  return days;
}

// Seconds from the file's last change (as DOS stamps it) to now; negative
// for a file stamped in the future.
long AgeInSeconds(const plat::FindData& found) {
  plat::Date date;
  plat::Time time;
  plat::GetDate(&date);
  plat::GetTime(&time);
  const long now = DaysSince1980(date.year, date.month, date.day) * 86400 + time.hour * 3600L +
                   time.minute * 60 + time.second;
  const long then =
      DaysSince1980(1980 + (found.date >> 9), (found.date >> 5) & 0x0F, found.date & 0x1F) * 86400 +
      (found.time >> 11) * 3600L + ((found.time >> 5) & 0x3F) * 60 + (found.time & 0x1F) * 2;
  return now - then;
}

// A scratch file that a logout cut short left behind (a crash, a reset, a
// killed program) is removed, so that such files never take every name:
// under the lock one of its own, since no other logout can be writing one
// in the folder now; without a lock only one older than a minute, which no
// logout still runs on. FileDeletePrivate leaves alone whatever else has
// the name: a folder, a link, another user's file, one of the user's own
// that only looks alike.
constexpr long kStaleSeconds = 60;

void RemoveLeftScratchFiles(const char* path, bool locked, char* scratch) {
  for (const char* name : kScratchFileNames) {
    if (!BesidePath(scratch, path, name)) return;
    plat::FindData found;
    if (plat::FindFirst(scratch, plat::kAttrHidden | plat::kAttrSystem, &found) != 0) continue;
    if (locked || AgeInSeconds(found) > kStaleSeconds) plat::FileDeletePrivate(scratch);
  }
}

// Creates a scratch file of this logout's own beside the history file: the
// first name of the list that is free. `scratch` receives its path. The
// handle, or the error of the last try. A name is passed over when DOS says
// it exists, or denies it (as it does for a folder of that name); any other
// error (a missing directory) ends the search at once.
int CreateScratchFile(const char* path, char* scratch) {
  int result = -plat::kErrFileExists;
  for (const char* name : kScratchFileNames) {
    if (!BesidePath(scratch, path, name)) return -plat::kErrPathNotFound;
    result = plat::FileCreateNewPrivate(scratch);
    if (result != -plat::kErrFileExists && result != -plat::kErrAccessDenied) return result;
  }
  return result;
}

// The new history written beside the file at the full path `path` and put
// in its place: written, flushed to the disk, moved in, the folder flushed.
// False when anything failed; the old file is then as it was.
// `scratch` (kFullPathBytes) receives the scratch file's path.
bool ReplaceHistory(const char* path, bool locked, char* scratch) {
  RemoveLeftScratchFiles(path, locked, scratch);
  const int handle = CreateScratchFile(path, scratch);
  if (handle < 0) return false;
  bool ok = WriteMerged(handle, path) && plat::FileCommit(handle) == 0;
  ok = plat::FileClose(handle) == 0 && ok;
  if (!ok || plat::FileReplace(scratch, path) < 0) {
    plat::FileDelete(scratch);
    return false;
  }
  plat::FolderCommit(path);
  return true;
}

}  // namespace

void LoadHistoryFile() {
  const char* directory = Options.historyDirGiven ? Options.historyDir : nullptr;
  if (Options.historyDirTooLong != nullptr) directory = Options.historyDirTooLong;
  char path[kPathBytes];
  if (!BuildPath(path, directory, kHistoryFileName)) {
    ReportCannotOpen(directory, true);
    return;
  }
  NoteLoadedFile(path);
  const int handle = plat::FileOpen(path, plat::kOpenRead);
  if (handle < 0) {
    if (Options.historyDirGiven) ReportCannotOpen(directory, true);
    return;
  }
  const bool read = ReadEntries(handle);
  plat::FileClose(handle);
  if (!read) ReportCannotOpen(directory, true);
  ResetRecall();
}

bool IsExistingDirectory(const char* directory) {
  // Every directory holds something to find, or is an empty root, which
  // DOS tells apart from a path that leads nowhere ("no more files"
  // against "path not found"). A drive alone is its current directory.
  char pattern[kLineBytes + 4];
  if (EndOf(directory) == DirectoryEnd::kLoneFirstByte) return false;
  const int length = CopyText(pattern, kLineBytes, directory);
  const bool driveAlone = length == 2 && pattern[1] == ':';
  const char* wildcard = EndsWithBackslash(directory) || driveAlone ? "*.*" : "\\*.*";
  CopyText(pattern + length, 5, wildcard);
  plat::FindData found;
  const int result = plat::FindFirst(pattern, plat::kAttrDirectory, &found);
  return result == 0 || result == -plat::kErrNoMoreFiles;
}

void Logout(const char* directory) {
  // The path as named (kPathBytes) is built where the scratch file's path
  // goes later: the DOS build's stack is small.
  char path[kFullPathBytes];
  char scratch[kFullPathBytes];
  if (!BuildPath(scratch, directory, kHistoryFileName) ||
      plat::FileTrueName(scratch, path, sizeof path) < 0) {
    ReportCannotOpen(directory, false);
    return;
  }
  // Another session's logout into this folder holds the lock for a moment;
  // one that holds it for longer than FileLock waits is taken for stuck,
  // and this logout fails rather than write past it.
  const int lock = plat::FileLock(path);
  if (lock == -plat::kErrAccessDenied) {
    ReportCannotOpen(directory, false);
    return;
  }
  const bool replaced = ReplaceHistory(path, lock >= 0, scratch);
  if (lock >= 0) plat::FileUnlock(lock, path);
  if (!replaced) {
    ReportCannotOpen(directory, false);
    return;
  }
  SayGoodbye();
  SetCursorShape(true);
  plat::Exit(0);
}

}  // namespace rekoma
