// Program entry and end, and child programs.
#include "dos.h"
#include "platform.h"

// The program's full path, as DOS 3 and later give it (empty before, or
// when it is too long for the stub): the exec code opens it again by this
// name (start.S).
extern "C" char ax_program_path[dos::kPathBytes];

// Linker symbols (cmake/dos16.ld): their addresses are the values.
extern "C" char __transient_drop[], __transient_start[], __transient_bytes[],
    __transient_file_offset[];
// In start.S.
extern "C" int16_t ax_transient_handle;
extern "C" uint32_t ax_transient_check;
extern "C" uint16_t ax_saved_break_key[2];
extern "C" uint32_t ax_sum_of(const void* from, uint16_t dwords);
extern "C" uint16_t ax_child_break_vector[2];
extern "C" uint8_t ax_child_broken;
extern "C" void ax_break_noted();
extern "C" uint8_t ax_swap_way;
// swap.cpp and swap.S, linked into a program that gives memory back
// (ax_give_memory_back, platform/dos16/CMakeLists.txt); weak, so that the
// others do without them.
extern "C" void AxChooseSwap(int argc, char** argv) __attribute__((weak));
extern "C" void ax_release_swap() __attribute__((weak));

namespace plat {
namespace {

char (&programName)[dos::kPathBytes] = ax_program_path;

// The command tail holds at most 127 bytes, so at most 64 arguments.
constexpr int kMaxArguments = 64;

char tailText[128];
char* arguments[kMaxArguments + 1];

// DOS 3 and later put the program's full path after the environment
// variables: the closing empty string, a word (the count of strings that
// follow, 1), then the path. Earlier versions have nothing there.
void ReadProgramName() {
  programName[0] = 0;
  dos::Regs version;
  version.ax = 0x3000;
  dos::Int21(version);
  if (static_cast<uint8_t>(version.ax) < 3) return;
  const uint16_t segment = dos::PeekWord(dos::Segment(), dos::kPspEnvironment);
  if (segment == 0) return;
  constexpr uint16_t kEnvironmentLimit = 0x8000;
  uint16_t at = 0;
  while (at < kEnvironmentLimit && dos::PeekByte(segment, at) != 0) {
    while (at < kEnvironmentLimit && dos::PeekByte(segment, at) != 0) ++at;
    ++at;
  }
  if (at >= kEnvironmentLimit || dos::PeekWord(segment, static_cast<uint16_t>(at + 1)) == 0) return;
  at = static_cast<uint16_t>(at + 3);
  uint16_t n = 0;
  for (;; ++n) {
    if (n == sizeof programName || at + n >= kEnvironmentLimit) {
      programName[0] = 0;  // too long to open again by
      return;
    }
    const uint8_t c = dos::PeekByte(segment, static_cast<uint16_t>(at + n));
    programName[n] = static_cast<char>(c);
    if (c == 0) break;
  }
}

// The tail at PSP:80h: a length byte, the text, CR. Arguments are the runs
// of characters between spaces and tabs.
int SplitTail() {
  const uint16_t psp = dos::Segment();
  uint8_t length = dos::PeekByte(psp, dos::kPspTail);
  if (length > 127) length = 127;
  uint8_t n = 0;
  for (; n < length; ++n) {
    const uint8_t c = dos::PeekByte(psp, static_cast<uint16_t>(dos::kPspTail + 1 + n));
    if (c == '\r') break;
    tailText[n] = static_cast<char>(c);
  }
  tailText[n] = 0;

  int argc = 0;
  arguments[argc++] = programName;
  char* p = tailText;
  while (*p != 0 && argc < kMaxArguments) {
    while (*p == ' ' || *p == '\t') *p++ = 0;
    if (*p == 0) break;
    arguments[argc++] = p;
    while (*p != 0 && *p != ' ' && *p != '\t') ++p;
  }
  arguments[argc] = nullptr;
  return argc;
}

uint16_t SymbolValue(const char* symbol) { return dos::Offset(symbol); }

// A program linked with __transient_drop=1 gives its transient part (code and
// read-only data, cmake/dos16.ld) back to DOS while a child runs, and reads it
// again from its own file afterwards. That needs the file: its full path from
// DOS, and in it, where the image put the part, the very bytes in memory (not
// a packed file, not another version). Then the file stays open, private to
// the program, and the sum of the part is kept to check every reading; else
// the program keeps the part in memory, as one that never asked.
void KeepTransientInItsFile() {
  if (SymbolValue(__transient_drop) == 0 || programName[0] == 0) return;
  dos::Regs r;
  r.ax = 0x3D80;  // open for reading, not inherited by children
  r.dx = dos::Offset(programName);
  if (dos::Int21(r)) return;
  const int handle = r.ax;
  const uint16_t count = SymbolValue(__transient_bytes);
  bool same = FileSeek(handle, SymbolValue(__transient_file_offset), kSeekStart) ==
              SymbolValue(__transient_file_offset);
  char chunk[128];
  for (uint16_t done = 0; same && done < count;) {
    const uint16_t left = static_cast<uint16_t>(count - done);
    const uint16_t want = left < sizeof chunk ? left : static_cast<uint16_t>(sizeof chunk);
    same = FileRead(handle, chunk, want) == want;
    for (uint16_t i = 0; same && i < want; ++i) same = chunk[i] == __transient_start[done + i];
    done = static_cast<uint16_t>(done + want);
  }
  if (!same) {
    FileClose(handle);
    return;
  }
  dos::GetVector(0x1B, &ax_saved_break_key[0], &ax_saved_break_key[1]);
  ax_transient_check = ax_sum_of(__transient_start, static_cast<uint16_t>(count / 4));
  ax_transient_handle = static_cast<int16_t>(handle);
}

// A break while a child runs is the child's, as at the DOS prompt. When
// INT 23h leads to this program's "continue" (InstallBreakContinue), which a
// child would inherit and never be broken, it leads for the child to
// ax_break_noted (start.S), which notes the break and goes on to the
// handler INT 23h had when this program started (PSP 0Eh: DOS's or the
// command interpreter's), which ends the child. DOS sets the vector back
// from the child's PSP when the child ends, and Exec installs ours again.
// The note catches a break in a program the interpreter ran too, when that
// program kept the vector; the interpreter itself then often ends normally.
// True when it did so.
bool LeaveBreakToChild() {
  constexpr uint16_t kPspBreakVector = 0x0E;
  uint16_t offset = 0, segment = 0;
  dos::GetVector(0x23, &offset, &segment);
  if (segment != dos::Segment() ||
      offset != dos::Offset(reinterpret_cast<const void*>(&ax_break_continue)))
    return false;
  const uint16_t psp = dos::Segment();
  ax_child_break_vector[0] = dos::PeekWord(psp, kPspBreakVector);
  ax_child_break_vector[1] = dos::PeekWord(psp, kPspBreakVector + 2);
  ax_child_broken = 0;
  dos::Regs r;
  r.ax = 0x2523;
  r.dx = dos::Offset(reinterpret_cast<const void*>(&ax_break_noted));
  dos::Int21(r);
  return true;
}

}  // namespace

[[noreturn]] void Exit(uint8_t code) {
  if (ax_swap_way != 0) ax_release_swap();  // the XMS block, the EMS pages, the swap file
  dos::FlushConsole();
  dos::RestoreBreak();  // DOS restores INT 22h-24h from the PSP, but not INT 1Bh
  dos::ClosePrinter();
  for (;;) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)) : "memory");
  }
}

int Exec(const char* program, const char* tail, bool* broken) {
  if (broken != nullptr) *broken = false;
  static char childTail[kMaxCommandTail + 2];
  uint16_t length = 0;
  while (tail[length] != 0) {
    if (length == kMaxCommandTail) return -kErrBadFormat;
    childTail[1 + length] = tail[length];
    ++length;
  }
  childTail[0] = static_cast<char>(length);
  childTail[1 + length] = '\r';

  dos::FlushConsole();
  const bool breakIsOurs = LeaveBreakToChild();
  const int started = AxDosExec(program, childTail);
  if (breakIsOurs) InstallBreakContinue();
  if (started < 0) return started;

  // 4Dh: the exit code in AL, how the child ended in AH (1: broken by
  // Ctrl-C or Ctrl-Break).
  constexpr uint8_t kEndedByBreak = 1;
  dos::Regs r;
  r.ax = 0x4D00;
  dos::Int21(r);
  if (broken != nullptr)
    *broken = (r.ax >> 8) == kEndedByBreak || (breakIsOurs && ax_child_broken != 0);
  return static_cast<uint8_t>(r.ax);
}

}  // namespace plat

// Called by the start-up code once memory, stack and BSS are set up.
extern "C" [[noreturn]] void AxDosMain() {
  plat::ReadProgramName();
  plat::KeepTransientInItsFile();
  const int argc = plat::SplitTail();
  if (AxChooseSwap != nullptr) AxChooseSwap(argc, plat::arguments);
  plat::Exit(static_cast<uint8_t>(plat::ProgramMain(argc, plat::arguments)));
}
