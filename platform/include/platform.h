// The DOS, BIOS and PC services the programs use, as one interface.
//
// Program code calls only what is declared here. Three homes implement it and
// one is chosen at link time:
//   platform/dos16  the real machine (INT 21h, INT 10h, ports, video memory)
//   platform/posix  Linux presented as a DOS machine (terminal, files, children)
//   platform/sim    a simulated AX machine for tests
//
// Conventions: every call follows the DOS service it is named after. Results
// that DOS reports with the carry flag come back as a count or handle (>= 0) or
// as a negative DOS error code (see DosError). Nothing throws, nothing
// allocates on the program's behalf.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace plat {

// DOS error codes, returned negated.
enum DosError : int {
  kErrFunction = 1,
  kErrFileNotFound = 2,
  kErrPathNotFound = 3,
  kErrTooManyFiles = 4,
  kErrAccessDenied = 5,
  kErrBadHandle = 6,
  kErrNoMemory = 8,
  kErrBadMemoryBlock = 9,
  kErrBadEnvironment = 10,
  kErrBadFormat = 11,
  kErrInvalidDrive = 15,
  kErrNoMoreFiles = 18,
  kErrWriteFault = 29,
  kErrReadFault = 30,
  kErrFileExists = 80,
};

// ---- Program entry and end ----------------------------------------------

// Defined by the program. Each home builds the argument list (argument 0 is
// the program's own name) and calls it once.
int ProgramMain(int argc, char** argv);

// DOS 4Ch: end the program with an exit code. Never returns.
[[noreturn]] void Exit(uint8_t code);

// Installs an INT 23h (Ctrl-C / Ctrl-Break) handler that tells DOS to let the
// interrupted program continue.
void InstallBreakContinue();

// Makes Ctrl-C and Ctrl-Break keys like any other for the rest of the run:
// both arrive through ReadKey as 03h, and neither ends nor interrupts the
// program. (DOS: INT 23h continues, INT 1Bh stores a 03h key, and DOS's own
// break checking is off while the program runs; Exit puts all of it back.
// Linux: the terminal sends 03h in raw mode; there is no Ctrl-Break.)
void InstallBreakAsKey();

// ---- Keyboard -------------------------------------------------------------

// DOS 07h: waits for one key, no echo, no break check. A key without a
// character code arrives as 00h; the next call returns its scan code.
uint8_t ReadKey();

// DOS 0Bh: true when a key is waiting.
bool KeyWaiting();

// ---- Console, printer, cursor ---------------------------------------------

// DOS 40h on handle 1 (standard output): writes the bytes as they are.
void ConsoleWrite(const char* bytes, uint16_t count);

// DOS 06h with a byte other than FFh: one byte straight to the console.
void ConsoleDirect(uint8_t byte);

// One byte to the printer. When the environment variable AX_PRINTER names a
// file, printed bytes are appended to it; otherwise they go to the printer
// device (DOS: handle 4, the standard printer handle; Linux: see
// platform/posix/printer.cpp, which also takes "|command"). The target is
// chosen at the first byte. Nothing is reported: a printer that cannot be
// reached drops the bytes, as one that is switched off would.
void PrinterWrite(uint8_t byte);

// BIOS INT 10h function 01h: cursor shape by its start and end scan line.
void SetCursorLines(uint8_t start, uint8_t end);

// ---- Drive, directory, environment ----------------------------------------

// DOS 19h: the current drive, 0 = A.
uint8_t CurrentDrive();

// DOS 47h for the given drive (0 = current, 1 = A): the current directory
// without drive and leading backslash, as DOS gives it (at most 63 bytes and
// a zero byte in `out`, which must hold 64). 0 or a negative error.
int CurrentDirectory(uint8_t drive, char* out);

// The value of an environment variable of this program's environment. The
// value and a zero byte are copied into `out`; the result is its length, -1
// when the variable is not set, -2 when the value does not fit in `cap`.
int GetEnv(const char* name, char* out, uint16_t cap);

// ---- Child programs -------------------------------------------------------

// Longest command tail DOS can hand to a child (PSP offset 80h holds the
// length byte, then up to 126 characters and the closing CR).
constexpr uint16_t kMaxCommandTail = 126;

// DOS 4Bh, load and execute: runs `program` with the command tail `tail`
// (without length byte or CR; at most kMaxCommandTail bytes) and this
// program's environment, and waits for it. The child's exit code (DOS 4Dh)
// or a negative error when it could not be started.
int Exec(const char* program, const char* tail);

// ---- Files ----------------------------------------------------------------

enum OpenAccess : uint8_t { kOpenRead = 0, kOpenWrite = 1, kOpenReadWrite = 2 };
enum SeekFrom : uint8_t { kSeekStart = 0, kSeekCurrent = 1, kSeekEnd = 2 };

int FileOpen(const char* path, OpenAccess access);     // 3Dh: handle or -error
int FileCreate(const char* path);                      // 3Ch: handle or -error
int FileRead(int handle, void* buffer, uint16_t count);         // 3Fh: count or -error
int FileWrite(int handle, const void* buffer, uint16_t count);  // 40h: count or -error
int FileClose(int handle);                              // 3Eh: 0 or -error
int32_t FileSeek(int handle, int32_t offset, SeekFrom from);  // 42h: position or -error
int FileDelete(const char* path);                       // 41h: 0 or -error
int FileRename(const char* from, const char* to);       // 56h: 0 or -error

// DOS 5Bh, create new file: like FileCreate, but refused with
// kErrFileExists when the name is taken by anything (a file, a folder, and
// on Linux a link, even one that leads nowhere); an existing entry is never
// opened, truncated or followed. Handle or -error.
int FileCreateNew(const char* path);

// FileCreateNew for a file that only its owner may read (Linux: mode 0600
// whatever the umask; DOS has no owners, so it is FileCreateNew there).
int FileCreateNewPrivate(const char* path);

// Puts the file `from` in the place of `to`, replacing `to` if it exists.
// 0 or -error; on an error `to` is as it was and `from` still exists.
// (Linux: one atomic rename. DOS: 56h moves `to` aside to a name of the same
// directory, 56h moves `from` in, 41h deletes the old one; a failed move-in
// moves the old file back.)
int FileReplace(const char* from, const char* to);

// ---- Memory blocks outside the program --------------------------------------
//
// A block of memory that DOS gives the program outside its own 64 KB
// segment (DOS 48h). The program names it by the number MemoryAllocate
// returns (on DOS the block's segment) and reaches its bytes only through
// the calls below, each a whole loop over the bytes it works on, so that
// far memory costs no call per byte. Offsets count from the block's first
// byte; a range must lie inside the block (DOS checks nothing; the Linux and
// the simulated homes end the run on a range outside it, a program fault).

// DOS 48h: a block of `paragraphs` x 16 bytes (at least 1 paragraph, at most
// FFFh: a block is reached with 16-bit offsets). The block's number
// (1..FFFFh) or -kErrNoMemory when there is not enough memory.
int MemoryAllocate(uint16_t paragraphs);

// DOS 49h: gives the block back. 0, or -kErrBadMemoryBlock for a number that
// names no block.
int MemoryFree(uint16_t block);

// DOS 3Fh into a block: reads up to `count` bytes from the file into the
// block from `offset` on. The count read (0 at the end of the file) or
// -error, as FileRead.
int FileReadFar(int handle, uint16_t block, uint16_t offset, uint16_t count);

// Copies `count` bytes of the program's memory into the block at `offset`,
// or from the block at `offset` into the program's memory.
void FarPut(uint16_t block, uint16_t offset, const void* from, uint16_t count);
void FarGet(void* to, uint16_t block, uint16_t offset, uint16_t count);

// Sets `count` bytes of the block from `offset` on to `value`.
void FarFill(uint16_t block, uint16_t offset, uint8_t value, uint16_t count);

// The first offset p from `from` up to (not including) `end` where a text of
// `count` bytes (at least 1) stands: each byte p + k equals a[k] or b[k] (two
// spellings of the text, say its letters in both cases; pass the same text
// twice for one spelling). -1 when there is none. The text must fit in the
// block at every offset below `end`: end - 1 + count is at most its size.
int FarFindText(uint16_t block, uint16_t from, uint16_t end, const uint8_t* a, const uint8_t* b,
                uint16_t count);

// ---- Directory search -----------------------------------------------------

// File attributes as DOS keeps them.
enum Attribute : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

// One found directory entry, laid out as DOS's disk transfer area after
// 4Eh/4Fh (43 bytes). `reserved` carries the search from FindFirst to
// FindNext: pass the same record back.
struct __attribute__((packed)) FindData {
  uint8_t reserved[21];
  uint8_t attribute;  // Attribute bits
  uint16_t time;      // hour << 11 | minute << 5 | second / 2
  uint16_t date;      // (year - 1980) << 9 | month << 5 | day
  uint32_t size;      // bytes; 0 for a folder
  char name[13];      // "NAME.EXT" as DOS shows it (upper case, or an alias), zero-ended
};
static_assert(sizeof(FindData) == 43, "the DOS disk transfer area");

// DOS 1Ah and 4Eh: the first entry matching `pattern` (a path whose last
// component may hold "*" and "?", matched as DOS matches 8.3 names). Normal
// files always match; folders, hidden and system files only when
// `attributes` asks for them. A folder other than the root lists "." and
// ".." first. 0, or -error: kErrNoMoreFiles when nothing matches,
// kErrPathNotFound for a folder that does not exist.
int FindFirst(const char* pattern, uint8_t attributes, FindData* data);

// DOS 1Ah and 4Fh: the next entry of the search `data` holds. 0, or
// -kErrNoMoreFiles at the end.
int FindNext(FindData* data);

// ---- Screen -----------------------------------------------------------------

// For a full-screen program, called once before it draws: it takes the
// whole screen for the rest of its run. False when the screen is smaller
// than 80x25; nothing is changed then, and the program should say so and
// end. (Linux, output to a terminal: the terminal's alternate screen, given
// back at every way out, with the 80x25 screen at its top left. Keys from a
// pipe or a file: no check and no alternate screen, so that a key script
// drives every home alike.)
bool BeginFullScreen();

// For a full-screen program about to end with an error: `text` (Shift-JIS,
// one line) is shown again on the user's screen once the program's screen
// has been given back at the end, so that the message is not lost with it
// (Linux, on a terminal: after the alternate screen is left). Elsewhere the
// program's screen stays as it is, message and all, and nothing happens.
void LeaveMessage(const char* text);

// The text screen's size in rows and columns (the AX: 25 and 80). Asked
// anew on every call, since a Linux terminal can be resized at any time;
// output that is not a terminal counts as 80x25. Full-screen parts check it
// before they draw.
void ScreenSize(uint8_t* rows, uint8_t* columns);

// ---- Clock ----------------------------------------------------------------

struct Date {
  uint16_t year;      // full year, 1980..2099
  uint8_t month;      // 1..12
  uint8_t day;        // 1..31
  uint8_t dayOfWeek;  // 0 = Sunday
};
struct Time {
  uint8_t hour, minute, second, hundredths;
};
void GetDate(Date* out);  // 2Ah
void GetTime(Time* out);  // 2Ch

}  // namespace plat
