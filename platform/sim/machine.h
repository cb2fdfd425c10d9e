// Inside the simulated machine: the state a run's child process keeps while
// program code runs, and the records it streams to the parent.
//
// A run forks. The child holds the machine (keys, drives, children to play)
// and runs the program; every observable event (console bytes, exec calls,
// cursor shapes, the exit code, the current directory) goes to the parent as
// a record on a pipe at once, so that a crash or a hang loses nothing that
// happened before it. The parent turns the records into a sim::Result.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dosfs.h"
#include "sim.h"

namespace sim {
namespace detail {

// Record layout: type (1 byte), payload length (4 bytes, little-endian), payload.
enum class Record : uint8_t {
  kWrite = 1,  // service byte, then the bytes
  kExec,       // program, 00h, tail
  kCursor,     // start line, end line
  kExit,       // exit code
  kReturned,   // ProgramMain's value, 4 bytes little-endian
  kFailure,    // why the run ended abnormally
  kPlace,      // current drive letter, then its directory ("\\WORK")
  kDone,       // the child ended the run itself
  kResident,   // the program stayed resident: exit code, then paragraphs (2 bytes)
  kChained,    // a resident copy's handler ended: its previous vector (offset, segment)
  kRepeat,     // SetKeyboardRepeat: delay, rate
  kCell,       // a cell written into video memory: row, column (1-based), ch, attr, wide, reverse,
               // drawn (1: by the BIOS, which draws what it writes)
  kScroll,     // rows moved down in video memory by the BIOS: top row (1-based), lines
  kRedraw,     // INT 10h FFh on a V-text buffer: first cell, count (2 bytes each, little-endian)
};

class Machine {
 public:
  Machine(const Setup& setup, int pipe)
      : setup_(setup), pipe_(pipe), holds_(setup.keyHolds), screen_(RulesOf(setup.console)) {}

  const Setup& setup() const { return setup_; }
  hostfs::DosFs& fs() { return fs_; }

  void Send(Record type, const std::string& payload);
  void SendWrite(Service service, const char* bytes, size_t count);
  void SendPlace();
  // Ends the run: the current place, then the end mark, then the process.
  [[noreturn]] void Finish();
  [[noreturn]] void Fail(const std::string& why);

  // Keys: the next byte of the script; a run without keys left fails.
  uint8_t NextKey();
  bool KeyWaiting();
  // The clock: Setup::time, moved on by Setup::clockStep at every call but
  // the first (the date stays).
  plat::Time Now();
  // The next child program's script (later calls: exit 0, silent).
  ChildScript NextChild();
  // The fault of the next DOS 49h on the machine's blocks: a DOS error, or
  // 0 when it frees as DOS does (Setup::freeFaults).
  int NextFreeFault();

  // The console device (Setup::console) and its screen, kept up to date
  // with every console byte and video memory write (on DOS/V: the V-text
  // buffer); `drawn` for a write the BIOS makes, which it draws at once.
  bool ToConsole() const { return setup_.console != Console::kRedirected; }
  // The text screen is a V-text buffer (DOS/V).
  bool VText() const { return setup_.vtext || setup_.console == Console::kDosV; }
  console::Screen& screen() { return screen_; }
  void SetCell(int row, int col, const console::Cell& cell, bool drawn);
  void ScrollDown(int top, int lines);
  void Redraw(int first, int count);

  // Makes `path` on drive `letter` (created if missing) the current drive and
  // directory. Empty, or what went wrong.
  std::string Place(char letter, const std::string& path);

 private:
  const Setup& setup_;
  int pipe_;
  hostfs::DosFs fs_;
  size_t nextKey_ = 0;
  std::map<size_t, long> holds_;  // status polls each held key still waits out
  long pollsWithoutKeys_ = 0;
  long clockReads_ = 0;
  size_t nextChild_ = 0;
  int frees_ = 0;
  console::Screen screen_;
};

// The machine of the current run; only valid in a run's child process.
Machine& Current();
// The same, or nullptr outside a run.
Machine* CurrentOrNull();

// Turns records from a run's child into its result.
class Collector {
 public:
  // `vtext`: the console is a DOS/V one, whose screen is what the BIOS drew.
  Collector(Result* result, bool vtext) : r_(result), vtext_(vtext) {}
  // The run is over for its caller: the program ended, or stayed resident.
  bool done() const { return done_; }
  void Take(const char* bytes, size_t count);
  // After the last record: on DOS/V, Result::screen becomes the picture.
  void Finish();

 private:
  void Apply(Record type, const std::string& payload);
  // On DOS/V: cells the console or the BIOS wrote are drawn as written.
  void DrawWritten(int row, int col);

  Result* r_;
  bool vtext_;
  std::vector<Glyph> shown_ = std::vector<Glyph>(plat::kScreenCells);
  std::string pending_;
  bool done_ = false;
};

// The child's side of a run: sets up the machine (drives, files, the
// current directory, faults) and runs `body`; never returns.
[[noreturn]] void RunChild(const Setup& setup, const std::map<char, std::string>& drives, int pipe,
                           const std::function<void()>& body);

// Forks, runs `body` on a machine set up from `setup` and collects the result.
Result RunOnMachine(const Setup& setup, const std::function<void()>& body);

}  // namespace detail
}  // namespace sim
