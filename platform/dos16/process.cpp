// Program entry and end, and child programs.
#include "dos.h"
#include "platform.h"

namespace plat {
namespace {

// The command tail holds at most 127 bytes, so at most 64 arguments.
constexpr int kMaxArguments = 64;

char programName[128];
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
  while (n + 1u < sizeof programName && at + n < kEnvironmentLimit) {
    const uint8_t c = dos::PeekByte(segment, static_cast<uint16_t>(at + n));
    if (c == 0) break;
    programName[n++] = static_cast<char>(c);
  }
  programName[n] = 0;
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

// Parameter block of DOS 4Bh AL=0.
struct __attribute__((packed)) ExecBlock {
  uint16_t environment;  // 0: a copy of this program's environment
  uint16_t tailOffset, tailSegment;
  uint16_t fcb1Offset, fcb1Segment;
  uint16_t fcb2Offset, fcb2Segment;
};

}  // namespace

[[noreturn]] void Exit(uint8_t code) {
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
  const uint16_t segment = dos::Segment();
  const ExecBlock block{0,       dos::Offset(childTail), segment, dos::kPspFcb1, segment,
                        dos::kPspFcb2, segment};
  const int started = AxDosExec(program, &block);
  if (started < 0) return started;

  // 4Dh: the exit code in AL, how the child ended in AH (1: broken by
  // Ctrl-C or Ctrl-Break).
  constexpr uint8_t kEndedByBreak = 1;
  dos::Regs r;
  r.ax = 0x4D00;
  dos::Int21(r);
  if (broken != nullptr) *broken = (r.ax >> 8) == kEndedByBreak;
  return static_cast<uint8_t>(r.ax);
}

}  // namespace plat

// Called by the start-up code once memory, stack and BSS are set up.
extern "C" [[noreturn]] void AxDosMain() {
  plat::ReadProgramName();
  const int argc = plat::SplitTail();
  plat::Exit(static_cast<uint8_t>(plat::ProgramMain(argc, plat::arguments)));
}
