// The DOS, BIOS and PC services the programs use, as one interface.
//
// Program code calls only what is declared here. Four homes implement it and
// one is chosen at link time:
//   platform/dos16   the real machine (INT 21h, INT 10h, ports, video memory)
//   platform/posix   Linux presented as a DOS machine (terminal, files, children)
//   platform/sim     a simulated AX machine for tests: each run of a program
//                    in a process of its own, its keys, screen, files, clock
//                    and children scripted, so a test sees what a user would
//   tests/fuzz/home  the fuzzers' home: the program runs in the fuzzer's own
//                    process, its static storage put back between inputs,
//                    because a fork per input would cost more than the run
//                    and libFuzzer's coverage is kept only in its process
//
// Conventions: every call follows the DOS service it is named after. Results
// that DOS reports with the carry flag come back as a count or handle (>= 0) or
// as a negative DOS error code (see DosError). Nothing throws, nothing
// allocates on the program's behalf.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The home's inline part of the interface: FileOffset, the I/O ports.
#include "platform_ports.h"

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
  kErrDiskFull = 39,  // 27h: what FileSecureRoom answers when the disk has not the room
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

// Whether a key is waiting, as DOS 0Bh tells, without taking it. The DOS
// home asks IOCTL 4406h (the input status of handle 0) instead, on purpose:
// 0Bh looks for Ctrl-C itself and hands one it finds to INT 23h, so a
// Ctrl-C typed while a program polls would never reach it as a key. For a
// file on standard input the status is "ready" until its end.
bool KeyWaiting();

// A key that the home could not hand on as a character: a letter with no
// Shift-JIS form, or bytes from the terminal that are no character of its
// charset (Linux; pasted text alike). It arrives as an extended key, 00h and
// this scan code, which no PC key sends, so that a program can tell the user
// a key was lost instead of going on without it. DOS hands on every byte as
// it comes and never sends it.
constexpr uint8_t kScanKeyWithoutForm = 0xFF;

// Whether keys come from a keyboard as the user types them (DOS: standard
// input is the console device; Linux: a terminal; the simulated AX: always),
// not from a file or a pipe written beforehand. Long work that stops on a key
// asks this first: the next key of a key script is meant for what follows.
bool KeysAreTyped();

// The key at which a shell of this system ends on an empty line: on Linux
// the terminal's end-of-file character (Ctrl-D, 04h, unless the terminal is
// set otherwise; 04h from a pipe or a file); 0 on DOS, which has none.
uint8_t EndOfInputKey();

// ---- Console, printer, cursor ---------------------------------------------

// DOS 40h on handle 1 (standard output): writes the bytes as they are.
void ConsoleWrite(const char* bytes, uint16_t count);

// DOS 09h, print string: writes `text` up to (not including) its first "$"
// to standard output. The text must hold a "$". Returns the low byte DOS
// leaves in AX (MS-DOS: 24h, the "$").
uint8_t PrintString(const char* text);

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

// BIOS INT 16h function 03h, AL = 05h: the keyboard's automatic repeat.
// `delay` before the first repeat: 0 = 250 ms, 1 = 500, 2 = 750, 3 = 1000 ms;
// `rate`: 0 = 30 repeats a second (the fastest) ... 1Fh = 2 a second.
void SetKeyboardRepeat(uint8_t delay, uint8_t rate);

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
//
// When `broken` is given, it tells whether the child ended because the user
// broke it: on DOS, 4Dh's termination type 1 (Ctrl-C or Ctrl-Break), or a
// break that DOS found in a program the child ran (the command a command
// interpreter started, which the break ended while the interpreter itself
// ended normally); on Linux, the child died of SIGINT (Ctrl-C at the
// terminal). It is false after any other end, and when the child could not
// be started. While the child runs, a break is the child's, as at the DOS
// prompt, whatever the program set for itself (InstallBreakContinue).
//
// On DOS, a program linked to give memory back (ax_give_memory_back) keeps
// only a small stub while the child runs: its code goes, and its data too
// where it found a place for it at the start (XMS, EMS, a swap file). Exec
// then ends the program with exit code 255 instead of returning when that
// memory, the code or the data cannot be had back (the user's ESC at the
// question, data that came back damaged): platform/dos16/start.S, swap.cpp.
int Exec(const char* program, const char* tail, bool* broken = nullptr);

// Whether Exec hands `text` (a command tail) to the child byte for byte as
// written. Linux converts the tail to the locale's charset, and a Shift-JIS
// code that has no character, or a byte that is none, has no form there;
// such a text would reach the child with those bytes left out, so a program
// should not run it. DOS: always true.
bool ExecTakesText(const char* text);

// ---- Files ----------------------------------------------------------------

enum OpenAccess : uint8_t { kOpenRead = 0, kOpenWrite = 1, kOpenReadWrite = 2 };
enum SeekFrom : uint8_t { kSeekStart = 0, kSeekCurrent = 1, kSeekEnd = 2 };

int FileOpen(const char* path, OpenAccess access);              // 3Dh: handle or -error
int FileCreate(const char* path);                               // 3Ch: handle or -error
int FileRead(int handle, void* buffer, uint16_t count);         // 3Fh: count or -error
int FileWrite(int handle, const void* buffer, uint16_t count);  // 40h: count or -error
int FileClose(int handle);                                      // 3Eh: 0 or -error
// DOS 68h, commit file: what was written through `handle` is on the disk
// when it returns (Linux: fsync). 0 or -error.
int FileCommit(int handle);
// A position in a file, or its size (FileOffset, platform_ports.h: 32 bits
// on DOS, 64 on Linux): what FileSeek takes and gives.
FileOffset FileSeek(int handle, FileOffset offset, SeekFrom from);  // 42h: position or -error
// Where the open file may hold bytes other than zero from `offset` on: the
// first offset at or after it that lies in no hole (a stretch of zeros the
// file system keeps without storing it), and in *end the offset where that
// data ends (the next hole, or the file's end). Past the last data both are
// the file's size. A home or file system without holes answers `offset`
// and the largest FileOffset: everything may be data (DOS). The file
// position is left where it was. (Linux: SEEK_DATA and SEEK_HOLE.)
FileOffset FileDataFrom(int handle, FileOffset offset, FileOffset* end);
int FileDelete(const char* path);                                   // 41h: 0 or -error
int FileRename(const char* from, const char* to);                   // 56h: 0 or -error

// What shows that a file is still the one a program opened, unchanged
// since: its size and its last change, and where the file system has them,
// the device and the file behind a name. (DOS: the date and time DOS keeps,
// no device or file numbers; Linux: the modification time to the
// nanosecond, st_dev and st_ino.)
struct FileStamp {
  FileOffset size = 0;
  uint32_t changed = 0;      // DOS: date << 16 | time; Linux: seconds
  uint32_t changedFine = 0;  // Linux: nanoseconds
  uint64_t device = 0, file = 0;
  // Marked read-only (DOS: the attribute, from the name only; Linux: no
  // write permission left in its mode): a file made read-only since it was
  // opened counts as changed.
  bool readOnly = false;
};
inline bool operator==(const FileStamp& a, const FileStamp& b) {
  return a.size == b.size && a.changed == b.changed && a.changedFine == b.changedFine &&
         a.device == b.device && a.file == b.file && a.readOnly == b.readOnly;
}
inline bool operator!=(const FileStamp& a, const FileStamp& b) { return !(a == b); }

// The stamp of the open file `handle` (DOS 57h, and the size by a seek to
// the end and back). 0 or -error.
int StampOfHandle(int handle, FileStamp* out);

// The stamp of the file `path` names now (DOS 4Eh). 0; -kErrAccessDenied
// when it names something that is not a file (a folder, and on Linux a
// device or a FIFO); another -error when it names nothing.
int StampOfPath(const char* path, FileStamp* out);

// Whether the open handle is a file, not a device (DOS: CON, NUL, a
// printer; Linux also a FIFO, a socket or a folder). IOCTL 4400h on DOS.
bool HandleIsFile(int handle);

// DOS 5Bh, create new file: like FileCreate, but refused with
// kErrFileExists when the name is taken by anything (a file, a folder, and
// on Linux a link, even one that leads nowhere); an existing entry is never
// opened, truncated or followed. Handle or -error.
int FileCreateNew(const char* path);

// FileCreateNew for a file that only its owner may read (Linux: mode 0600
// whatever the umask; DOS has no owners, so it is FileCreateNew there).
int FileCreateNewPrivate(const char* path);

// FileCreateNew for a file with the access rights of the open file `model`
// (Linux: its permission bits, whatever the umask; DOS keeps none but the
// attributes, so it is FileCreateNew there): a copy that takes a file's
// place is as private as the file was.
int FileCreateNewLike(const char* path, int model);

// Secures the room on the disk for `count` bytes of the open file from
// `offset` on before they are written, so that writing them cannot run out
// of room half-way. Nothing the file holds changes, nor its size. (Linux:
// fallocate over the part inside the file, which fills the holes of a
// sparse file, and room reserved past its end; DOS: a FAT file has no
// holes, and for the part past its end DOS 36h must report enough free
// clusters on the file's drive.) 0, -kErrDiskFull when the disk has not the
// room, or another -error. Where the file system cannot reserve room, 0:
// the writes themselves still tell.
int FileSecureRoom(int handle, FileOffset offset, FileOffset count);

// The path `path` leads to as the host's file system spells it, for
// showing: each name of it as the host has it (not its short alias), in
// Shift-JIS, with "?" for every control byte, every character Shift-JIS has
// not got and every byte that is no UTF-8; the drive, "." and ".." as they
// stand. At most cap - 1 bytes and a zero into `out`, cut at a character.
// Its length; 0 where the host keeps the names DOS shows (DOS, the
// simulated AX), so the path itself is what to show; -error when the path
// leads nowhere.
int HostSpelling(const char* path, char* out, uint16_t cap);

// Whether names may hold spaces here (Linux: yes; a DOS name never does):
// the fields that take a file name then take a space as part of it.
bool NamesMayHoldSpaces();

// Puts the file `from` in the place of `to`, replacing `to` if it exists.
// 0 or -error; on an error `to` is as it was and `from` still exists.
// (Linux: one atomic rename. DOS: 56h moves `to` aside to a name of the same
// directory, 56h moves `from` in, 41h deletes the old one; a failed move-in
// moves the old file back.)
int FileReplace(const char* from, const char* to);

// ---- Files that several programs update -------------------------------------
//
// For a file that programs rewrite by writing a scratch file beside it and
// putting that in its place (FileReplace), while other programs may do the
// same at the same time (two rekoma sessions logging out).

// The full path of the file `path` names, the same from any current drive
// and folder: drive, folders and name as DOS shows them (C:\WORK\A.TXT:
// upper case, short aliases on Linux), no "." or "..". A link (Linux) of the
// user's own is followed to the file it leads to, which need not exist (its
// name is then spelt as the link spells it); a link of another user's is
// not, so that it can never lead a program's writes into one of the user's
// files. A program should then work on the file, and write its scratch file
// beside it, through this path. DOS has no links. 0, or -kErrPathNotFound
// when the path does not fit in `cap` or (Linux) its folder does not exist.
int FileTrueName(const char* path, char* out, uint16_t cap);

// Holds the lock on the folder of the file `path` names until FileUnlock
// (or the program's end, however it ends): another program's FileLock in
// that folder waits until it is let go, up to a few seconds, and then
// fails with -kErrAccessDenied. Only FileLock waits: reads, writes, renames
// and FileReplace go on as without it, so a program may read the file,
// write its successor and put it in place under one lock. A lock number, or
// -error: -kErrAccessDenied as above, any other error when this machine has
// no such lock (plain DOS, the simulated machine) or the folder cannot be
// locked; the program then goes on without one.
//   Linux: flock on the folder (a link of the user's own followed first).
//   DOS with SHARE loaded: a share-mode open (deny all) of the file
//   FILELOCK.$$L in the folder, made for it and deleted at FileUnlock.
int FileLock(const char* path);
// `path` is the one given to FileLock.
void FileUnlock(int lock, const char* path);

// What was done to the names in the folder of the file `path` names (a
// file renamed in or out) is on the disk when it returns, as FileCommit
// does for a file's bytes (Linux: fsync on the folder; DOS: 0Dh, every
// buffer written). 0 or -error.
int FolderCommit(const char* path);

// Deletes the file `path` names only when it is one FileCreateNewPrivate
// could have made under that name: on Linux a regular file (not a link),
// owned by this user, of mode 0600, whose host name is spelt exactly as the
// last part of `path`; DOS has no owners and deletes any file, as
// FileDelete. So a program can remove a scratch file of its own that a run
// cut short left behind, and never a file of the user's that has a similar
// name. 0 or -error (-kErrAccessDenied for a file that is not such a one).
int FileDeletePrivate(const char* path);

// ---- Memory blocks outside the program --------------------------------------
//
// A block of memory that DOS gives the program outside its own 64 KB
// segment (DOS 48h). The program names it by the number MemoryAllocate
// returns (on DOS the block's segment) and reaches its bytes only through
// the calls below, each a whole loop over the bytes it works on, so that
// far memory costs no call per byte. Offsets count from the block's first
// byte; a range must lie inside the block (DOS checks nothing; the Linux and
// the simulated homes end the run on a range outside it, a program fault).

// DOS 48h: a block of `paragraphs` x 16 bytes, at least 1 paragraph and at
// most FFFh on DOS and the simulated AX (a block is reached with 16-bit
// offsets there), FFFFh on Linux. The block's number (1..FFFFh) or
// -kErrNoMemory when there is not enough memory.
int MemoryAllocate(uint16_t paragraphs);

// DOS 49h: gives the block back. 0, or -kErrBadMemoryBlock for a number that
// names no block.
int MemoryFree(uint16_t block);

// The bytes a program that reads a file through from one end to the other
// (a search) does best to read at once into a block: 32768 on DOS and the
// simulated AX, what one DOS read gives; more on Linux, where every read is
// a system call and larger ones pay (bench/search.sh measures it).
uint32_t FilePieceBytes();

// DOS 3Fh into a block: reads up to `count` bytes from the file into the
// block from `offset` on (DOS: at most FFFFh bytes). The count read (0 at
// the end of the file) or -error, as FileRead.
int FileReadFar(int handle, uint16_t block, uint32_t offset, uint32_t count);

// Copies `count` bytes of the program's memory into the block at `offset`,
// or from the block at `offset` into the program's memory.
void FarPut(uint16_t block, uint32_t offset, const void* from, uint32_t count);
void FarGet(void* to, uint16_t block, uint32_t offset, uint32_t count);

// Sets `count` bytes of the block from `offset` on to `value`.
void FarFill(uint16_t block, uint32_t offset, uint8_t value, uint32_t count);

// A text to look for in a block, made once by PrepareFarText for any number
// of FarFindText calls: its bytes, for each the bits that do not count (20h
// for a letter of either case), and the bytes of it that a scan looks for
// first, the rarest ones in ordinary files (platform/common/far_text.cpp):
// the DOS home takes two, the Linux homes four.
constexpr uint16_t kFarTextLongest = 32;
struct FarText {
  uint8_t bytes[kFarTextLongest];  // with their `fold` bits set
  uint8_t fold[kFarTextLongest];   // 0, or one bit that does not count
  uint16_t length;                 // 1..kFarTextLongest
  uint16_t rare;                   // offset in the text of the rarest byte
  uint16_t second, third, fourth;  // of the next rarest (an offset taken again
                                   // when the text is shorter)
};

// Prepares the `length` bytes of `text` (1..kFarTextLongest) for
// FarFindText: a byte b of the block stands for text[k] when b with the bit
// fold[k] set (0 or a single bit each) equals text[k] with it set.
void PrepareFarText(FarText* out, const uint8_t* text, const uint8_t* fold, uint16_t length);

// The first offset p from `from` up to (not including) `end` where the text
// stands: every byte p + k, with text.fold[k] set, is text.bytes[k]. -1 when
// there is none. The text must fit in the block at every offset below
// `end`: end - 1 + text.length is at most the block's size.
int FarFindText(uint16_t block, uint32_t from, uint32_t end, const FarText& text);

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

// The fewest rows on which this home shows a full-screen program's 80x25
// screen whole: 25 (DOS, the simulated AX); 24 on a Linux terminal, where
// the home leaves out one of the 25 rows that holds nothing at the time.
// Full-screen parts need at least this many, and 80 columns.
uint8_t FullScreenRows();

// The size message, which a program shows where a full-screen part does not
// fit and the Linux home shows when the terminal shrinks under one: a line
// in Japanese (the columns and rows needed, the columns and rows there are),
// then one in English (the program's name and the same four). One text for
// both, in the execution charset of the code that includes it: Shift-JIS in
// program code, UTF-8 in the homes.
constexpr char kScreenTooSmall[] =
    "画面が %u桁%u行 より小さいため表示できません (いまは %u桁%u行)\n"
    "%s needs a terminal of at least %ux%u; this one is %ux%u\n";

// ---- Characters beyond Shift-JIS (where kUnicodeScreens holds) --------------
//
// A Linux terminal shows Unicode; a program that shows text of another
// encoding (tovani's UTF-8 text column) reaches it through these calls. Only
// the homes where kUnicodeScreens holds (platform_ports.h) have them.

// Whether this screen shows characters beyond Shift-JIS (Linux: yes; the
// simulated AX: no).
bool ShowsUnicode();

// How many cells the Unicode character `c` takes on the screen, 1 or 2; 0
// when the screen cannot show it (a control, a combining mark, a character
// the terminal's charset has not got).
uint8_t UnicodeCells(uint32_t c);

// Writes `c` at the cursor in UnicodeCells(c) cells, as a character is
// written (the cursor moves on past it); nothing for one it cannot show.
void ConsoleUnicode(uint32_t c);

// The Shift-JIS code of `c` (a one-byte code is below 100h), or 0 when
// Shift-JIS has not got it: for the printer, whose bytes are Shift-JIS.
uint16_t UnicodeToShiftJis(uint32_t c);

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

// ---- Resident programs ------------------------------------------------------
//
// A resident program ends with StayResident and leaves its resident part in
// memory: its PSP and the code and data of the sources a build lists as
// RESIDENT (ax_add_resident_program), placed first in the image. Only that
// part stays, so it must not call or read anything outside it; InterruptHook
// entries and the text video memory calls below belong to the resident part
// themselves, and the DOS build refuses to link a resident part that reaches
// anything else.

// A far address: segment and offset, as the interrupt vector table holds
// them (offset word first).
struct FarPointer {
  uint16_t offset;
  uint16_t segment;
};
constexpr bool operator==(FarPointer a, FarPointer b) {
  return a.offset == b.offset && a.segment == b.segment;
}
constexpr bool operator!=(FarPointer a, FarPointer b) { return !(a == b); }

// This program's PSP segment (DOS 62h); for a .COM program also the segment
// of its code and data.
uint16_t PspSegment();

// DOS 35h and 25h: an interrupt vector read and set through DOS.
FarPointer GetVector(uint8_t number);
void SetVector(uint8_t number, FarPointer handler);

// The vector table at 0000:0000 read and written directly (vector n at
// 0000:n*4). The write stores the segment word first, then the offset word,
// with interrupts disabled around both, so no interrupt sees half a vector.
FarPointer ReadVectorTable(uint8_t number);
void WriteVectorTable(uint8_t number, FarPointer handler);

// CLI: no hardware interrupt is taken until interrupts are enabled again
// (the program's end does it; so may a DOS call).
void DisableInterrupts();

// The far address of an object of this program's static data, `size` bytes
// long: this program's segment and the object's offset in it, as a vector
// that points at it (for another run to find) holds it. (The simulated PC
// gives the object a place in the program's memory block and copies it
// there whenever another program could look: when the program stays
// resident, and after each of its interrupt handlers.)
FarPointer FarAddress(const void* object, uint16_t size);
template <typename T>
FarPointer FarAddressOf(const T& object) {
  return FarAddress(&object, static_cast<uint16_t>(sizeof object));
}

// A word of memory anywhere in the first megabyte, as DOS has it: another
// program's, a resident copy's, the vector table's, a PSP's. At offset FFFFh
// the high byte comes from offset 0 of the same segment (as on an 8086;
// a 386 would fault on the word).
uint16_t ReadFarWord(FarPointer at);

// An interrupt handler of a resident part, declared in the resident part's
// static data with its body:
//
//   void TimerTickBody();                        // resident code
//   plat::InterruptHook timerTick{TimerTickBody};  // resident data
//
// and installed by the program:
//
//   timerTick.previous = plat::GetVector(0x08);
//   plat::SetVector(0x08, plat::InterruptEntry(timerTick));
//
// On every interrupt the hook's entry saves every register (all 32 bits)
// and the flags, loads the program's segment into DS and ES, clears the
// direction flag and calls `body` on a small stack of the resident part
// (unless the interrupted code already runs on a stack of this program's
// segment); then it restores every register and the flags exactly as they
// were at the interrupt and jumps far to `previous`, so the handler before
// it runs as if it had received the interrupt itself. Passing the interrupt
// on is the last thing the entry does, on every path. Interrupts stay
// disabled throughout: the body must not enable them.
struct InterruptHook {
  constexpr explicit InterruptHook(void (*handler)()) : body(handler) {}
  uint8_t entry[4] = {};         // the entry's first instruction, written by InterruptEntry
  FarPointer previous = {0, 0};  // where the interrupt goes on to after the body
  void (*body)();
};

// Makes `hook` ready to be put on a vector and returns its entry's address
// in this program, for SetVector.
FarPointer InterruptEntry(InterruptHook& hook);

// The address `hook`'s entry has in another copy of this same program whose
// PSP is at `pspSegment`: what a vector holds while it leads to that copy's
// handler (a later run finding its resident copy compares vectors with it).
FarPointer InterruptEntryIn(const InterruptHook& hook, uint16_t pspSegment);

// A lean interrupt hook, for a handler whose body is a short straight path
// that must cost the resident part as few bytes as possible (a key-tone
// handler). It differs from InterruptHook in two ways:
//
//  - Its entry is 17 bytes of code inside the hook itself, ending in the
//    far jump to the previous handler: `previous` is that jump's target.
//    On every interrupt it saves the flags and every general register (all
//    32 bits) and DS, loads DS with the program's segment and calls the
//    body; then it restores the registers and the flags exactly as they
//    were at the interrupt and jumps far to `previous`, on every path.
//  - The body runs on the interrupted program's stack, with SS, ES and the
//    upper half of ESP as the interrupted program left them and the
//    direction flag unknown. So the body may use nothing but registers,
//    pushes and pops, its own static data (through DS) and the inline port
//    calls below: no local in memory (no address of a local taken), no
//    string instruction, no call. Mark it AX_LEAN_INTERRUPT_BODY(n); the
//    DOS build checks its code for all of this and refuses to link it
//    otherwise.
//
// Declared in the resident part's static data and installed by the program:
//
//   AX_LEAN_INTERRUPT_BODY(02) void KeyBody();
//   AX_RESIDENT_PLACE(03) plat::LeanInterruptHook keyHook;
//
//   keyHook.previous = plat::ReadVectorTable(0x09);
//   plat::WriteVectorTable(0x09, plat::LeanInterruptEntry(keyHook, KeyBody));
//
// Interrupts stay disabled throughout: the body must not enable them.
struct __attribute__((packed)) LeanInterruptHook {
  static constexpr uint16_t kEntryBytes = 17;
  uint8_t entry[kEntryBytes] = {};  // written by LeanInterruptEntry
  FarPointer previous = {0, 0};     // the far jump's target: the previous handler
};
static_assert(sizeof(LeanInterruptHook) == 21, "the entry and the far jump's target");

// Writes `hook`'s entry, which calls `body` (it must lie within this
// program's segment), and returns the entry's address in this program.
FarPointer LeanInterruptEntry(LeanInterruptHook& hook, void (*body)());

// As InterruptEntryIn: the address of `hook`'s entry in another copy of this
// program whose PSP is at `pspSegment`.
FarPointer LeanInterruptEntryIn(const LeanInterruptHook& hook, uint16_t pspSegment);

// A resident part whose pieces must lie in a fixed order marks each with
// AX_RESIDENT_PLACE(n) (n two digits, 01-99): in the DOS build they come
// first in the resident part, right after the program's 3-byte start jump
// at offset 100h, in the order of n, each packed against the one before as
// its type's alignment allows (the compiler's extra alignment of larger
// objects is turned off). AX_LEAN_INTERRUPT_BODY(n) places a lean hook's
// body likewise and marks it for the DOS build's check (above).
#define AX_RESIDENT_PLACE(n) __attribute__((section(".place." #n), aligned(1)))
#define AX_LEAN_INTERRUPT_BODY(n) __attribute__((section(".place." #n ".lean"), noinline))

// A hook that counts the calls of an interrupt service that are in progress,
// for a resident part whose interrupt handlers call that service and must
// not call it while the code they interrupted is inside it (INT 10h: a video
// BIOS is not made to be entered again from an interrupt in the middle of a
// call). Its entry, 35 bytes of code inside the hook itself, adds 1 to
// `inProgress`, calls `previous` as the interrupt would have (with the
// caller's registers and flags, IF among them), subtracts 1 once it has
// returned and returns to the caller with the registers and flags the
// service left. Declared in the resident part's static data and installed by
// the program:
//
//   AX_RESIDENT_PLACE(04) plat::ServiceCallCounter videoCalls;
//
//   videoCalls.previous = plat::GetVector(0x10);
//   plat::SetVector(0x10, plat::ServiceCallCounterEntry(videoCalls));
//
// and read by the handlers: videoCalls.inProgress is 0 when no call is in
// progress.
struct __attribute__((packed)) ServiceCallCounter {
  static constexpr uint16_t kEntryBytes = 35;
  uint8_t entry[kEntryBytes] = {};  // written by ServiceCallCounterEntry
  FarPointer previous = {0, 0};     // the service: the handler before the hook
  uint8_t inProgress = 0;           // calls that have entered and not returned
  uint16_t scratch = 0;             // the entry's, for two instructions
};
static_assert(sizeof(ServiceCallCounter) == 42, "the entry, the far call's target, the count");

// Writes `hook`'s entry and returns its address in this program.
FarPointer ServiceCallCounterEntry(ServiceCallCounter& hook);

// As InterruptEntryIn: the address of `hook`'s entry in another copy of this
// program whose PSP is at `pspSegment`.
FarPointer ServiceCallCounterEntryIn(const ServiceCallCounter& hook, uint16_t pspSegment);

// Memory a resident copy keeps, in paragraphs: from the start of the PSP to
// the end of the resident part (code, data and the resident part's stack).
uint16_t ResidentParagraphs();

// DOS 49h on this program's environment block (its segment is at PSP:2Ch);
// that word is then set to 0, so nothing reads the freed block as this
// program's environment. 0 or a negative DOS error.
int FreeEnvironment();

// DOS 49h on the memory block of a resident copy, given its PSP segment:
// the copy, code, data and all, is gone. Only once nothing leads to it any
// more. 0 or a negative DOS error.
int FreeResidentCopy(uint16_t pspSegment);

// DOS 49h on a resident copy's environment block, given its segment (as
// the copy's PSP held it), for a copy that kept its environment. 0 or a
// negative DOS error.
int FreeResidentEnvironment(uint16_t segment);

// DOS 31h: ends the program with an exit code and keeps
// ResidentParagraphs() paragraphs of it in memory. Every handle the program
// holds, the standard ones it inherited among them, is closed once its last
// output has gone out: DOS 31h closes none, and each would keep an entry of
// DOS's file table for as long as the copy stays. The resident copy has no
// handles. Never returns.
[[noreturn]] void StayResident(uint8_t code);

// ---- I/O ports ----------------------------------------------------------------
//
// IN and OUT of one byte: InPort(port) and OutPort(port, value), declared
// by the home's platform_ports.h. On DOS each is inline, a single IN or OUT
// instruction (AL and an immediate port number up to FFh, else DX), so a
// resident part may use them: they read and call nothing. On the simulated
// PC they work on its ports (port 60h: the keyboard's byte; 61h reads back
// what was last written; every access logged for the tests).

// ---- Text video memory ------------------------------------------------------
//
// The colour text screen as 80x25 cells, row after row from the top-left
// corner; cell number (row - 1) * 80 + (column - 1). A cell is a word: the
// character in the low byte, the attribute in the high byte. No display mode
// is checked. These calls belong to the resident part (above), FindTextScreen
// aside.
//
// On a PC and an AX the cells are the text video memory at segment B800h,
// and what is written there shows at once. On a DOS/V machine the kanji text
// screen is drawn in graphics from a buffer of cells elsewhere, the V-text
// buffer (B800h shows nothing there and reads back FFh): a cell written into
// it shows once the BIOS has drawn it again (RedrawVideo). The calls work on
// what FindTextScreen found; before it has looked, on B800h.

constexpr uint16_t kScreenCells = 2000;

// INT 10h FEh with ES:DI preset to B800:0000: a DOS/V BIOS answers with its
// V-text buffer, which the calls below work on from then on; any other BIOS
// leaves ES:DI as it was, and they stay on B800h. True when the screen is
// such a buffer. (The installing run asks: not resident.)
bool FindTextScreen();

// INT 10h FFh with ES:DI on cell `first` of the V-text buffer and CX =
// `count`: the BIOS draws those cells again as the buffer holds them. It
// walks them from `first` on: a byte that begins a two-byte character is
// drawn with the cell after it, as one character, even where that cell is
// past `count` or in the next row; so `first` must be the first cell of a
// character. Only for a screen that FindTextScreen found to be a V-text
// buffer, and never from an interrupt handler while a call of INT 10h is in
// progress (ServiceCallCounter counts them).
void RedrawVideo(uint16_t first, uint16_t count);

uint16_t VideoCell(uint16_t cell);
void SetVideoCell(uint16_t cell, uint16_t word);
// The character byte alone; the attribute byte is neither read nor written.
uint8_t VideoCharacter(uint16_t cell);
void SetVideoCharacter(uint16_t cell, uint8_t character);
// All kScreenCells cells at once, in screen order.
void CopyFromVideo(uint16_t* cells);
void CopyToVideo(const uint16_t* cells);

}  // namespace plat
