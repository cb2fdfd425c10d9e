// The fuzzing home: the platform interface in the fuzzer's own process, so
// that libFuzzer sees the coverage of every run and a sanitizer report
// stops it where it happens.
//
// Each input is one run (fuzz::Run) in a fresh program state:
//   - the program's static storage (the code built with state_section.h,
//     placed together by state.ld) is copied back from a snapshot taken
//     before the first run, so every run starts with the state DOS loads;
//   - drive C is a folder on tmpfs, filled with the run's files (again only
//     when the last run changed anything on it or asked for other files);
//   - the DOS personality (hostfs::DosFs: handles, current folders, faults),
//     the keys, the clock, the memory blocks and the printer start afresh.
// A run ends when the program ends (plat::Exit), when the keys are used up
// (ReadKey past the end, or a long wait for a key that never comes: a
// normal end, not a finding), or when the code under test returns.
//
// What the programs must never do ends the process with a message, so that
// libFuzzer records the input: output that never stops (more than
// kRunawayBytes without reading a key), a command tail DOS could not hold,
// a memory block reached outside its bounds (platform/hostmem), a screen
// drawn outside its cells (Setup::checkCursor, checkGlyphs), and every sanitizer report.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "dosfs.h"
#include "platform.h"

namespace fuzz {

// Console or printer bytes one run may write without reading a key in
// between. The largest screen the programs draw is a few KB and the longest
// print (a range of blocks of the fixture files) some hundred KB.
constexpr size_t kRunawayBytes = 8u << 20;

struct File {
  std::string path;  // host path below drive C's folder ("SUB/B.TXT"), UTF-8
  std::string bytes;
};

struct Setup {
  std::string keys;  // what ReadKey returns, in order
  // Every holdEvery-th key (from the first) is typed a while later: the
  // first holdPolls KeyWaiting calls while it is next answer "no key".
  size_t holdEvery = 0;
  long holdPolls = 0;
  std::vector<std::string> args;  // argument 1 on
  std::string programName = "PROG";
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<File> files;           // drive C before the run
  std::vector<std::string> folders;  // empty folders on drive C (host paths)
  std::string directory = "\\";      // current directory at start (DOS path, UTF-8)
  hostfs::FaultPlan faults;
  long memoryParagraphs = 0x9000;  // what MemoryAllocate may hand out in all
  uint8_t rows = 25, columns = 80;
  // Bit i set: the i-th ScreenSize call (from 0, below 32) answers a 40x20
  // screen, as a Linux terminal made smaller for a moment would.
  uint32_t smallScreenCalls = 0;
  plat::Date date{1991, 3, 18, 1};
  plat::Time time{9, 5, 7, 0};
  bool keepConsole = false;  // Outcome::console and ::printer hold the bytes
  // Every console byte is read as the AX console reads it (console/language.h):
  // with checkCursor a cursor sent outside the rows x columns of the screen,
  // with checkGlyphs a control byte the console shows as a glyph, is a
  // finding where it is written. Glyphs only for a program that draws every
  // cell itself (tovani), never for one that echoes what a file holds.
  bool checkCursor = false;
  bool checkGlyphs = false;
};

enum class End : uint8_t { kExit, kKeysUsedUp, kReturned };

struct Outcome {
  End end = End::kReturned;
  int exitCode = -1;  // for kExit
  size_t keysRead = 0;
  uint64_t consoleBytes = 0, printerBytes = 0;
  uint32_t consoleSum = 0;       // a hash of every console byte, in order
  std::string console, printer;  // with Setup::keepConsole
  std::vector<std::string> execTails;
};

// Runs `body` (program code) as one run of the machine.
Outcome Run(const Setup& setup, const std::function<void()>& body);

// Runs the program's own entry with setup.args; a return from it is a
// fault of the program (a DOS program ends through 4Ch) and ends the
// process.
Outcome RunProgram(const Setup& setup);

// Whether the last run wrote, made, renamed or removed anything on drive C
// (or tried to): when not, the drive holds exactly the run's files.
bool DriveChanged();

// Drive C's host folder, and a file in it as the last run left it ("" and
// false when missing).
const std::string& DriveFolder();
bool ReadDriveFile(const std::string& path, std::string* bytes);
// Every regular file on drive C after the last run, by host path.
std::vector<File> DriveFiles();

// Ends the process as a finding: the message on standard error, then abort
// (libFuzzer keeps the input as a crash).
[[noreturn]] void Finding(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads an input front to back: bytes, little-endian words, counted parts.
// Past the end every read gives zeros or nothing, so any input decodes.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), left_(size) {}
  uint8_t Byte() {
    if (left_ == 0) return 0;
    --left_;
    return *p_++;
  }
  uint16_t Word() {
    const uint8_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  std::string Take(size_t n) {
    if (n > left_) n = left_;
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    left_ -= n;
    return s;
  }
  // A part with its length in front (one word).
  std::string Counted() { return Take(Word()); }
  std::string Rest() { return Take(left_); }
  size_t left() const { return left_; }

 private:
  const uint8_t* p_;
  size_t left_;
};

// The fault plan of a selector byte and a count, the same in every target:
// 0 none, 1 reads fail after the count, 2 the disk is full after it, 3
// writes fail after it, 4 creating is refused, 5 closing a written file
// fails, 6 renaming fails, 7 every read fails.
hostfs::FaultPlan FaultsFrom(uint8_t selector, long count);

}  // namespace fuzz
