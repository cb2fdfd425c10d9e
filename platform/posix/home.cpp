// The posix home: Linux presented to the programs as a DOS machine.
//
// Keyboard, console, environment, drive and clock services live here; files
// go to the host file layer (hostfs), children to exec.cpp, the printer to
// printer.cpp, the terminal's modes to terminal.cpp.
#include "home.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "about.h"
#include "charset.h"
#include "dosfs.h"
#include "keys.h"
#include "memory.h"
#include "output.h"
#include "platform.h"
#include "sjis_utf8.h"
#include "terminal.h"
#include "terminal_writer.h"

namespace posix {

namespace {

// The terminal's height, as last found (at the start and at every resize
// the program has followed).
int terminalRows = 25;

int TerminalRowsNow() { return terminalRows; }

TerminalWriter console(TerminalRowsNow);

// ---- The terminal's size under a full-screen part ---------------------------
//
// A full-screen part is laid out for the AX's 80x25: tovani's whole run
// (BeginFullScreen), rekoma's history list and help pages. rekoma's parts
// ask the screen's size before they draw and after every key they read, its
// line editor never does: a part is taken to be shown while the size was
// asked (and fitted) since the program last got a key. A terminal of 80x24
// fits too: rekoma's parts take 24 rows at most, and tovani's 25 are shown
// with one that holds nothing left out (TerminalWriter::Show). When the
// terminal shrinks below 80x24 under a part, the part is not drawn on it:
// the terminal shows the size message instead, the program's output goes
// only into the writer's model, and a key wait waits until the terminal is
// large enough again; keys typed meanwhile are dropped with a bell (one for
// what a read brings), as the user cannot see what they would do. Back at
// 80x24 or more, and after every other resize under a part, the whole
// screen comes back from the model.

constexpr uint8_t kNeededRows = 24, kNeededColumns = 80;
constexpr int kAxRows = 25;

bool sizeAskedSinceKey = false;  // ScreenSize answered 80x24 or more since the last key
bool screenTooSmall = false;     // the terminal shows the size message, not the program's screen

bool FullScreenPartShown() {
  if (!InputIsTerminal() || !OutputIsTerminal()) return false;
  return TerminalShowsFullScreen() || sizeAskedSinceKey;
}

// The size message, in the locale's charset, on a terminal of that size:
// its two lines, CR LF between them, the cursor left at the end of the
// second.
void AppendSizeMessage(uint8_t rows, uint8_t columns, std::string* out) {
  char text[320];
  snprintf(text, sizeof text, plat::kScreenTooSmall, kNeededColumns, kNeededRows, columns, rows,
           kAbout.name, kNeededColumns, kNeededRows, columns, rows);
  std::string lines = SjisToLocale(sjis::FromUtf8(text));
  if (!lines.empty() && lines.back() == '\n') lines.pop_back();
  out->append("\x1b[0m\x1b[2J\x1b[H");
  for (char c : lines) {
    if (c == '\n') out->push_back('\r');
    out->push_back(c);
  }
}

// Whether the terminal shows tovani's 25 rows on 24 (TerminalWriter::Show):
// the program's own screen (the alternate one, cleared by the program) on
// a terminal one row short.
bool Squeezed() {
  return OutputIsTerminal() && TerminalShowsFullScreen() && !screenTooSmall &&
         terminalRows < kAxRows && console.ScreenIsModel();
}

// Follows what happened to the terminal since the program last looked: a
// stop and continue (the screen comes back from the model, never from the
// signal handler itself) and a resize (under a full-screen part: the whole
// screen again, or the size message).
void FollowTerminal(std::string* out) {
  const bool continued = TerminalTakeContinued();
  const bool resized = TerminalTakeResized();
  if ((!continued && !resized) || !OutputIsTerminal()) return;
  uint8_t rows = 0, columns = 0;
  TerminalSize(&rows, &columns);
  terminalRows = rows;
  if (!FullScreenPartShown()) {
    screenTooSmall = false;
    if (continued) console.Repaint(out);
    return;
  }
  screenTooSmall = rows < kNeededRows || columns < kNeededColumns;
  if (screenTooSmall)
    AppendSizeMessage(rows, columns, out);
  else if (Squeezed())
    console.ForgetTerminal();  // painted whole at the next wait
  else
    console.RepaintScreen(out);
}

// The terminal shows the program's screen, and what was gathered goes out:
// before the program waits for a key or asks for one, before a child, at
// the end.
void ShowScreen() {
  if (OutputIsTerminal() && !screenTooSmall) {
    static std::string out;
    out.clear();
    console.Show(Squeezed(), &out);
    OutputAppend(out.data(), out.size());
  }
  OutputFlush();
}

void FollowTerminal() {
  std::string out;
  FollowTerminal(&out);
  OutputAppend(out.data(), out.size());
}

// Key bytes come from standard input one read(2) at a time, so that a child
// program started later finds the rest of a key script (or the user's typing
// ahead) unread, as under DOS.
class StdinSource final : public ByteSource {
 public:
  int Next(int waitMs) override {
    // A wait for the next key (not for the rest of a key's sequence) is where
    // a stopped program resumes and a resize is followed.
    const bool keyWait = waitMs <= 0;
    for (;;) {
      if (keyWait) FollowTerminal();
      ShowScreen();  // the screen is complete whenever keys are waited for
      const bool held = keyWait && screenTooSmall;
      pollfd p[2] = {{0, POLLIN, 0}, {TerminalWakeFd(), POLLIN, 0}};
      const int ready = poll(p, p[1].fd >= 0 ? 2 : 1, held ? -1 : waitMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return kTimedOut;
      if (ready > 0 && (p[1].revents & POLLIN)) {  // continued or resized: look first
        TerminalDrainWake();
        continue;
      }
      if (held) {
        if (!DropTyped()) return kEnd;
        continue;
      }
      unsigned char b = 0;
      const ssize_t n = read(0, &b, 1);
      if (n == 1) return TerminalTypedAhead(b);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return kEnd;  // end of the input, or a terminal that went away
    }
  }

 private:
  // Reads and drops what was typed while the size message is shown, with a
  // bell. False at the end of the input.
  static bool DropTyped() {
    unsigned char typed[256];
    const ssize_t n = read(0, typed, sizeof typed);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    for (ssize_t i = 0; i < n; ++i) TerminalTypedAhead(typed[i]);
    OutputAppend("\a", 1);
    return true;
  }
};

StdinSource stdinSource;
KeyDecoder* keys = nullptr;

// The terminal's bytes for what the program writes (`write` hands it to
// the writer), gathered (output.h). While the size message is shown they
// only go into the model: the screen comes back from it whole.
template <typename Write>
void WriteToConsole(const Write& write) {
  static std::string out;  // kept, so that their room is reused
  static std::string unseen;
  out.clear();
  FollowTerminal(&out);
  unseen.clear();
  write(screenTooSmall ? &unseen : &out);
  OutputAppend(out.data(), out.size());
}

void WriteConsole(const char* bytes, size_t count) {
  WriteToConsole([&](std::string* out) { console.Write(bytes, count, out); });
}

// A character beyond Shift-JIS, as the AX's bytes are written.
void WriteConsoleUnicode(uint32_t code, int cells) {
  WriteToConsole([&](std::string* out) { console.WriteUnicode(code, cells, out); });
}

// The DOS view starts at the process's current directory, which stays the
// truth: the DOS view holds that folder and keeps the process in it. A
// folder removed before the start stays the current one, as in a shell.
void StartFileSystem() {
  Fs().MapDrive('C', "/");
  Fs().SetCurrentDrive(2);
  Fs().SetCurrentFromHost(".");
  Fs().FollowWithProcess();
  Fs().AllowLinuxNames();
}

}  // namespace

hostfs::DosFs& Fs() {
  static hostfs::DosFs fs;
  return fs;
}

void ChangeToHostDirectory(const char* hostDir) { Fs().SetCurrentFromHost(hostDir); }

void ConsoleChildStarts() {
  ShowScreen();  // the program's screen is complete before the child writes on it
  console.ChildStarts();
}

namespace {
std::string messageAtEnd;  // LeaveMessage's text, in the locale's charset
}  // namespace

void EndProgram(int code) {
  ShowScreen();
  TerminalRestore();  // writes the program's last output first
  if (!messageAtEnd.empty()) OutputAppend(messageAtEnd.data(), messageAtEnd.size());
  OutputFlush();
  PrinterClose();
  exit(code);
}

}  // namespace posix

int main(int argc, char** argv) {
  // --help and --version: the text on standard output, nothing else done.
  int status = 0;
  if (posix::AnswerAboutArgument(argc, argv, &status)) return status;
  posix::UseLocale();
  // DOS always names its command interpreter; a Linux session seldom does.
  setenv("COMSPEC", "/bin/sh", 0);
  // Raw mode first: keys typed while the program starts are then neither
  // echoed nor cooked (TerminalStart counts those already typed).
  posix::TerminalStart();
  posix::console.SetToTerminal(posix::OutputIsTerminal());
  {
    uint8_t rows = 0, columns = 0;
    posix::TerminalSize(&rows, &columns);
    posix::terminalRows = rows;
  }
  posix::StartFileSystem();
  static posix::KeyDecoder decoder(&posix::stdinSource, !posix::InputIsTerminal());
  posix::keys = &decoder;
  // The programs read their arguments (file names above all) in Shift-JIS.
  static std::vector<std::string> sjisArgs;
  static std::vector<char*> sjisArgv;
  // An argument that names a host file or folder leads to that one, byte
  // for byte, whatever its name holds: a name the DOS view cannot take as
  // it is spelt goes in as the name DOS shows for it.
  for (int i = 0; i < argc; ++i) {
    std::string dos;
    const bool names = i > 0 && hostfs::DosFs::DosSpellingOf(argv[i], &dos);
    sjisArgs.push_back(names ? dos : posix::LocaleToSjis(argv[i]));
  }
  for (std::string& arg : sjisArgs) sjisArgv.push_back(&arg[0]);
  sjisArgv.push_back(nullptr);
  posix::EndProgram(plat::ProgramMain(argc, sjisArgv.data()));
}

namespace plat {

void Exit(uint8_t code) { posix::EndProgram(code); }

// Ctrl-C reaches the program as the key 03h (the terminal sends no signal in
// raw mode), so there is no break to continue from.
void InstallBreakContinue() {}
void InstallBreakAsKey() {}

uint8_t ReadKey() {
  posix::ShowScreen();  // also when a key is there already: the screen is complete
  const int b = posix::keys->Next();
  if (b < 0) posix::EndProgram(0);  // the key script or the terminal ended
  posix::sizeAskedSinceKey = false;
  return static_cast<uint8_t>(b);
}

bool KeyWaiting() {
  posix::ShowScreen();
  return posix::keys->Waiting();
}

bool KeysAreTyped() { return posix::InputIsTerminal(); }
uint8_t EndOfInputKey() { return posix::TerminalEndOfFileKey(); }

void ConsoleWrite(const char* bytes, uint16_t count) { posix::WriteConsole(bytes, count); }

void ConsoleDirect(uint8_t byte) {
  const char c = static_cast<char>(byte);
  posix::WriteConsole(&c, 1);
}

// The terminal shows whatever its locale's charset has.
bool ShowsUnicode() { return true; }

uint8_t UnicodeCells(uint32_t c) { return static_cast<uint8_t>(posix::UnicodeColumns(c)); }

void ConsoleUnicode(uint32_t c) {
  const int cells = posix::UnicodeColumns(c);
  if (cells > 0) posix::WriteConsoleUnicode(c, cells);
}

uint16_t UnicodeToShiftJis(uint32_t c) {
  std::string sjis;
  if (c > 0x10FFFF || !posix::AppendSjis(static_cast<wchar_t>(c), &sjis)) return 0;
  return static_cast<uint16_t>(sjis.size() == 2 ? static_cast<uint8_t>(sjis[0]) << 8 |
                                                      static_cast<uint8_t>(sjis[1])
                                                : static_cast<uint8_t>(sjis[0]));
}

void PrinterWrite(uint8_t byte) { posix::PrinterPut(byte); }

void SetCursorLines(uint8_t start, uint8_t end) { posix::TerminalCursorShape(start, end); }

void ScreenSize(uint8_t* rows, uint8_t* columns) {
  posix::TerminalSize(rows, columns);
  // A full-screen part asks before it draws (see FullScreenPartShown).
  posix::sizeAskedSinceKey = *rows >= posix::kNeededRows && *columns >= posix::kNeededColumns;
}

bool BeginFullScreen() { return posix::TerminalBeginFullScreen(); }

uint8_t FullScreenRows() { return posix::kNeededRows; }

void LeaveMessage(const char* text) {
  // Only the terminal's alternate screen takes a message away with it; into
  // a pipe the message is in the output already.
  if (posix::TerminalShowsFullScreen()) posix::messageAtEnd = posix::SjisToLocale(text) + "\r\n";
}

uint8_t CurrentDrive() { return posix::Fs().CurrentDrive(); }

int CurrentDirectory(uint8_t drive, char* out) { return posix::Fs().CurrentDirectory(drive, out); }

int GetEnv(const char* name, char* out, uint16_t cap) {
  const char* value = getenv(posix::SjisToLocale(name).c_str());
  if (!value) return -1;
  const std::string sjis = posix::LocaleToSjis(value);
  if (sjis.size() + 1 > cap) return -2;
  memcpy(out, sjis.c_str(), sjis.size() + 1);
  return static_cast<int>(sjis.size());
}

int FileOpen(const char* path, OpenAccess access) { return posix::Fs().Open(path, access); }
int FileCreate(const char* path) { return posix::Fs().Create(path); }
int FileRead(int handle, void* buffer, uint16_t count) {
  return posix::Fs().Read(handle, buffer, count);
}
int FileWrite(int handle, const void* buffer, uint16_t count) {
  return posix::Fs().Write(handle, buffer, count);
}
int FileClose(int handle) { return posix::Fs().Close(handle); }
int FileCommit(int handle) { return posix::Fs().Commit(handle); }
FileOffset FileSeek(int handle, FileOffset offset, SeekFrom from) {
  return posix::Fs().Seek(handle, offset, from);
}
FileOffset FileDataFrom(int handle, FileOffset offset, FileOffset* end) {
  return posix::Fs().DataFrom(handle, offset, end);
}
int StampOfHandle(int handle, FileStamp* out) { return posix::Fs().StampOfHandle(handle, out); }
int StampOfPath(const char* path, FileStamp* out) { return posix::Fs().StampOfPath(path, out); }
bool HandleIsFile(int handle) { return posix::Fs().HandleIsFile(handle); }
int FileDelete(const char* path) { return posix::Fs().Delete(path); }
int FileRename(const char* from, const char* to) { return posix::Fs().Rename(from, to); }
int FindFirst(const char* pattern, uint8_t attributes, FindData* data) {
  return posix::Fs().FindFirst(pattern, attributes, data);
}
int FindNext(FindData* data) { return posix::Fs().FindNext(data); }
int FileCreateNew(const char* path) { return posix::Fs().CreateNew(path, false); }
int FileCreateNewPrivate(const char* path) { return posix::Fs().CreateNew(path, true); }
int FileCreateNewLike(const char* path, int model) {
  return posix::Fs().CreateNewLike(path, model);
}
int FileSecureRoom(int handle, FileOffset offset, FileOffset count) {
  return posix::Fs().SecureRoom(handle, offset, count);
}
int HostSpelling(const char* path, char* out, uint16_t cap) {
  std::string shown;
  const int r = cap > 0 ? posix::Fs().HostSpelling(path, cap - 1u, &shown) : -kErrFunction;
  if (r < 0) return r;
  memcpy(out, shown.c_str(), shown.size() + 1);
  return static_cast<int>(shown.size());
}
bool NamesMayHoldSpaces() { return true; }
int FileReplace(const char* from, const char* to) { return posix::Fs().Replace(from, to); }

int FileTrueName(const char* path, char* out, uint16_t cap) {
  return posix::Fs().TrueName(path, out, cap);
}

// A lock is the folder's descriptor, held with flock; the lock numbers are
// the places in this table. The kernel lets every lock go when the process
// ends, however it ends.
namespace {
constexpr int kLockWaitMs = 5000;
int lockFolders[4] = {-1, -1, -1, -1};
}  // namespace

int FileLock(const char* path) {
  for (int i = 0; i < 4; ++i) {
    if (lockFolders[i] >= 0) continue;
    const int fd = posix::Fs().LockFolder(path, kLockWaitMs);
    if (fd < 0) return fd;
    lockFolders[i] = fd;
    return i;
  }
  return -kErrTooManyFiles;
}

void FileUnlock(int lock, const char*) {
  if (lock < 0 || lock >= 4 || lockFolders[lock] < 0) return;
  close(lockFolders[lock]);
  lockFolders[lock] = -1;
}

int FolderCommit(const char* path) { return posix::Fs().CommitFolder(path); }
int FileDeletePrivate(const char* path) { return posix::Fs().DeletePrivate(path); }

// Linux gives memory as long as it has some, in blocks of up to 1 MB; the
// far-memory calls are the host ones (platform/hostmem).
int MemoryAllocate(uint16_t paragraphs) { return hostmem::Allocate(paragraphs, -1, 0xFFFF); }

// Reads of 128 KB. A search over 1 GB in the page cache, whole runs (the
// median of 9, interleaved): with 32 KB reads 1.25 times as long, with 64 KB
// 1.1 times, with 128, 256 and 512 KB alike (fewer system calls, and the
// window still in the processor's second-level cache, even a small one).
uint32_t FilePieceBytes() { return 128 * 1024; }

void GetDate(Date* out) {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  int year = local.tm_year + 1900;
  year = year < 1980 ? 1980 : year > 2099 ? 2099 : year;  // the years DOS can hold
  out->year = static_cast<uint16_t>(year);
  out->month = static_cast<uint8_t>(local.tm_mon + 1);
  out->day = static_cast<uint8_t>(local.tm_mday);
  out->dayOfWeek = static_cast<uint8_t>(local.tm_wday);
}

void GetTime(Time* out) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  out->hour = static_cast<uint8_t>(local.tm_hour);
  out->minute = static_cast<uint8_t>(local.tm_min);
  out->second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  out->hundredths = static_cast<uint8_t>(now.tv_nsec / 10000000);
}

}  // namespace plat

int hostmem::ReadFile(int handle, void* to, uint32_t count) {
  return posix::Fs().Read(handle, to, count);
}
