// The simulated AX machine: runs a program (or any piece of program code)
// against scripted keys, children, clock, files and faults, and hands back
// what a user would have seen and kept.
//
// Every run happens in a forked process, so each starts with the program's
// static state as it is at load time, and a crash, a hang or an exhausted key
// script ends only that run.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dosfs.h"
#include "platform.h"
#include "screen.h"

namespace sim {

// Extended keys as ReadKey delivers them: 00h, then the scan code.
namespace key {
inline const std::string Ext(uint8_t scan) { return std::string(1, '\0') + char(scan); }
inline const std::string kHome = Ext(0x47), kUp = Ext(0x48), kPgUp = Ext(0x49), kLeft = Ext(0x4B),
                         kRight = Ext(0x4D), kEnd = Ext(0x4F), kDown = Ext(0x50), kPgDn = Ext(0x51),
                         kIns = Ext(0x52), kDel = Ext(0x53), kF1 = Ext(0x3B);
inline const std::string kEsc = "\x1b", kCr = "\r";
inline std::string Ctrl(char letter) { return std::string(1, char(letter & 0x1F)); }
}  // namespace key

// What a child program started through Exec does.
struct ChildScript {
  int exitCode = 0;
  std::string output;        // bytes the child writes to the console
  std::string newDirectory;  // DOS path the child changes to ("C:\\DOS", "\\WORK",
                             // "B:"), created under the drive's folder if missing;
                             // empty: no change
  bool broken = false;       // the user broke it with Ctrl-C (Exec reports it)
};

struct ExecCall {
  std::string program;  // as passed to Exec
  std::string tail;     // the command tail as passed to Exec
};

enum class Service : uint8_t { kWriteHandle, kDirect, kPrinter, kPrintString };

// One access of program code to an I/O port (plat::InPort, plat::OutPort).
struct PortAccess {
  bool in;  // IN (the value read) or OUT (the value written)
  uint16_t port;
  uint8_t value;
  bool operator==(const PortAccess& o) const {
    return in == o.in && port == o.port && value == o.value;
  }
};
inline PortAccess Out(uint16_t port, uint8_t value) { return PortAccess{false, port, value}; }
inline PortAccess In(uint16_t port, uint8_t value) { return PortAccess{true, port, value}; }

// What the program's standard output is.
//   kRedirected  a file or a pipe: the bytes are kept and nothing answers
//                for a screen (the key-script cases' setting, and the default)
//   kAx, kDosBox, kDosBoxX, kDosV  the console of an AX, of DOSBox 0.74, of
//                DOSBox-X or of a DOS/V machine (console::Rules): console
//                output reaches it through the mender (console/mender.h) as
//                on that machine, the mender reads that console's screen
//                through the BIOS (console/bios.h), and Result::screen shows
//                what that console shows. On DOS/V that is the picture the
//                BIOS has drawn from the V-text buffer (Setup::vtext): what
//                the console writes it draws, and only that; cells written
//                into the buffer show once the BIOS is asked to draw them.
enum class Console : uint8_t { kRedirected, kAx, kDosBox, kDosBoxX, kDosV };
console::Rules RulesOf(Console console);

// What one cell of a DOS/V screen shows: what the BIOS last drew there. A
// two-byte character is drawn over two cells, its left half and its right
// half; a cell keeps its look until it is drawn again.
struct Glyph {
  uint8_t first = ' ';  // the character's first byte
  uint8_t second = 0;   // its second byte (0 for a one-byte character)
  uint8_t attr = 0x07;
  uint8_t half = 0;  // 0: a one-byte character; 1, 2: the left, right half of a two-byte one
  bool operator==(const Glyph& o) const {
    return first == o.first && second == o.second && attr == o.attr && half == o.half;
  }
  bool operator!=(const Glyph& o) const { return !(*this == o); }
};

// The DOS/V BIOS's INT 10h FFh: draws `count` cells from `first` of a V-text
// buffer of 2000 cells (`cellAt(i)`: the word of cell i, attribute << 8 |
// character) into `shown`, walking them as the BIOS does: a first byte of a
// two-byte character (81h-9Fh, E0h-FCh) with the cell after it, also past
// `count`, any other byte on its own.
void DrawVText(const std::function<uint16_t(int)>& cellAt, int first, int count, Glyph* shown);
// The 2000 cells as the BIOS draws all of them.
std::vector<Glyph> DrawnVText(const std::vector<uint16_t>& cells);

struct Setup {
  std::string keys;  // bytes ReadKey returns, in order
  // Keys held back from status polls: index into `keys` -> how many
  // KeyWaiting calls answer "no key" while that key is the next one (a key
  // typed a while later). ReadKey still returns it at once, as DOS 07h waits.
  std::map<size_t, long> keyHolds;
  std::vector<std::string> args;  // argument 1 on (argument 0 is the program name)
  std::string programName = "PROG";
  std::map<std::string, std::string> env;  // the environment (e.g. COMSPEC)
  std::map<char, std::string> drives;      // drive letter -> host folder; empty: C -> a fresh
                                           // temporary folder, removed after the run
  char drive = 'C';                        // current drive at start
  std::string directory = "\\";            // its current directory at start
  std::vector<ChildScript> children;       // one per Exec, in order; later ones exit 0, silent
  int failExec = 0;                        // when non-zero, Exec answers -failExec (the
                                           // call is still recorded; no script is used)
  plat::Date date{1991, 3, 18, 1};
  plat::Time time{9, 5, 7, 0};
  // Hundredths of a second the clock moves on at every GetTime after the
  // first (a program at long work); 0: it stands still at `time`.
  int clockStep = 0;
  hostfs::FaultPlan faults;
  // Conventional memory free for MemoryAllocate, in paragraphs of 16 bytes:
  // what an AX with 640 KB has left beside a small program. 0 refuses every
  // allocation ("not enough memory").
  long memoryParagraphs = 0x9000;
  int timeoutSeconds = 10;
  uint8_t screenRows = 25, screenColumns = 80;  // what ScreenSize answers
  Console console = Console::kRedirected;
  // The machine is a DOS/V machine: its text screen is the V-text buffer at
  // C402:0000, which INT 10h FEh names, and B800h shows nothing and reads back
  // FFh (always so with Console::kDosV).
  bool vtext = false;
  // Files on the drives before the run: DOS path from the drive's root
  // ("C:\\WORK\\A.TXT"; without a drive letter: on `drive`) -> contents.
  // Missing folders are made; names are created as written (Shift-JIS
  // becomes UTF-8). The fault plan does not apply to them.
  std::map<std::string, std::string> files;
  // What plat::ResidentParagraphs answers: the memory a resident copy keeps
  // (the DOS build takes it from the image; here it is the setup's).
  uint16_t residentParagraphs = 400;
  // The memory block a program runs in under sim::Pc, in paragraphs (a
  // .COM program keeps one 64 KB segment after its start-up).
  uint16_t programParagraphs = 0x1000;
  // Faults of DOS 49h on the machine's memory blocks (FreeEnvironment,
  // FreeResidentCopy, FreeResidentEnvironment): the call's number in the
  // run, counted from 0 -> the DOS error it answers instead (the block is
  // left as it was). Other calls free as DOS does.
  std::map<int, int> freeFaults;
};

struct Result {
  std::string console;                                  // every console byte, in order
  std::vector<std::pair<Service, std::string>> writes;  // the same, by service, in order
  std::string printer;                                  // printer bytes
  int exitCode = -1;                                    // the program's exit code; -1: none
  std::string failure;              // empty, or why the run ended abnormally ("keys exhausted",
                                    // "timeout", "crashed with signal 11", "returned from main")
  bool stayedResident = false;      // ended by StayResident (exitCode is its code)
  uint16_t residentParagraphs = 0;  // what it kept then
  uint16_t pspSegment = 0;          // sim::Pc runs: where the program was loaded
  std::vector<ExecCall> execs;
  std::vector<std::pair<int, int>> cursorShapes;     // SetCursorLines calls (start, end)
  std::vector<std::pair<int, int>> keyboardRepeats;  // SetKeyboardRepeat calls (delay, rate)
  char finalDrive = 0;                               // current drive and directory at the end
  std::string finalDirectory;
  // The 80x25 screen: `console` as the AX console shows it, or, with a
  // console device, as that device shows it with the cells the mender
  // wrote into video memory.
  Screen screen;
  // Every file on the temporary drive C at the end (when setup.drives was
  // empty), by DOS path ("C:\\WORK\\A.TXT") -> contents. Folders a test maps
  // itself are left to the test to read.
  std::map<std::string, std::string> files;
};

// Runs plat::ProgramMain with setup.args.
Result Run(const Setup& setup);

// Runs `body` on the machine instead of the program's entry (for tests of
// single operations). The run ends when body returns (exitCode stays -1,
// failure stays empty) or the code calls Exit.
Result RunCode(const Setup& setup, const std::function<void()>& body);

}  // namespace sim
