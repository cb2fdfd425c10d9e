// The posix home: Linux presented to the programs as a DOS machine.
//
// Keyboard, console, environment, drive and clock services live here; files
// go to the host file layer (hostfs), children to exec.cpp, the printer to
// printer.cpp, the terminal's modes to terminal.cpp.
#include "home.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "charset.h"
#include "keys.h"
#include "memory.h"
#include "output.h"
#include "platform.h"
#include "terminal.h"
#include "terminal_writer.h"

namespace posix {

namespace {

int TerminalRowsNow() {
  uint8_t rows = 0, columns = 0;
  TerminalSize(&rows, &columns);
  return rows;
}

TerminalWriter console(TerminalRowsNow);

// After the program was stopped and continued, its screen comes back from
// the writer's model (never from the signal handler itself).
void RepaintIfContinued(std::string* out) {
  if (TerminalTakeContinued() && OutputIsTerminal()) console.Repaint(out);
}

void RepaintIfContinued() {
  std::string out;
  RepaintIfContinued(&out);
  OutputAppend(out.data(), out.size());
}

// Key bytes come from standard input one read(2) at a time, so that a child
// program started later finds the rest of a key script (or the user's typing
// ahead) unread, as under DOS.
class StdinSource final : public ByteSource {
 public:
  int Next(int waitMs) override {
    for (;;) {
      RepaintIfContinued();  // the wait for keys is where a stopped program resumes
      OutputFlush();         // the screen is complete whenever keys are waited for
      pollfd p[2] = {{0, POLLIN, 0}, {TerminalWakeFd(), POLLIN, 0}};
      const int ready = poll(p, p[1].fd >= 0 ? 2 : 1, waitMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return kTimedOut;
      if (ready > 0 && (p[1].revents & POLLIN)) {  // continued: repaint first
        TerminalDrainWake();
        continue;
      }
      unsigned char b = 0;
      const ssize_t n = read(0, &b, 1);
      if (n == 1) return TerminalTypedAhead(b);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return kEnd;  // end of the input, or a terminal that went away
    }
  }
};

StdinSource stdinSource;
KeyDecoder* keys = nullptr;

// The terminal's bytes for what the program writes, gathered (output.h).
void WriteConsole(const char* bytes, size_t count) {
  static std::string out;  // kept, so that its room is reused
  out.clear();
  RepaintIfContinued(&out);
  console.Write(bytes, count, &out);
  OutputAppend(out.data(), out.size());
}

// The DOS view starts at the process's current directory, which stays the
// truth: the DOS view holds that folder and keeps the process in it. A
// folder removed before the start stays the current one, as in a shell.
void StartFileSystem() {
  Fs().MapDrive('C', "/");
  Fs().SetCurrentDrive(2);
  Fs().SetCurrentFromHost(".");
  Fs().FollowWithProcess();
}

}  // namespace

hostfs::DosFs& Fs() {
  static hostfs::DosFs fs;
  return fs;
}

void ChangeToHostDirectory(const char* hostDir) { Fs().SetCurrentFromHost(hostDir); }

void ConsoleChildStarts() {
  OutputFlush();  // the program's screen is complete before the child writes on it
  console.ChildStarts();
}

namespace {
std::string messageAtEnd;  // LeaveMessage's text, in the locale's charset
}  // namespace

void EndProgram(int code) {
  TerminalRestore();  // writes the program's last output first
  if (!messageAtEnd.empty()) OutputAppend(messageAtEnd.data(), messageAtEnd.size());
  OutputFlush();
  PrinterClose();
  exit(code);
}

}  // namespace posix

int main(int argc, char** argv) {
  posix::UseLocale();
  // DOS always names its command interpreter; a Linux session seldom does.
  setenv("COMSPEC", "/bin/sh", 0);
  // Raw mode first: keys typed while the program starts are then neither
  // echoed nor cooked (TerminalStart counts those already typed).
  posix::TerminalStart();
  posix::console.SetToTerminal(posix::OutputIsTerminal());
  posix::StartFileSystem();
  static posix::KeyDecoder decoder(&posix::stdinSource, !posix::InputIsTerminal());
  posix::keys = &decoder;
  // The programs read their arguments (file names above all) in Shift-JIS.
  static std::vector<std::string> sjisArgs;
  static std::vector<char*> sjisArgv;
  for (int i = 0; i < argc; ++i) sjisArgs.push_back(posix::LocaleToSjis(argv[i]));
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
  posix::OutputFlush();  // also when a key is there already: the screen is complete
  const int b = posix::keys->Next();
  if (b < 0) posix::EndProgram(0);  // the key script or the terminal ended
  return static_cast<uint8_t>(b);
}

bool KeyWaiting() {
  posix::OutputFlush();
  return posix::keys->Waiting();
}

void ConsoleWrite(const char* bytes, uint16_t count) { posix::WriteConsole(bytes, count); }

void ConsoleDirect(uint8_t byte) {
  const char c = static_cast<char>(byte);
  posix::WriteConsole(&c, 1);
}

void PrinterWrite(uint8_t byte) { posix::PrinterPut(byte); }

void SetCursorLines(uint8_t start, uint8_t end) { posix::TerminalCursorShape(start, end); }

void ScreenSize(uint8_t* rows, uint8_t* columns) { posix::TerminalSize(rows, columns); }

bool BeginFullScreen() { return posix::TerminalBeginFullScreen(); }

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
FileOffset FileSeek(int handle, FileOffset offset, SeekFrom from) {
  return posix::Fs().Seek(handle, offset, from);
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
int FileReplace(const char* from, const char* to) { return posix::Fs().Replace(from, to); }

// Linux gives memory as long as it has some; the far-memory calls are the
// host ones (platform/hostmem).
int MemoryAllocate(uint16_t paragraphs) { return hostmem::Allocate(paragraphs, -1); }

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
