// SMOKE.COM: exercises every service of the DOS home once and reports what
// it got, so that a run in DOSBox can be compared with the expected text.
//
//   SMOKE [args...]       the full tour; ends with exit code 3
//   SMOKE CHILD <n>       started by the tour through Exec: says so, ends with <n>
//   SMOKE MEM             runs "COMSPEC /C mem" to show what a child gets
//
// Keys (standard input): the tour reads four keys and shows their bytes.
#include "dos.h"
#include "far_memory_tour.h"
#include "format.h"
#include "platform.h"

namespace {

bool Same(const char* a, const char* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

int Number(const char* s) {
  int n = 0;
  while (*s >= '0' && *s <= '9') n = n * 10 + (*s++ - '0');
  return n;
}

// File contents with CR and LF made visible, so that the report's own line
// ends stay apart from the bytes read.
void ShowBytes(const char* label, const char* bytes, int count) {
  plat::Print("%s %d: [", label, count);
  for (int i = 0; i < count; ++i) {
    if (bytes[i] == '\r') {
      plat::Print("\\r");
    } else if (bytes[i] == '\n') {
      plat::Print("\\n");
    } else {
      plat::Print("%c", bytes[i]);
    }
  }
  plat::Print("]\n");
}

// A static object whose constructor must run before ProgramMain: it asks DOS
// for the drive, so the compiler cannot do the work at build time.
struct StartDrive {
  StartDrive() : letter(static_cast<char>('A' + plat::CurrentDrive())) {}
  char letter;
} startDrive;

// BSS must be zero at start even where an earlier program left bytes.
uint8_t untouched[2048];

void ShowStart() {
  bool clean = true;
  for (uint8_t b : untouched) clean = clean && b == 0;
  plat::Print("constructor: drive %c; bss: %s\n", startDrive.letter, clean ? "zero" : "NOT ZERO");
  for (uint8_t& b : untouched) b = 0xAA;  // what the next program must not see
}

void ShowArguments(int argc, char** argv) {
  plat::Print("argc=%d\n", argc);
  for (int i = 0; i < argc; ++i) plat::Print("argv[%d]=[%s]\n", i, argv[i]);
  plat::Print("argv[argc] is %s\n", argv[argc] == nullptr ? "null" : "set");
}

void ShowEnvironment() {
  char value[80];
  const int n = plat::GetEnv("COMSPEC", value, sizeof value);
  plat::Print("COMSPEC=[%s] length %d\n", n >= 0 ? value : "", n);
  plat::Print(
      "COMSPE: %d, COMSPECX: %d, comspec: %d\n", plat::GetEnv("COMSPE", value, sizeof value),
      plat::GetEnv("COMSPECX", value, sizeof value), plat::GetEnv("comspec", value, sizeof value));
  char small[4];
  plat::Print("COMSPEC in 4 bytes: %d\n", plat::GetEnv("COMSPEC", small, sizeof small));
}

void ShowDirectory() {
  char dir[64];
  const uint8_t drive = plat::CurrentDrive();
  plat::Print("drive %c:\n", 'A' + drive);
  const int r = plat::CurrentDirectory(0, dir);
  plat::Print("directory [%s] result %d\n", dir, r);
  plat::Print("drive 26 (Z:) result %d\n", plat::CurrentDirectory(26, dir));
  plat::Print("drive 25 (Y:) result %d\n", plat::CurrentDirectory(25, dir));
}

// Writes `text` as the whole of a new file.
void WriteFile(const char* path, const char* text) {
  const int h = plat::FileCreate(path);
  int n = 0;
  while (text[n] != 0) ++n;
  plat::FileWrite(h, text, static_cast<uint16_t>(n));
  plat::FileClose(h);
}

void ShowFileText(const char* path) {
  char buffer[32];
  const int h = plat::FileOpen(path, plat::kOpenRead);
  if (h < 0) {
    plat::Print("%s: open %d\n", path, h);
    return;
  }
  const int n = plat::FileRead(h, buffer, sizeof buffer - 1);
  plat::FileClose(h);
  buffer[n > 0 ? n : 0] = 0;
  plat::Print("%s: [%s]\n", path, buffer);
}

// FileReplace puts one file in the place of another; when the new one is
// missing, the old one must stay as it was. A file that has the name the
// old one is moved aside to is the user's and stays as it is.
void ShowReplace() {
  WriteFile("REPLACE.$$B", "user's");
  WriteFile("OLD.TXT", "old");
  WriteFile("NEW.TXT", "new");
  plat::Print("replace: %d\n", plat::FileReplace("NEW.TXT", "OLD.TXT"));
  ShowFileText("OLD.TXT");
  ShowFileText("NEW.TXT");
  plat::Print("replace from missing: %d\n", plat::FileReplace("NEW.TXT", "OLD.TXT"));
  ShowFileText("OLD.TXT");
  // A move-in that DOS refuses (another drive) puts the old file back.
  plat::Print("replace across drives: %d\n", plat::FileReplace("Z:\\COMMAND.COM", "OLD.TXT"));
  ShowFileText("OLD.TXT");
  ShowFileText("REPLACE.$$B");
  plat::Print("replace to missing: %d\n", plat::FileReplace("OLD.TXT", "OTHER.TXT"));
  ShowFileText("OTHER.TXT");
  ShowFileText("REPLAC1.$$B");
  plat::FileDelete("OTHER.TXT");
  plat::FileDelete("REPLACE.$$B");
}

// DOS 4Eh/4Fh through the DTA: what a search finds and how it ends.
void ShowSearch() {
  WriteFile("FOUND1.TMP", "12345");
  WriteFile("FOUND2.TMP", "");
  plat::FindData d;
  int r = plat::FindFirst("FOUND1.TMP", 0, &d);
  plat::Print("find: %d %s size %lu attr %02X\n", r, r == 0 ? d.name : "-",
              static_cast<unsigned long>(d.size), d.attribute & ~plat::kAttrArchive);
  int count = 0;
  for (r = plat::FindFirst("FOUND?.TMP", 0, &d); r == 0; r = plat::FindNext(&d)) ++count;
  plat::Print("find FOUND?.TMP: %d, then %d\n", count, r);
  plat::Print("find none: %d\n", plat::FindFirst("NONE*.XYZ", 0, &d));
  plat::Print("find in missing dir: %d\n", plat::FindFirst("NODIR\\*.*", 0, &d));
  plat::FileDelete("FOUND1.TMP");
  plat::FileDelete("FOUND2.TMP");
}

// The stamps of a file: its handle's and its name's agree; bytes another
// handle adds show in the name's; a device's handle is no file.
void ShowStamps() {
  const int h = plat::FileCreate("STAMP.TMP");
  plat::FileWrite(h, "abc", 3);
  plat::FileClose(h);
  const int r = plat::FileOpen("STAMP.TMP", plat::kOpenRead);
  plat::FileStamp opened, named;
  const int handleStamped = plat::StampOfHandle(r, &opened);
  plat::Print("stamp of handle: %d size %ld\n", handleStamped, static_cast<long>(opened.size));
  const int stamped = plat::StampOfPath("STAMP.TMP", &named);
  plat::Print("stamp of name: %d, the same: %s\n", stamped, named == opened ? "yes" : "no");
  const int other = plat::FileOpen("STAMP.TMP", plat::kOpenWrite);
  plat::FileSeek(other, 0, plat::kSeekEnd);
  plat::FileWrite(other, "de", 2);
  plat::FileClose(other);
  plat::StampOfPath("STAMP.TMP", &named);
  plat::Print("after another handle wrote: size %ld, the same: %s\n", static_cast<long>(named.size),
              named == opened ? "yes" : "no");
  plat::Print("stamp of missing: %d\n", plat::StampOfPath("NONE.TMP", &named));
  plat::Print("handle is a file: %s\n", plat::HandleIsFile(r) ? "yes" : "no");
  const int device = plat::FileOpen("NUL", plat::kOpenWrite);
  plat::Print("NUL is a file: %s\n", plat::HandleIsFile(device) ? "yes" : "no");
  plat::FileClose(device);
  plat::FileClose(r);
  plat::FileDelete("STAMP.TMP");
}

// Room inside a file is there already; past its end DOS 36h must report the
// clusters free. A commit (68h) of what was written.
void ShowRoom() {
  const int h = plat::FileCreate("ROOM.TMP");
  plat::FileWrite(h, "abc", 3);
  plat::Print("room inside: %d\n", plat::FileSecureRoom(h, 0, 3));
  plat::Print("room for 64 KB more: %d\n", plat::FileSecureRoom(h, 3, 65536L));
  plat::Print("room for 2 GB more: %d\n", plat::FileSecureRoom(h, 3, 0x7FFFFF00L));
  plat::Print("still at: %ld\n", static_cast<long>(plat::FileSeek(h, 0, plat::kSeekCurrent)));
  plat::Print("commit: %d\n", plat::FileCommit(h));
  plat::FileClose(h);
  plat::FileDelete("ROOM.TMP");
}

// Full names from any spelling of a path; the lock of share-mode opens (no
// SHARE here: there is none); the disk's buffers written.
void ShowTrueNames() {
  static const char* const kPaths[] = {"a.txt", "sub\\..\\b.txt", "\\x\\.\\y.txt", "z:command.com"};
  char full[64];
  for (const char* path : kPaths) {
    const int r = plat::FileTrueName(path, full, sizeof full);
    plat::Print("true name %s: %d [%s]\n", path, r, r == 0 ? full : "");
  }
  plat::Print("true name in 6 bytes: %d\n", plat::FileTrueName("a.txt", full, 6));
  plat::Print("lock: %d\n", plat::FileLock("a.txt"));
  plat::Print("folder commit: %d\n", plat::FolderCommit("a.txt"));
}

void ShowFiles() {
  static const char kText[] = "first line\r\nsecond line\r\n";
  const uint16_t size = sizeof kText - 1;
  const int h = plat::FileCreate("SMOKE.TMP");
  plat::Print("create: %s\n", h >= 5 ? "handle" : "failed");
  plat::Print("write: %d\n", plat::FileWrite(h, kText, size));
  plat::Print("close: %d\n", plat::FileClose(h));
  plat::Print("close again: %d\n", plat::FileClose(h));

  const int r = plat::FileOpen("smoke.tmp", plat::kOpenRead);
  char buffer[64];
  plat::Print("seek end: %ld\n", static_cast<long>(plat::FileSeek(r, 0, plat::kSeekEnd)));
  plat::Print("seek 11: %ld\n", static_cast<long>(plat::FileSeek(r, 11, plat::kSeekStart)));
  ShowBytes("read", buffer, plat::FileRead(r, buffer, sizeof buffer));
  plat::Print("read at end: %d\n", plat::FileRead(r, buffer, sizeof buffer));
  plat::Print("write to read-only handle: %d\n", plat::FileWrite(r, "x", 1));
  plat::FileClose(r);

  plat::Print("rename: %d\n", plat::FileRename("SMOKE.TMP", "SMOKE2.TMP"));
  plat::Print("open old name: %d\n", plat::FileOpen("SMOKE.TMP", plat::kOpenRead));
  const int again = plat::FileOpen("SMOKE2.TMP", plat::kOpenReadWrite);
  plat::Print("append at: %ld\n", static_cast<long>(plat::FileSeek(again, 0, plat::kSeekEnd)));
  plat::Print("append: %d\n", plat::FileWrite(again, "end\r\n", 5));
  plat::Print("back 5: %ld\n", static_cast<long>(plat::FileSeek(again, -5, plat::kSeekCurrent)));
  ShowBytes("reread", buffer, plat::FileRead(again, buffer, sizeof buffer));
  plat::FileClose(again);
  plat::Print("delete: %d\n", plat::FileDelete("SMOKE2.TMP"));
  plat::Print("delete again: %d\n", plat::FileDelete("SMOKE2.TMP"));
  ShowReplace();
  ShowSearch();
  ShowStamps();
  ShowRoom();
  ShowTrueNames();
  plat::Print("open missing dir: %d\n", plat::FileOpen("NODIR\\X.TXT", plat::kOpenRead));
  plat::Print("read bad handle: %d\n", plat::FileRead(99, buffer, 1));
}

void ShowClock() {
  plat::Date d;
  plat::GetDate(&d);
  plat::Print("date %04u-%02u-%02u day %u\n", d.year, d.month, d.day, d.dayOfWeek);
  plat::Time t;
  plat::GetTime(&t);
  const bool sane = t.hour < 24 && t.minute < 60 && t.second < 60 && t.hundredths < 100;
  plat::Print("time %s\n", sane ? "valid" : "INVALID");
}

void ShowKeys() {
  plat::Print("key waiting: %s\n", plat::KeyWaiting() ? "yes" : "no");
  plat::Print("keys:");
  for (int i = 0; i < 4; ++i) plat::Print(" %02X", plat::ReadKey());
  plat::Print("\n");
}

void ShowConsole() {
  plat::ConsoleWrite("write [", 7);
  plat::ConsoleDirect('d');
  plat::ConsoleDirect('\r');
  plat::ConsoleDirect('\n');
  plat::ConsoleDirect(0xFF);  // the one byte 06h cannot write
  plat::ConsoleWrite("]\r\n", 3);
  plat::SetCursorLines(6, 7);
  plat::Print("cursor set\n");
}

// The INT 23h vector (0000:008Ch) must point at this program's handler.
void ShowBreakHandler() {
  plat::InstallBreakContinue();
  const uint16_t offset = dos::PeekWord(0, 0x23 * 4);
  const uint16_t segment = dos::PeekWord(0, 0x23 * 4 + 2);
  const bool ours = segment == dos::Segment() &&
                    offset == dos::Offset(reinterpret_cast<const void*>(&ax_break_continue));
  plat::Print("break handler: %s\n", ours ? "installed" : "NOT installed");
  // DOS's own handler would end the program here.
  asm volatile("int $0x23" : : : "memory", "cc");
  plat::Print("after INT 23h: still running\n");
}

uint8_t BreakFlag() {
  dos::Regs r;
  r.ax = 0x3300;
  dos::Int21(r);
  return static_cast<uint8_t>(r.dx);
}

void SetBreakFlag(uint8_t on) {
  dos::Regs r;
  r.ax = 0x3301;
  r.dx = on;
  dos::Int21(r);
}

// Ctrl-C and Ctrl-Break as keys: while the program runs INT 1Bh (0000:006Ch)
// points at its handler and BREAK is off; RestoreBreak (which Exit calls)
// puts both back as they were.
void ShowBreakAsKey() {
  const uint8_t flagBefore = BreakFlag();
  SetBreakFlag(1);
  const uint32_t before =
      (static_cast<uint32_t>(dos::PeekWord(0, 0x1B * 4 + 2)) << 16) | dos::PeekWord(0, 0x1B * 4);
  plat::InstallBreakAsKey();
  const bool ours =
      dos::PeekWord(0, 0x1B * 4 + 2) == dos::Segment() &&
      dos::PeekWord(0, 0x1B * 4) == dos::Offset(reinterpret_cast<const void*>(&ax_break_key));
  plat::Print("break as key: INT 1Bh %s, BREAK %s\n", ours ? "ours" : "NOT ours",
              BreakFlag() == 0 ? "off" : "STILL ON");
  dos::RestoreBreak();
  const uint32_t after =
      (static_cast<uint32_t>(dos::PeekWord(0, 0x1B * 4 + 2)) << 16) | dos::PeekWord(0, 0x1B * 4);
  plat::Print("restored: INT 1Bh %s, BREAK %s\n", after == before ? "as before" : "CHANGED",
              BreakFlag() == 1 ? "on" : "OFF");
  SetBreakFlag(flagBefore);
}

// DOS 48h with BX = FFFFh fails and reports the largest free block: what a
// child program could get now.
uint32_t LargestFreeBlock() {
  dos::Regs r;
  r.ax = 0x4800;
  r.bx = 0xFFFF;
  dos::Int21(r);
  return static_cast<uint32_t>(r.bx) * 16;
}

// Fills the first 64 KB of free memory with AAh and gives it back, so that the
// next child is loaded over junk and must clear its own BSS.
void DirtyFreeMemory() {
  dos::Regs r;
  r.ax = 0x4800;
  r.bx = 0x1000;
  if (dos::Int21(r)) return;
  const uint16_t segment = r.ax;
  for (uint16_t i = 0; i < 0x1000; ++i) {
    for (uint16_t k = 0; k < 16; ++k) dos::PokeByte(static_cast<uint16_t>(segment + i), k, 0xAA);
  }
  uint16_t ax = 0x4900;
  asm volatile("movw %w1, %%es\n\tint $0x21\n\tmovw %%ds, %%dx\n\tmovw %%dx, %%es"
               : "+a"(ax)
               : "r"(segment)
               : "edx", "memory", "cc");
}

void ShowChildren(const char* self) {
  char comspec[80];
  if (plat::GetEnv("COMSPEC", comspec, sizeof comspec) < 0) comspec[0] = 0;
  plat::Print("free for a child: %s\n",
              LargestFreeBlock() >= 500ul * 1024 ? ">= 500 KB" : "TOO LITTLE");
  plat::Print("-- child: COMSPEC /C echo hello\n");
  const int echo = plat::Exec(comspec, "/C echo hello");
  plat::Print("-- returned %d\n", echo);
  DirtyFreeMemory();
  const int child = plat::Exec(self, " CHILD 7");
  plat::Print("-- SMOKE CHILD 7 returned %d\n", child);
  plat::Print("missing program: %d\n", plat::Exec("C:\\NONE.COM", ""));
  char longTail[plat::kMaxCommandTail + 2];
  for (int i = 0; i < plat::kMaxCommandTail + 1; ++i) longTail[i] = 'x';
  longTail[plat::kMaxCommandTail + 1] = 0;
  plat::Print("tail of %d bytes: %d\n", plat::kMaxCommandTail + 1, plat::Exec(comspec, longTail));
  longTail[plat::kMaxCommandTail] = 0;
  plat::Print("tail of %d bytes: %d\n", plat::kMaxCommandTail, plat::Exec(self, longTail));
}

}  // namespace

int plat::ProgramMain(int argc, char** argv) {
  if (argc >= 3 && Same(argv[1], "CHILD")) {
    ShowStart();
    plat::Print("child running, %d arguments\n", argc);
    return Number(argv[2]);
  }
  if (argc >= 2 && argv[1][0] == 'x') {
    // The longest tail: one argument of 126 bytes.
    int n = 0;
    while (argv[1][n] != 0) ++n;
    plat::Print("child got %d arguments, the first of %d bytes\n", argc - 1, n);
    return 0;
  }
  if (argc == 2 && Same(argv[1], "MEM")) {
    char comspec[80];
    if (plat::GetEnv("COMSPEC", comspec, sizeof comspec) < 0) return 1;
    plat::Print("largest free block %lu bytes\n", static_cast<unsigned long>(LargestFreeBlock()));
    return plat::Exec(comspec, "/C mem");
  }
  ShowStart();
  ShowArguments(argc, argv);
  ShowEnvironment();
  ShowDirectory();
  ShowFiles();
  ShowClock();
  ShowKeys();
  ShowConsole();
  ShowBreakHandler();
  ShowBreakAsKey();
  test_common::FarMemoryTour();
  ShowChildren(argv[0]);
  plat::Print("done\n");
  return 3;
}
