// The platform interface on the simulated machine: every service either
// answers from the run's setup or reports what the program did.

#include "hardware.h"
#include "machine.h"
#include "memory.h"
#include "mender.h"
#include "platform.h"
#include "printer_target.h"
#include "program_run.h"

namespace {

using sim::Service;
using sim::detail::Current;
using sim::detail::Record;

// DOS's standard handles: 0-2 are the console, 3 the serial port, 4 the printer.
constexpr int kConsoleHandles = 3;
constexpr int kAuxHandle = 3;
constexpr int kPrinterHandle = 4;

// Output to a console device goes through the mender, as in the DOS home;
// to anything else as it is.
console::Mender mender;

void SendToHandle(const char* bytes, uint16_t count) {
  if (count > 0) Current().SendWrite(Service::kWriteHandle, bytes, count);
}

void SendDirect(const char* bytes, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) Current().SendWrite(Service::kDirect, bytes + i, 1);
}

// A sequence the mender still holds goes out before anyone else writes.
void FlushConsole() { mender.Flush(SendToHandle); }

}  // namespace

namespace plat {

// ---- Program end ----------------------------------------------------------

void Exit(uint8_t code) {
  sim::detail::Machine& m = Current();
  FlushConsole();
  m.Send(Record::kExit, std::string(1, static_cast<char>(code)));
  m.Finish();
}

// Ctrl-C arrives as the byte 03h in the key script; there is no break to
// handle, so there is nothing to install.
void InstallBreakContinue() {}
void InstallBreakAsKey() {}

// ---- Keyboard ---------------------------------------------------------------

uint8_t ReadKey() { return Current().NextKey(); }

bool KeyWaiting() { return Current().KeyWaiting(); }

// The script stands for a keyboard: its keys are typed, some of them later
// (Setup::keyHolds).
bool KeysAreTyped() { return true; }

// ---- Console, printer, cursor -----------------------------------------------

void ConsoleWrite(const char* bytes, uint16_t count) {
  if (Current().ToConsole()) return mender.Write(bytes, count, SendToHandle);
  SendToHandle(bytes, count);
}

void ConsoleDirect(uint8_t byte) {
  const char c = static_cast<char>(byte);
  if (Current().ToConsole()) return mender.Write(&c, 1, SendDirect);
  SendDirect(&c, 1);
}

}  // namespace plat

namespace {

// The printer as the DOS home has it (printer_target.h): printed bytes are
// appended on the simulated drive to the file AX_PRINTER names, or go to
// the device. Chosen at the first byte; each run starts afresh.
bool printerChosen = false;
int printerTarget = plat::kPrinterToNowhere;

}  // namespace

namespace plat {

// Every printed byte is recorded apart from the console, wherever it goes.
void PrinterWrite(uint8_t byte) {
  const char c = static_cast<char>(byte);
  Current().SendWrite(Service::kPrinter, &c, 1);
  if (!printerChosen) {
    printerTarget = ChoosePrinterTarget();
    printerChosen = true;
  }
  if (printerTarget >= 0) Current().fs().Write(printerTarget, &c, 1);
}

// DOS 09h ends at "$"; a text without one would print on through memory
// on DOS: here the C string's end before a "$" is a program fault.
uint8_t PrintString(const char* text) {
  size_t count = 0;
  while (text[count] != '$') {
    if (text[count] == '\0') sim::detail::MachineFault("PrintString: the text has no \"$\"");
    ++count;
  }
  if (count > 0) Current().SendWrite(Service::kPrintString, text, count);
  return '$';
}

void SetKeyboardRepeat(uint8_t delay, uint8_t rate) {
  std::string payload;
  payload += static_cast<char>(delay);
  payload += static_cast<char>(rate);
  Current().Send(Record::kRepeat, payload);
}

void SetCursorLines(uint8_t start, uint8_t end) {
  std::string payload;
  payload += static_cast<char>(start);
  payload += static_cast<char>(end);
  Current().Send(Record::kCursor, payload);
}

void ScreenSize(uint8_t* rows, uint8_t* columns) {
  *rows = Current().setup().screenRows;
  *columns = Current().setup().screenColumns;
}

// The simulated screen is never taken away: a message stays on it.
void LeaveMessage(const char*) {}

bool BeginFullScreen() {
  const sim::Setup& s = Current().setup();
  return s.screenRows >= 25 && s.screenColumns >= 80;
}

uint8_t FullScreenRows() { return 25; }

// The AX's DOS has no key that ends the input at its prompt.
uint8_t EndOfInputKey() { return 0; }

// The AX's screen is Shift-JIS: nothing beyond it is offered, and a program
// that writes it anyway has a fault.
bool ShowsUnicode() { return false; }
uint8_t UnicodeCells(uint32_t) { return 0; }
void ConsoleUnicode(uint32_t) { sim::detail::MachineFault("ConsoleUnicode: the AX shows no Unicode"); }
uint16_t UnicodeToShiftJis(uint32_t) { return 0; }

// ---- Drive, directory, environment ------------------------------------------

uint8_t CurrentDrive() { return Current().fs().CurrentDrive(); }

int CurrentDirectory(uint8_t drive, char* out) {
  return Current().fs().CurrentDirectory(drive, out);
}

int GetEnv(const char* name, char* out, uint16_t cap) {
  return sim::CopyVariable(Current().setup().env, name, out, cap);
}

// ---- Child programs -----------------------------------------------------------

int Exec(const char* program, const char* tail, bool* broken) {
  if (broken != nullptr) *broken = false;
  sim::detail::Machine& m = Current();
  const std::string tailText = tail == nullptr ? "" : tail;
  std::string call = program == nullptr ? "" : program;
  call += '\0';
  call += tailText;
  m.Send(Record::kExec, call);
  FlushConsole();
  if (tailText.size() > kMaxCommandTail) m.Fail("command tail over 126 bytes");
  if (m.setup().failExec != 0) return -m.setup().failExec;
  const sim::ChildScript child = m.NextChild();
  if (!child.output.empty())
    m.SendWrite(Service::kWriteHandle, child.output.data(), child.output.size());
  if (!child.newDirectory.empty()) {
    std::string rest = child.newDirectory;
    char letter = static_cast<char>('A' + m.fs().CurrentDrive());
    if (rest.size() >= 2 && rest[1] == ':') {
      letter = rest[0];
      rest = rest.substr(2);
    }
    const std::string placed = m.Place(letter, rest);
    if (!placed.empty()) m.Fail("child script: " + placed);
    m.SendPlace();
  }
  if (broken != nullptr) *broken = child.broken;
  return child.exitCode;
}

// Every byte of a command tail reaches a DOS child as it is.
bool ExecTakesText(const char*) { return true; }

// ---- Files --------------------------------------------------------------------

int FileOpen(const char* path, OpenAccess access) { return Current().fs().Open(path, access); }

int FileCreate(const char* path) { return Current().fs().Create(path); }

int FindFirst(const char* pattern, uint8_t attributes, FindData* data) {
  return Current().fs().FindFirst(pattern, attributes, data);
}

int FindNext(FindData* data) { return Current().fs().FindNext(data); }

int FileCreateNew(const char* path) { return Current().fs().CreateNew(path, false); }

int FileCreateNewPrivate(const char* path) { return Current().fs().CreateNew(path, true); }

int FileCreateNewLike(const char* path, int model) {
  return Current().fs().CreateNewLike(path, model);
}

// The simulated AX keeps DOS's names: what it shows is the path itself.
int HostSpelling(const char*, char* out, uint16_t cap) {
  if (cap > 0) out[0] = 0;
  return 0;
}

bool NamesMayHoldSpaces() { return false; }

int FileRead(int handle, void* buffer, uint16_t count) {
  sim::detail::Machine& m = Current();
  if (handle >= 0 && handle < kConsoleHandles) {
    // Reading the console takes keys from the script, as DOS does with
    // input redirected from a file.
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint16_t n = 0;
    if (count > 0) out[n++] = m.NextKey();
    while (n < count && m.KeyWaiting()) out[n++] = m.NextKey();
    return n;
  }
  if (handle == kAuxHandle || handle == kPrinterHandle) return 0;
  return m.fs().Read(handle, buffer, count);
}

int FileWrite(int handle, const void* buffer, uint16_t count) {
  sim::detail::Machine& m = Current();
  const char* bytes = static_cast<const char*>(buffer);
  if (handle >= 0 && handle < kConsoleHandles) {
    if (count > 0) m.SendWrite(Service::kWriteHandle, bytes, count);
    return count;
  }
  if (handle == kPrinterHandle) {
    if (count > 0) m.SendWrite(Service::kPrinter, bytes, count);
    return count;
  }
  if (handle == kAuxHandle) return count;
  return m.fs().Write(handle, buffer, count);
}

int FileClose(int handle) {
  if (handle >= 0 && handle <= kPrinterHandle) return 0;
  return Current().fs().Close(handle);
}

int FileCommit(int handle) {
  if (handle >= 0 && handle <= kPrinterHandle) return 0;
  return Current().fs().Commit(handle);
}

FileOffset FileSeek(int handle, FileOffset offset, SeekFrom from) {
  if (handle >= 0 && handle <= kPrinterHandle) return 0;
  return Current().fs().Seek(handle, offset, from);
}

int FileSecureRoom(int handle, FileOffset offset, FileOffset count) {
  if (handle >= 0 && handle <= kPrinterHandle) return 0;
  return Current().fs().SecureRoom(handle, offset, count);
}

FileOffset FileDataFrom(int handle, FileOffset offset, FileOffset* end) {
  return Current().fs().DataFrom(handle, offset, end);
}

int StampOfHandle(int handle, FileStamp* out) { return Current().fs().StampOfHandle(handle, out); }

int StampOfPath(const char* path, FileStamp* out) { return Current().fs().StampOfPath(path, out); }

bool HandleIsFile(int handle) { return Current().fs().HandleIsFile(handle); }

int FileDelete(const char* path) { return Current().fs().Delete(path); }

int FileRename(const char* from, const char* to) { return Current().fs().Rename(from, to); }

int FileReplace(const char* from, const char* to) { return Current().fs().Replace(from, to); }

// The simulated machine is a DOS without SHARE: no locks, no owners, and
// folders written as names change.
int FileTrueName(const char* path, char* out, uint16_t cap) {
  return Current().fs().TrueName(path, out, cap);
}

int FileLock(const char*) { return -kErrFunction; }
void FileUnlock(int, const char*) {}
int FolderCommit(const char*) { return 0; }
int FileDeletePrivate(const char* path) { return Current().fs().Delete(path); }

// ---- Memory blocks ------------------------------------------------------------

// The machine has the memory its setup gives it; the far-memory calls are
// the host ones (platform/hostmem), checked.
int MemoryAllocate(uint16_t paragraphs) {
  return hostmem::Allocate(paragraphs, Current().setup().memoryParagraphs);
}

// An AX reads as DOS does, 32 KB at a time.
uint32_t FilePieceBytes() { return 32768; }

// ---- Clock ----------------------------------------------------------------------

void GetDate(Date* out) { *out = Current().setup().date; }

void GetTime(Time* out) { *out = Current().Now(); }

}  // namespace plat

int hostmem::ReadFile(int handle, void* to, uint32_t count) {
  return sim::detail::Current().fs().Read(handle, to, count);
}
