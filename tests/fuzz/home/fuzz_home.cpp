// The platform interface for the fuzzers, in process (see fuzz_home.h).
#include "fuzz_home.h"

#include <fcntl.h>
#include <ftw.h>
#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "host_file.h"
#include "language.h"
#include "memory.h"
#include "printer_target.h"
#include "program_run.h"
#include "program_state.h"
#include "visible.h"

namespace fuzz {
namespace {

// A program that keeps asking whether a key is waiting after the keys ran
// out waits for a key that never comes: the run ends there, as a user who
// stopped typing would end it.
constexpr long kMaxPollsWithoutKeys = 100000;

// DOS's standard handles: 0-2 the console, 3 the serial port, 4 the printer.
constexpr int kConsoleHandles = 3;
constexpr int kAuxHandle = 3;
constexpr int kPrinterHandle = 4;

// Not yet chosen: apart from the targets of plat::ChoosePrinterTarget().
constexpr int kPrinterNotChosen = -3;
static_assert(kPrinterNotChosen != plat::kPrinterToDevice && kPrinterNotChosen != plat::kPrinterToNowhere);

bool ShowRuns();

struct Machine {
  const Setup* setup = nullptr;
  Outcome* outcome = nullptr;
  std::unique_ptr<hostfs::DosFs> fs;
  size_t nextKey = 0;
  size_t heldKey = static_cast<size_t>(-1);  // the key whose hold holdLeft counts down
  long holdLeft = 0;
  long pollsWithoutKeys = 0;
  size_t sinceKey = 0;  // output bytes since the last key was read
  uint32_t screenCalls = 0;
  int printerTarget = kPrinterNotChosen;
  console::Parser screen;  // for Setup::checkCursor and checkGlyphs
  bool running = false;
  jmp_buf end;
};
Machine g;

// Drive C: the folder, what the last run was given, and whether the run
// may have changed it.
struct Drive {
  std::string folder;
  std::vector<File> files;
  std::vector<std::string> folders;
  bool prepared = false;
  bool dirty = true;
};
Drive drive;

// Compares file contents without the intercepted memcmp: libFuzzer reads
// every byte an intercepted comparison looks at, for its hints, which costs
// more than the run itself for a fixture of some ten KB.
__attribute__((no_sanitize("address"))) bool SameBytes(const std::string& a,
                                                       const std::string& b) {
  if (a.size() != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    uint64_t x, y;
    __builtin_memcpy(&x, p + i, 8);
    __builtin_memcpy(&y, q + i, 8);
    if (x != y) return false;
  }
  for (; i < a.size(); ++i) {
    if (p[i] != q[i]) return false;
  }
  return true;
}

bool SameFiles(const std::vector<File>& a, const std::vector<File>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].path != b[i].path || !SameBytes(a[i].bytes, b[i].bytes)) return false;
  }
  return true;
}

Machine& Current() {
  if (!g.running) {
    fprintf(stderr, "fuzz home: a platform service was called outside fuzz::Run\n");
    abort();
  }
  return g;
}

[[noreturn]] void EndRun(End how) { longjmp(g.end, static_cast<int>(how) + 1); }

void CountOutput(size_t count) {
  g.sinceKey += count;
  if (g.sinceKey > kRunawayBytes) {
    Finding("output that never stops: over %zu bytes without a key read (%zu keys read)",
            kRunawayBytes, g.nextKey);
  }
}

void CheckScreen(uint8_t byte) {
  static console::Action actions[console::Parser::kMaxActions];
  const int n = g.screen.Put(byte, actions);
  for (int i = 0; i < n; ++i) {
    const console::Action& a = actions[i];
    if (g.setup->checkCursor && a.op == console::Op::kCursorTo &&
        (a.n < 1 || a.n > g.setup->rows || a.m < 1 || a.m > g.setup->columns)) {
      Finding("the cursor sent to row %d, column %d of a %dx%d screen (%zu keys read)", a.n, a.m,
              g.setup->columns, g.setup->rows, g.nextKey);
    }
    if (g.setup->checkGlyphs && a.op == console::Op::kGlyph) {
      Finding("the control byte %02Xh written to the screen (%zu keys read)", a.byte, g.nextKey);
    }
  }
}

// Every byte is read, so that a count past the end of the program's buffer
// is caught by the address sanitizer here.
void TakeConsole(const char* bytes, size_t count) {
  uint32_t sum = g.outcome->consoleSum;
  for (size_t i = 0; i < count; ++i) sum = sum * 31 + static_cast<uint8_t>(bytes[i]);
  if (g.setup->checkCursor || g.setup->checkGlyphs) {
    for (size_t i = 0; i < count; ++i) CheckScreen(static_cast<uint8_t>(bytes[i]));
  }
  g.outcome->consoleSum = sum;
  g.outcome->consoleBytes += count;
  if (g.setup->keepConsole || ShowRuns()) g.outcome->console.append(bytes, count);
  CountOutput(count);
}

void TakePrinter(const char* bytes, size_t count) {
  g.outcome->printerBytes += count;
  if (g.setup->keepConsole || ShowRuns()) g.outcome->printer.append(bytes, count);
  CountOutput(count);
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW* ftw) {
  if (ftw->level > 0) remove(path);
  return 0;
}

void RemoveDrive() {
  nftw(drive.folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  rmdir(drive.folder.c_str());
}

// The setup a changed drive is brought back to (PrepareDrive), for
// KeepWanted: a file stays when the setup has it with these bytes (it is
// then counted as written), a folder when the setup has it or something
// inside it; everything else goes.
const Setup* wanted = nullptr;
std::vector<File> keptFiles;

bool Inside(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path[folder.size()] == '/' &&
                            path.compare(0, folder.size(), folder) == 0);
}

int KeepWanted(const char* hostPath, const struct stat* st, int type, struct FTW* ftw) {
  if (ftw->level == 0) return 0;
  const std::string path = std::string(hostPath).substr(drive.folder.size() + 1);
  if (type == FTW_DP) {
    bool keep = false;
    for (const std::string& f : wanted->folders) keep = keep || Inside(f, path);
    for (const File& f : wanted->files) keep = keep || Inside(f.path, path);
    if (!keep) rmdir(hostPath);
    return 0;
  }
  if (type == FTW_F && S_ISREG(st->st_mode)) {
    for (const File& f : wanted->files) {
      if (f.path != path || static_cast<size_t>(st->st_size) != f.bytes.size()) continue;
      std::string bytes;
      if (ReadDriveFile(path, &bytes) && SameBytes(bytes, f.bytes)) {
        keptFiles.push_back(f);
        return 0;
      }
    }
  }
  remove(hostPath);
  return 0;
}

void MakeParents(const std::string& path) {
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
}

void PrepareDrive(const Setup& setup) {
  if (drive.folder.empty()) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != 0 ? tmp : "/dev/shm") + "/drive-c-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
      pattern = "/tmp/drive-c-XXXXXX";
      if (mkdtemp(&pattern[0]) == nullptr) Finding("fuzz home: cannot make drive C");
    }
    drive.folder = pattern;
    atexit(RemoveDrive);
  }
  // After a run that may have changed the drive, what the run left is looked
  // at: entries the setup does not have go, files that differ are written
  // anew. Otherwise only the files that differ from the last run's are
  // written (and the last run's others removed). Folders stay where they
  // can: making a deep folder costs more than a run.
  if (!drive.prepared || drive.dirty || drive.folders != setup.folders) {
    wanted = &setup;
    keptFiles.clear();
    nftw(drive.folder.c_str(), KeepWanted, 16, FTW_DEPTH | FTW_PHYS);
    wanted = nullptr;
    drive.files = keptFiles;
    for (const std::string& f : setup.folders) {
      const std::string path = drive.folder + "/" + f;
      MakeParents(path);
      mkdir(path.c_str(), 0755);
    }
    drive.folders = setup.folders;
  }
  if (SameFiles(drive.files, setup.files)) {
    drive.dirty = false;
    return;
  }
  for (const File& old : drive.files) {
    bool kept = false;
    for (const File& f : setup.files) kept = kept || f.path == old.path;
    if (!kept) unlink((drive.folder + "/" + old.path).c_str());
  }
  for (const File& f : setup.files) {
    bool same = false;
    for (const File& old : drive.files)
      same = same || (old.path == f.path && SameBytes(old.bytes, f.bytes));
    if (same) continue;
    const std::string path = drive.folder + "/" + f.path;
    MakeParents(path);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) Finding("fuzz home: cannot write %s", path.c_str());
    if (write(fd, f.bytes.data(), f.bytes.size()) != static_cast<ssize_t>(f.bytes.size()))
      Finding("fuzz home: cannot write %s", path.c_str());
    close(fd);
  }
  drive.files = setup.files;
  drive.prepared = true;
  drive.dirty = false;
}

void FreeMemoryBlocks() {
  for (uint32_t n = 1; n <= 0xFFFF && hostmem::ParagraphsInUse() > 0; ++n) {
    plat::MemoryFree(static_cast<uint16_t>(n));
  }
}


size_t CheckedLength(const char* text, const char* what) {
  if (text == nullptr) Finding("%s: a null text", what);
  return strlen(text);
}

// AX_FUZZ_SHOW=1 in the environment: every run's console and printer bytes
// and its end on standard error, for a look at what an input does (run the
// target on that one input).
bool ShowRuns() {
  static const bool show = getenv("AX_FUZZ_SHOW") != nullptr;
  return show;
}

void ShowRun(const Outcome& o) {
  static const char* const kEnds[] = {"exit", "keys used up", "returned"};
  fprintf(stderr, "---- console (%llu bytes)\n%s\n",
          static_cast<unsigned long long>(o.consoleBytes), test_common::VisibleLines(o.console).c_str());
  if (!o.printer.empty()) fprintf(stderr, "---- printer\n%s\n", test_common::VisibleLines(o.printer).c_str());
  for (const std::string& t : o.execTails) fprintf(stderr, "---- exec \"%s\"\n", t.c_str());
  fprintf(stderr, "---- end: %s, exit code %d, %zu keys read\n", kEnds[static_cast<int>(o.end)],
          o.exitCode, o.keysRead);
}

}  // namespace

void Finding(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fprintf(stderr, "\n==== FINDING: ");
  vfprintf(stderr, format, args);
  fprintf(stderr, "\n");
  va_end(args);
  abort();
}

hostfs::FaultPlan FaultsFrom(uint8_t selector, long count) {
  hostfs::FaultPlan f;
  switch (selector & 7) {
    case 1: f.readErrorAfterBytes = count; break;
    case 2: f.diskFullAfterBytes = count; break;
    case 3: f.writeErrorAfterBytes = count; break;
    case 4: f.createRefused = true; break;
    case 5: f.closeError = true; break;
    case 6: f.renameError = true; break;
    case 7: f.readError = true; break;
    default: break;
  }
  return f;
}

Outcome Run(const Setup& setup, const std::function<void()>& body) {
  static Outcome outcome;
  outcome = Outcome();
  RestoreProgramState();
  PrepareDrive(setup);
  g.setup = &setup;
  g.outcome = &outcome;
  g.fs = std::make_unique<hostfs::DosFs>();
  g.fs->MapDrive('C', drive.folder);
  g.fs->SetCurrentDrive(2);
  // As a child's cd on Linux leaves it: so a folder deeper than a DOS path
  // can name is reached too.
  if (setup.directory != "\\") {
    std::string host = drive.folder + "/" + setup.directory;
    for (char& c : host) c = c == '\\' ? '/' : c;
    if (g.fs->SetCurrentFromHost(host) < 0)
      Finding("fuzz home: no folder %s on drive C", setup.directory.c_str());
  }
  g.fs->faults = setup.faults;
  g.nextKey = 0;
  g.heldKey = static_cast<size_t>(-1);
  g.holdLeft = 0;
  g.pollsWithoutKeys = 0;
  g.sinceKey = 0;
  g.screenCalls = 0;
  g.printerTarget = kPrinterNotChosen;
  g.screen.Reset();
  g.running = true;
  const int how = setjmp(g.end);
  if (how == 0) {
    body();
    outcome.end = End::kReturned;
  } else {
    outcome.end = static_cast<End>(how - 1);
  }
  g.running = false;
  outcome.keysRead = g.nextKey;
  if (ShowRuns()) ShowRun(outcome);
  g.fs->CloseAll();
  g.fs.reset();
  FreeMemoryBlocks();
  return outcome;
}

Outcome RunProgram(const Setup& setup) {
  sim::ArgumentList args(setup.programName, setup.args);
  const Outcome o = Run(setup, [&] {
    plat::ProgramMain(args.argc(), args.argv());
    Finding("the program returned from its entry instead of ending through Exit");
  });
  return o;
}

const std::string& DriveFolder() { return drive.folder; }

bool DriveChanged() { return drive.dirty; }

bool ReadDriveFile(const std::string& path, std::string* bytes) {
  bytes->clear();
  return test_common::AppendFileBytes(drive.folder + "/" + path, bytes);
}

namespace {
std::vector<File>* collected = nullptr;
int CollectEntry(const char* path, const struct stat* st, int type, struct FTW*) {
  if (type == FTW_F && S_ISREG(st->st_mode)) {
    File f;
    f.path = std::string(path).substr(drive.folder.size() + 1);
    ReadDriveFile(f.path, &f.bytes);
    collected->push_back(f);
  }
  return 0;
}
}  // namespace

std::vector<File> DriveFiles() {
  std::vector<File> files;
  collected = &files;
  nftw(drive.folder.c_str(), CollectEntry, 16, FTW_PHYS);
  collected = nullptr;
  return files;
}

}  // namespace fuzz

// ---- The platform interface -------------------------------------------------

using fuzz::Current;
using fuzz::g;

namespace plat {

void Exit(uint8_t code) {
  Current().outcome->exitCode = code;
  fuzz::EndRun(fuzz::End::kExit);
}

void InstallBreakContinue() {}
void InstallBreakAsKey() {}

uint8_t ReadKey() {
  fuzz::Machine& m = Current();
  if (m.nextKey >= m.setup->keys.size()) fuzz::EndRun(fuzz::End::kKeysUsedUp);
  m.sinceKey = 0;
  return static_cast<uint8_t>(m.setup->keys[m.nextKey++]);
}

bool KeyWaiting() {
  fuzz::Machine& m = Current();
  if (m.nextKey < m.setup->keys.size()) {
    if (m.setup->holdEvery == 0 || m.nextKey % m.setup->holdEvery != 0) return true;
    if (m.heldKey != m.nextKey) {
      m.heldKey = m.nextKey;
      m.holdLeft = m.setup->holdPolls;
    }
    if (m.holdLeft <= 0) return true;
    --m.holdLeft;
    return false;
  }
  if (++m.pollsWithoutKeys >= fuzz::kMaxPollsWithoutKeys) fuzz::EndRun(fuzz::End::kKeysUsedUp);
  return false;
}

// As on the simulated AX: the keys stand for a keyboard.
bool KeysAreTyped() { return true; }

void ConsoleWrite(const char* bytes, uint16_t count) {
  Current();
  fuzz::TakeConsole(bytes, count);
}

void ConsoleDirect(uint8_t byte) {
  Current();
  const char c = static_cast<char>(byte);
  fuzz::TakeConsole(&c, 1);
}

void PrinterWrite(uint8_t byte) {
  fuzz::Machine& m = Current();
  const char c = static_cast<char>(byte);
  fuzz::TakePrinter(&c, 1);
  if (m.printerTarget == fuzz::kPrinterNotChosen) m.printerTarget = plat::ChoosePrinterTarget();
  if (m.printerTarget >= 0) {
    fuzz::drive.dirty = true;
    m.fs->Write(m.printerTarget, &c, 1);
  }
}

void SetCursorLines(uint8_t, uint8_t) { Current(); }

void ScreenSize(uint8_t* rows, uint8_t* columns) {
  fuzz::Machine& m = Current();
  const uint32_t call = m.screenCalls++;
  if (call < 32 && (m.setup->smallScreenCalls >> call & 1) != 0) {
    *rows = 20;
    *columns = 40;
    return;
  }
  *rows = m.setup->rows;
  *columns = m.setup->columns;
}

void LeaveMessage(const char* text) { fuzz::CheckedLength(text, "LeaveMessage"); }

bool BeginFullScreen() {
  const fuzz::Setup& s = *Current().setup;
  return s.rows >= 25 && s.columns >= 80;
}

uint8_t FullScreenRows() { return 25; }

uint8_t EndOfInputKey() { return 0; }  // as on the AX

// A screen that shows Unicode, so that tovani's UTF-8 text column is fuzzed
// too: controls and combining marks cannot be shown, the East Asian wide
// blocks take two cells, the rest one; each cell shows "?".
bool ShowsUnicode() { return true; }

uint8_t UnicodeCells(uint32_t c) {
  if (c < 0xA0 || (c >= 0x300 && c <= 0x36F)) return 0;
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6);
  return wide ? 2 : 1;
}

void ConsoleUnicode(uint32_t c) {
  Current();
  static const char kCells[2] = {'?', '?'};
  const uint8_t cells = UnicodeCells(c);
  if (cells > 0) fuzz::TakeConsole(kCells, cells);
}

uint16_t UnicodeToShiftJis(uint32_t) { return 0; }

uint8_t CurrentDrive() { return Current().fs->CurrentDrive(); }

int CurrentDirectory(uint8_t drive, char* out) {
  return Current().fs->CurrentDirectory(drive, out);
}

int GetEnv(const char* name, char* out, uint16_t cap) {
  fuzz::Machine& m = Current();
  fuzz::CheckedLength(name, "GetEnv");
  return sim::CopyVariable(m.setup->env, name, out, cap);
}

// Children do nothing: every one ends at once with exit code 0, and none
// is broken by the user.
int Exec(const char* program, const char* tail, bool* broken) {
  if (broken != nullptr) *broken = false;
  fuzz::Machine& m = Current();
  fuzz::CheckedLength(program, "Exec program");
  const size_t length = fuzz::CheckedLength(tail, "Exec tail");
  if (length > kMaxCommandTail)
    fuzz::Finding("Exec: a command tail of %zu bytes (DOS holds %u)", length, kMaxCommandTail);
  m.outcome->execTails.emplace_back(tail);
  return 0;
}

int FileOpen(const char* path, OpenAccess access) {
  fuzz::CheckedLength(path, "FileOpen");
  return Current().fs->Open(path, access);
}

int FileCreate(const char* path) {
  fuzz::CheckedLength(path, "FileCreate");
  fuzz::drive.dirty = true;
  return Current().fs->Create(path);
}

int FileCreateNew(const char* path) {
  fuzz::CheckedLength(path, "FileCreateNew");
  fuzz::drive.dirty = true;
  return Current().fs->CreateNew(path, false);
}

int FileCreateNewPrivate(const char* path) {
  fuzz::CheckedLength(path, "FileCreateNewPrivate");
  fuzz::drive.dirty = true;
  return Current().fs->CreateNew(path, true);
}

int FileCreateNewLike(const char* path, int model) {
  fuzz::CheckedLength(path, "FileCreateNewLike");
  fuzz::drive.dirty = true;
  return Current().fs->CreateNewLike(path, model);
}

// The fuzzers' machine is a DOS one: what it shows is the path itself.
int HostSpelling(const char* path, char* out, uint16_t cap) {
  fuzz::CheckedLength(path, "HostSpelling");
  if (cap > 0) out[0] = 0;
  return 0;
}

bool NamesMayHoldSpaces() { return false; }

int FindFirst(const char* pattern, uint8_t attributes, FindData* data) {
  fuzz::CheckedLength(pattern, "FindFirst");
  return Current().fs->FindFirst(pattern, attributes, data);
}

int FindNext(FindData* data) { return Current().fs->FindNext(data); }

int FileRead(int handle, void* buffer, uint16_t count) {
  fuzz::Machine& m = Current();
  if (handle >= 0 && handle < fuzz::kConsoleHandles) {
    // The console gives keys, as DOS does with input redirected from a file.
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint16_t n = 0;
    if (count > 0) out[n++] = ReadKey();
    while (n < count && KeyWaiting()) out[n++] = ReadKey();
    return n;
  }
  if (handle == fuzz::kAuxHandle || handle == fuzz::kPrinterHandle) return 0;
  return m.fs->Read(handle, buffer, count);
}

int FileWrite(int handle, const void* buffer, uint16_t count) {
  fuzz::Machine& m = Current();
  const char* bytes = static_cast<const char*>(buffer);
  if (handle >= 0 && handle < fuzz::kConsoleHandles) {
    fuzz::TakeConsole(bytes, count);
    return count;
  }
  if (handle == fuzz::kPrinterHandle) {
    fuzz::TakePrinter(bytes, count);
    return count;
  }
  if (handle == fuzz::kAuxHandle) return count;
  fuzz::drive.dirty = true;
  return m.fs->Write(handle, buffer, count);
}

int FileClose(int handle) {
  if (handle >= 0 && handle <= fuzz::kPrinterHandle) return 0;
  return Current().fs->Close(handle);
}

int FileCommit(int handle) {
  if (handle >= 0 && handle <= fuzz::kPrinterHandle) return 0;
  return Current().fs->Commit(handle);
}

FileOffset FileSeek(int handle, FileOffset offset, SeekFrom from) {
  if (handle >= 0 && handle <= fuzz::kPrinterHandle) return 0;
  return Current().fs->Seek(handle, offset, from);
}

int FileSecureRoom(int handle, FileOffset offset, FileOffset count) {
  if (handle >= 0 && handle <= fuzz::kPrinterHandle) return 0;
  fuzz::drive.dirty = true;
  return Current().fs->SecureRoom(handle, offset, count);
}

FileOffset FileDataFrom(int handle, FileOffset offset, FileOffset* end) {
  return Current().fs->DataFrom(handle, offset, end);
}

int StampOfHandle(int handle, FileStamp* out) { return Current().fs->StampOfHandle(handle, out); }

int StampOfPath(const char* path, FileStamp* out) {
  fuzz::CheckedLength(path, "StampOfPath");
  return Current().fs->StampOfPath(path, out);
}

bool HandleIsFile(int handle) { return Current().fs->HandleIsFile(handle); }

int FileDelete(const char* path) {
  fuzz::CheckedLength(path, "FileDelete");
  fuzz::drive.dirty = true;
  return Current().fs->Delete(path);
}

int FileRename(const char* from, const char* to) {
  fuzz::CheckedLength(from, "FileRename");
  fuzz::CheckedLength(to, "FileRename");
  fuzz::drive.dirty = true;
  return Current().fs->Rename(from, to);
}

int FileReplace(const char* from, const char* to) {
  fuzz::CheckedLength(from, "FileReplace");
  fuzz::CheckedLength(to, "FileReplace");
  fuzz::drive.dirty = true;
  return Current().fs->Replace(from, to);
}

// A DOS without SHARE, as the simulated machine: no locks, no owners.
int FileTrueName(const char* path, char* out, uint16_t cap) {
  fuzz::CheckedLength(path, "FileTrueName");
  return Current().fs->TrueName(path, out, cap);
}

int FileLock(const char* path) {
  fuzz::CheckedLength(path, "FileLock");
  return -kErrFunction;
}

void FileUnlock(int, const char*) {}

int FolderCommit(const char* path) {
  fuzz::CheckedLength(path, "FolderCommit");
  return 0;
}

int FileDeletePrivate(const char* path) { return FileDelete(path); }

bool ExecTakesText(const char* text) {
  fuzz::CheckedLength(text, "ExecTakesText");
  return true;
}

// The far-memory calls are the checked host ones (platform/hostmem).
int MemoryAllocate(uint16_t paragraphs) {
  return hostmem::Allocate(paragraphs, Current().setup->memoryParagraphs);
}

// As on the simulated AX: DOS's 32 KB reads.
uint32_t FilePieceBytes() { return 32768; }

void GetDate(Date* out) { *out = Current().setup->date; }

void GetTime(Time* out) { *out = Current().setup->time; }

}  // namespace plat

int hostmem::ReadFile(int handle, void* to, uint32_t count) {
  return fuzz::Current().fs->Read(handle, to, count);
}
