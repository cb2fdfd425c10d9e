// HBTEST.COM: hibuna on DOS, checked by a DOS program of this tree between
// the steps of a batch file (resident_test.sh writes it). HIBUNA.COM and
// ZAMURI.COM are started by the batch file itself, as a user starts them
// at the prompt; HBTEST looks at what they leave: the vector table, the
// record vector E0h leads to, the copy's memory blocks, the free memory.
// Each run appends its lines ("ok ...", "FAIL ...", "figure ...") to its
// standard output (the batch file's log) and keeps what the next run
// compares with in C:\HBSTATE.DAT:
//
//   HBTEST BEFORE               no copy resident; the vectors and the free
//                               memory every later run compares with
//   HBTEST RC SEEN EXPECTED WHAT  a program's exit code (the batch file's
//                               ERRORLEVEL) against the one expected
//   HBTEST HIBUNA               just installed: E0h, the record (signature,
//                               PSP, environment, the INT 9 vector found),
//                               INT 9 on the copy's handler and its far jump,
//                               the copy's 23 paragraphs and its environment
//   HBTEST ZAMURI               zamuri just installed: 7Ch, INT 8, INT 9 and
//                               INT 15h in its copy, 7Dh and 7Eh the INT 8
//                               and INT 9 vectors found
//   HBTEST UNCHANGED            a refused removal changed nothing: every
//                               vector, the copies' blocks, the free memory
//   HBTEST HIBUNAGONE           just removed: INT 9 as the record kept it,
//                               E0h 0000:0000, both of the copy's blocks free
//   HBTEST ZAMURIGONE           zamuri just removed: INT 8, INT 9 and INT 15h
//                               as it found them, 7Ch 0000:0000, its block free
//   HBTEST SPOIL PSP|ENV        the record's PSP or environment segment made
//                               one that heads no block (the copy's segment
//                               + 1), so that HIBUNA's free of it fails
//   HBTEST FAILED PSP|ENV       after that failed removal: INT 9 as the record
//                               kept it, E0h 0000:0000, and what was not freed
//                               still the copy's (then HBTEST frees it)
//   HBTEST SAME                 every vector (but zamuri's 7Dh and 7Eh, which
//                               keep their values) and the free memory as at
//                               BEFORE
//   HBTEST REPORT               the log C:\HBTEST.LOG, and as exit code the
//                               number of its FAIL lines
#include "dos.h"
#include "dos_memory.h"
#include "format.h"
#include "platform.h"

namespace {

using dos_memory::BlockSize;
using dos_memory::BlocksOwnedBy;
using dos_memory::Memory;
using dos_memory::TakeMemory;

constexpr uint8_t kTimer = 0x08, kKeyboard = 0x09, kIntercept = 0x15;
constexpr uint8_t kZamuriLink = 0x7C, kZamuriOldTimer = 0x7D, kZamuriOldKeyboard = 0x7E;
constexpr uint8_t kHibunaLink = 0xE0;
constexpr plat::FarPointer kNowhere{0, 0};

// hibuna's resident part: the record right after the 3-byte start
// jump, the handler's entry ending in a far jump (EAh, offset, segment), and
// the 23 paragraphs the copy keeps.
constexpr uint16_t kRecordOffset = 0x0103;
constexpr uint16_t kSignature = 0x8FED;
constexpr uint16_t kResidentParagraphs = 23;
constexpr uint16_t kResidentEnd = 0x170;  // 23 paragraphs, PSP included
constexpr uint16_t kFarJumpAt = 16;       // in the handler's entry
constexpr uint8_t kFarJump = 0xEA;

const char kStateFile[] = "C:\\HBSTATE.DAT";
const char kLogFile[] = "C:\\HBTEST.LOG";
constexpr uint16_t kStateMagic = 0x4842;

struct Snapshot {
  plat::FarPointer vectors[256];
  Memory memory;
};

struct State {
  uint16_t magic;
  Snapshot before;  // at BEFORE
  Snapshot last;    // at the end of the run before this one
  uint16_t hibunaPsp, hibunaEnvironment;
  plat::FarPointer hibunaOld;  // the record's INT 9 vector
  uint16_t zamuriPsp;
  plat::FarPointer zamuriOldTimer, zamuriOldKeyboard, zamuriOldIntercept;
};

State state;
int failures = 0;

void Check(bool good, const char* what) {
  plat::Print("%s %s\n", good ? "ok" : "FAIL", what);
  if (!good) ++failures;
}

void ShowVector(const char* name, plat::FarPointer v) {
  plat::Print("  %s %04X:%04X\n", name, v.segment, v.offset);
}

Snapshot Take() {
  Snapshot s;
  for (int n = 0; n < 256; ++n) s.vectors[n] = plat::ReadVectorTable(static_cast<uint8_t>(n));
  s.memory = TakeMemory();
  return s;
}

bool LoadState() {
  const int handle = plat::FileOpen(kStateFile, plat::kOpenRead);
  if (handle < 0) return false;
  const int got = plat::FileRead(handle, &state, sizeof state);
  plat::FileClose(handle);
  return got == static_cast<int>(sizeof state) && state.magic == kStateMagic;
}

// `snapshot`: what the next check compares with becomes what is now (RC
// leaves it: it runs between a program and the check of what it left).
void SaveState(bool snapshot) {
  state.magic = kStateMagic;
  if (snapshot) state.last = Take();
  const int handle = plat::FileCreate(kStateFile);
  const bool written = handle >= 0 && plat::FileWrite(handle, &state, sizeof state) ==
                                          static_cast<int>(sizeof state);
  if (handle >= 0) plat::FileClose(handle);
  if (!written) Check(false, "HBTEST keeps its state in C:\\HBSTATE.DAT");
}

// The vectors that differ between `was` and now, but `skipA` and `skipB`.
int VectorsChanged(const Snapshot& was, const Snapshot& now, int skipA = -1, int skipB = -1) {
  int changed = 0;
  for (int n = 0; n < 256; ++n) {
    if (n == skipA || n == skipB || was.vectors[n] == now.vectors[n]) continue;
    plat::Print("  vector %02X was %04X:%04X, is %04X:%04X\n", n, was.vectors[n].segment,
                was.vectors[n].offset, now.vectors[n].segment, now.vectors[n].offset);
    ++changed;
  }
  return changed;
}

bool SameMemory(const Memory& was, const Memory& now) {
  if (was.freeParagraphs == now.freeParagraphs && was.largest == now.largest) return true;
  plat::Print("  free paragraphs %lu then %lu, largest block %u then %u\n",
              static_cast<unsigned long>(was.freeParagraphs),
              static_cast<unsigned long>(now.freeParagraphs), was.largest, now.largest);
  return false;
}

bool Is(const char* a, const char* b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

void Before() {
  state = State();
  Check(plat::ReadVectorTable(kHibunaLink) == kNowhere,
        "E0h is 0000:0000: no hibuna copy resident");
  Check(plat::ReadVectorTable(kZamuriLink) == kNowhere,
        "7Ch is 0000:0000: no zamuri copy resident");
  state.before = Take();
}

void ExitCode(const char* seen, const char* expected, const char* what) {
  char line[96];
  plat::Format(line, sizeof line, "%s ends with exit code %s", what, expected);
  const bool good = seen[0] != '\0' && Is(seen, expected);
  Check(good, line);
  if (!good) plat::Print("  the exit code was %s\n", seen);
}

void HibunaInstalled() {
  const plat::FarPointer link = plat::ReadVectorTable(kHibunaLink);
  const uint16_t psp = link.segment;
  const plat::FarPointer before = state.last.vectors[kKeyboard];
  const plat::FarPointer keyboard = plat::ReadVectorTable(kKeyboard);
  Check(psp != 0 && link.offset == kRecordOffset,
        "E0h leads to offset 0103h of the copy, right after its start jump");
  Check(dos::PeekByte(psp, kRecordOffset) == 0xED &&
            dos::PeekByte(psp, kRecordOffset + 1) == 0x8F &&
            dos::PeekWord(psp, kRecordOffset) == kSignature,
        "the record begins with the signature, the bytes EDh 8Fh");
  uint16_t owner = 0;
  const uint16_t size = BlockSize(psp, &owner);
  Check(dos::PeekWord(psp, kRecordOffset + 2) == psp && owner == psp,
        "the record's PSP segment: the copy's block, which it owns");
  const uint16_t environment = dos::PeekWord(psp, kRecordOffset + 4);
  uint16_t environmentOwner = 0;
  BlockSize(environment, &environmentOwner);
  Check(environment != 0 && environment == dos::PeekWord(psp, 0x2C) && environmentOwner == psp,
        "the record's environment segment: the PSP's, a block the copy keeps");
  const plat::FarPointer old{dos::PeekWord(psp, kRecordOffset + 6),
                             dos::PeekWord(psp, kRecordOffset + 8)};
  Check(old == before, "the record's old INT 9 vector: INT 9 as it was before");
  Check(keyboard.segment == psp && keyboard.offset > kRecordOffset + 10 &&
            keyboard.offset + kFarJumpAt + 5 <= kResidentEnd,
        "INT 9 leads to the handler in the copy's resident part");
  const plat::FarPointer jump{dos::PeekWord(psp, keyboard.offset + kFarJumpAt + 1),
                              dos::PeekWord(psp, keyboard.offset + kFarJumpAt + 3)};
  Check(dos::PeekByte(psp, keyboard.offset + kFarJumpAt) == kFarJump && jump == before,
        "the handler's far jump leads to INT 9 as it was before");
  Check(size == kResidentParagraphs, "the copy's block keeps 23 paragraphs (368 bytes)");
  Check(BlocksOwnedBy(psp) == 2, "the copy owns two blocks: itself and its environment");
  plat::Print("figure resident paragraphs %u\n", size);
  if (size != kResidentParagraphs || old != before) {
    ShowVector("E0", link);
    ShowVector("09", keyboard);
    ShowVector("09 before", before);
    ShowVector("record", old);
  }
  state.hibunaPsp = psp;
  state.hibunaEnvironment = environment;
  state.hibunaOld = old;
}

void ZamuriInstalled() {
  const uint16_t psp = plat::ReadVectorTable(kZamuriLink).offset;
  const plat::FarPointer timer = plat::ReadVectorTable(kTimer);
  const plat::FarPointer keyboard = plat::ReadVectorTable(kKeyboard);
  const plat::FarPointer intercept = plat::ReadVectorTable(kIntercept);
  Check(psp != 0 && timer.segment == psp && keyboard.segment == psp && intercept.segment == psp,
        "zamuri: 7Ch holds its copy's PSP; INT 8, INT 9 and INT 15h lead into the copy");
  Check(plat::ReadVectorTable(kZamuriOldKeyboard) == state.last.vectors[kKeyboard] &&
            plat::ReadVectorTable(kZamuriOldTimer) == state.last.vectors[kTimer],
        "zamuri: 7Dh and 7Eh hold INT 8 and INT 9 as they were before");
  state.zamuriPsp = psp;
  state.zamuriOldTimer = state.last.vectors[kTimer];
  state.zamuriOldKeyboard = state.last.vectors[kKeyboard];
  state.zamuriOldIntercept = state.last.vectors[kIntercept];
}

void Unchanged() {
  const Snapshot now = Take();
  Check(VectorsChanged(state.last, now) == 0, "the refusal changed no vector");
  Check(SameMemory(state.last.memory, now.memory), "the refusal freed no memory");
  uint16_t owner = 0;
  Check((state.hibunaPsp == 0 ||
         (BlockSize(state.hibunaPsp, &owner) == kResidentParagraphs && owner == state.hibunaPsp)) &&
            (state.zamuriPsp == 0 ||
             (BlockSize(state.zamuriPsp, &owner) != 0 && owner == state.zamuriPsp)),
        "both copies are still resident");
}

// A removed copy owns no block. DOS may have given its memory to this run
// already (it loads into the first block large enough): then its PSP is
// this run's, and the blocks are this run's.
bool Freed(uint16_t psp) { return psp == dos::Segment() || BlocksOwnedBy(psp) == 0; }

void HibunaGone() {
  Check(plat::ReadVectorTable(kKeyboard) == state.hibunaOld, "INT 9 is the vector the record kept");
  Check(plat::ReadVectorTable(kHibunaLink) == kNowhere, "E0h is 0000:0000 again");
  Check(Freed(state.hibunaPsp), "the copy's block and its environment are freed");
  state.hibunaPsp = 0;
}

void ZamuriGone() {
  Check(plat::ReadVectorTable(kKeyboard) == state.zamuriOldKeyboard &&
            plat::ReadVectorTable(kTimer) == state.zamuriOldTimer &&
            plat::ReadVectorTable(kIntercept) == state.zamuriOldIntercept,
        "zamuri: INT 8, INT 9 and INT 15h are as it found them");
  Check(plat::ReadVectorTable(kZamuriLink) == kNowhere, "zamuri: 7Ch is 0000:0000 again");
  Check(Freed(state.zamuriPsp), "zamuri: its copy's block is freed");
  state.zamuriPsp = 0;
}

void Spoil(const char* which) {
  const bool psp = Is(which, "PSP");
  const uint16_t at = static_cast<uint16_t>(kRecordOffset + (psp ? 2 : 4));
  dos::PokeWord(state.hibunaPsp, at, static_cast<uint16_t>(state.hibunaPsp + 1));
  Check(dos::PeekWord(state.hibunaPsp, at) == state.hibunaPsp + 1,
        psp ? "the record's PSP segment spoilt: one that heads no block"
            : "the record's environment segment spoilt: one that heads no block");
}

void Failed(const char* which) {
  const bool psp = Is(which, "PSP");
  Check(plat::ReadVectorTable(kKeyboard) == state.hibunaOld,
        "after the failed free: INT 9 is the vector the record kept");
  Check(plat::ReadVectorTable(kHibunaLink) == kNowhere,
        "after the failed free: E0h is 0000:0000, so that the next run installs");
  uint16_t owner = 0, environmentOwner = 0;
  BlockSize(state.hibunaPsp, &owner);
  BlockSize(state.hibunaEnvironment, &environmentOwner);
  if (psp) {
    Check(owner == state.hibunaPsp && environmentOwner == state.hibunaPsp,
          "the PSP's free failed: nothing was freed");
  } else {
    Check(owner != state.hibunaPsp && environmentOwner == state.hibunaPsp,
          "the environment's free failed: the copy's block was freed, its environment not");
  }
  // Given back by hand, so that the memory is as before.
  if (environmentOwner == state.hibunaPsp) plat::FreeResidentCopy(state.hibunaEnvironment);
  if (owner == state.hibunaPsp) plat::FreeResidentCopy(state.hibunaPsp);
  Check(BlocksOwnedBy(state.hibunaPsp) == 0, "what was left of the copy freed by HBTEST");
  state.hibunaPsp = 0;
}

void Same() {
  const Snapshot now = Take();
  Check(VectorsChanged(state.before, now, kZamuriOldTimer, kZamuriOldKeyboard) == 0,
        "every vector is as at the start (zamuri's 7Dh and 7Eh aside)");
  Check(SameMemory(state.before.memory, now.memory), "the free memory is as at the start");
}

// Copies the log to standard output; the exit code is its FAIL lines.
[[noreturn]] void Report() {
  const int handle = plat::FileOpen(kLogFile, plat::kOpenRead);
  if (handle < 0) {
    plat::Print("FAIL no log %s\n", kLogFile);
    plat::Exit(1);
  }
  int fails = 0, oks = 0;
  int column = 0;  // in the line being read
  char prefix[4] = {};
  char buffer[256];
  for (;;) {
    const int got = plat::FileRead(handle, buffer, sizeof buffer);
    if (got <= 0) break;
    plat::ConsoleWrite(buffer, static_cast<uint16_t>(got));
    for (int i = 0; i < got; ++i) {
      if (column < 4) prefix[column] = buffer[i];
      if (++column == 4) {
        fails += prefix[0] == 'F' && prefix[1] == 'A' && prefix[2] == 'I' && prefix[3] == 'L';
        oks += prefix[0] == 'o' && prefix[1] == 'k' && prefix[2] == ' ';
      }
      if (buffer[i] == '\n') column = 0;
    }
  }
  plat::FileClose(handle);
  if (oks == 0) {
    plat::Print("FAIL the log holds no check\n");
    ++fails;
  }
  plat::Print("HBTEST: %d checks passed, %d failures\n", oks, fails);
  plat::Exit(static_cast<uint8_t>(fails > 255 ? 255 : fails));
}

}  // namespace

int plat::ProgramMain(int argc, char** argv) {
  const char* command = argc > 1 ? argv[1] : "";
  if (Is(command, "REPORT")) Report();
  if (Is(command, "BEFORE")) {
    Before();
  } else {
    if (!LoadState()) {
      Check(false, "HBTEST BEFORE ran first (C:\\HBSTATE.DAT)");
      plat::Exit(1);
    }
    if (Is(command, "RC") && argc == 5) {
      ExitCode(argv[2], argv[3], argv[4]);
    } else if (Is(command, "HIBUNA")) {
      HibunaInstalled();
    } else if (Is(command, "ZAMURI")) {
      ZamuriInstalled();
    } else if (Is(command, "UNCHANGED")) {
      Unchanged();
    } else if (Is(command, "HIBUNAGONE")) {
      HibunaGone();
    } else if (Is(command, "ZAMURIGONE")) {
      ZamuriGone();
    } else if (Is(command, "SPOIL") && argc == 3) {
      Spoil(argv[2]);
    } else if (Is(command, "FAILED") && argc == 3) {
      Failed(argv[2]);
    } else if (Is(command, "SAME")) {
      Same();
    } else {
      plat::Print("FAIL HBTEST: no command %s\n", command);
      plat::Exit(1);
    }
  }
  SaveState(!Is(command, "RC"));
  plat::Exit(static_cast<uint8_t>(failures));
}
