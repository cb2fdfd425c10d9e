#include "commands/history_file.h"

#include "commands/text_file.h"
#include "format.h"
#include "input/console.h"
#include "input/entry.h"
#include "input/history.h"
#include "input/line_editor.h"
#include "input/text.h"
#include "platform.h"

namespace rekoma {

namespace {

constexpr char kHistoryFileName[] = "打鍵履歴.$$$";
// The new history is written to a scratch file of the same directory first,
// and only put in the place of the old file once every byte is safely
// written. The scratch file is always one this logout creates: a name that
// is taken (a file, a folder, on Linux a link) is passed over, never opened,
// and the next name of the list is tried.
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
    const bool first = IsLeadByte(static_cast<uint8_t>(directory[i]));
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
    const bool lead = IsLeadByte(static_cast<uint8_t>(line[i]));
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

// Writes every entry with CR LF into the open scratch file. False on any
// short or failed write.
bool WriteEntries(int handle) {
  char line[kLineBytes + 2];
  for (int i = 0; i < EntryCount(); ++i) {
    const int length = CopyText(line, kLineBytes, EntryAt(i));
    line[length] = '\r';
    line[length + 1] = '\n';
    if (plat::FileWrite(handle, line, static_cast<uint16_t>(length + 2)) != length + 2) return false;
  }
  return true;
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

// Creates a scratch file of this logout's own in the directory: the first
// name of the list that is free. `scratch` receives its path. The handle, or
// the error of the last try. A name is passed over when DOS says it exists,
// or denies it (as it does for a folder of that name); any other error (a
// missing directory) ends the search at once.
int CreateScratchFile(const char* directory, char* scratch) {
  int result = -plat::kErrFileExists;
  for (const char* name : kScratchFileNames) {
    if (!BuildPath(scratch, directory, name)) return -plat::kErrPathNotFound;
    result = plat::FileCreateNewPrivate(scratch);
    if (result != -plat::kErrFileExists && result != -plat::kErrAccessDenied) return result;
  }
  return result;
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
  char path[kPathBytes];
  char scratch[kPathBytes];
  if (!BuildPath(path, directory, kHistoryFileName)) {
    ReportCannotOpen(directory, false);
    return;
  }
  const int handle = CreateScratchFile(directory, scratch);
  if (handle < 0) {
    ReportCannotOpen(directory, false);
    return;
  }
  const bool written = WriteEntries(handle);
  const bool closed = plat::FileClose(handle) == 0;
  if (!written || !closed || plat::FileReplace(scratch, path) < 0) {
    plat::FileDelete(scratch);  // the old file is as it was
    ReportCannotOpen(directory, false);
    return;
  }
  SayGoodbye();
  SetCursorShape(true);
  plat::Exit(0);
}

}  // namespace rekoma
