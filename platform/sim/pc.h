// One simulated PC for a whole test: programs run on it one after another,
// as typed at the DOS prompt, and what a resident program leaves behind
// stays for the runs and interrupts that follow.
//
//   sim::Pc pc(setup);
//   sim::Result r = pc.Run({"60"});        // installs: r.stayedResident
//   pc.Ticks(1092);                          // INT 8 through the chain of handlers
//   pc.Key(0x1E);                            // port 60h = 1Eh, INT 9
//   pc.Run({});                              // the next run finds the copy
//
// Every run is a process of its own, forked from the test, with the
// program's static state as at load time, as each DOS run loads a fresh
// copy. A program that stays resident keeps its process: the Pc sends it
// the interrupts whose vectors lead to its handlers, one at a time, and it
// answers with the vector its handler jumps to next. The vector table, DOS's
// memory blocks and video memory are memory all these processes share.
//
// An interrupt follows the vector table as a PC does: a vector leads to a
// resident copy's hook (plat::InterruptHook), whose body runs and whose
// previous vector leads on, or to the BIOS, whose handlers end the chain
// (INT 8 counts the tick; INT 9 reads port 60h and then, as the BIOS of an
// AT does, calls INT 15h, the keyboard intercept, through the vector table
// before it stores the key). A vector that leads into
// freed memory, or anywhere no handler is, crashes the simulated PC: the
// call says so, and the test can tell.
//
// Program code may also be called directly from the test while a Pc
// exists: its video memory and vector calls then work on this PC. (Runs
// fork from the test process: code called that way changes the static
// state the next run starts from, so a test does one or the other.)
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform.h"
#include "sim.h"

namespace sim {

namespace detail {
struct Hardware;
enum class Passage : uint8_t;
}  // namespace detail

// A DOS memory block as its memory control block describes it.
struct Block {
  uint16_t segment;     // the block's first paragraph (the MCB is one below)
  uint16_t paragraphs;  // its size
  uint16_t owner;       // the PSP it belongs to; 0 when free
};

class Pc {
 public:
  // `setup` serves every run: keys, environment, drives and files (made
  // once, before the first run), the clock, the resident size. Its `args`
  // are not used: each run names its own.
  explicit Pc(const Setup& setup = Setup());
  ~Pc();
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  // The setup of the runs to come (the clock may be changed between runs).
  Setup& setup() { return setup_; }

  // Runs the program (plat::ProgramMain) with arguments 1 on, as a new
  // program loaded as DOS loads a .COM: an environment block, then its own
  // block with the PSP. Returns when it ends (its blocks are freed) or stays
  // resident (its block keeps setup.residentParagraphs; its handlers stay
  // live).
  Result Run(const std::vector<std::string>& args);
  // The same with a program of the test's own (another resident program,
  // say) in place of ProgramMain; `name` is its argument 0.
  using Main = std::function<int(int, char**)>;
  Result Run(const Main& main, const std::vector<std::string>& args,
             const std::string& name = "C:\\OTHER.COM");

  // Interrupts through the vector table. Each returns "" when the chain ran
  // to its end, or what crashed the PC.
  std::string Tick();             // one timer tick, INT 8
  std::string Ticks(int count);   // `count` ticks; stops at a crash
  std::string Key(uint8_t byte);  // the keyboard sends `byte`: port 60h, INT 9
  std::string Interrupt(uint8_t number);
  // INT `number` with `during` run while the BIOS's handler at the chain's
  // end runs: for INT 10h, a call of the video BIOS in progress, into which
  // a program's interrupt handler must not call again (a fault of the run
  // that does: RedrawVideo). The calls go back through the hooks that wait
  // for the service's return (plat::ServiceCallCounter) afterwards.
  std::string Interrupt(uint8_t number, const std::function<void()>& during);

  // Whether the BIOS's INT 9 handler calls INT 15h (AH=4Fh, the keyboard
  // intercept) after reading the byte: on (an AT's BIOS, DOSBox's) unless
  // set off (a PC's or an XT's BIOS, which has no intercept).
  void SetKeyboardIntercept(bool on) { keyboardIntercept_ = on; }

  // What reached the BIOS's handlers at the end of the chains: the ticks it
  // counted, and the byte of port 60h at each keyboard interrupt.
  int BiosTicks() const { return biosTicks_; }
  const std::vector<uint8_t>& BiosKeyboardBytes() const { return biosKeys_; }

  // Program code's I/O port accesses (plat::InPort, plat::OutPort) in order,
  // by every run and handler since the PC started or the last clear; the
  // BIOS's own read of port 60h at INT 9 is not among them.
  std::vector<PortAccess> PortLog() const;
  void ClearPortLog();
  // Port 61h as last written: bits 0 and 1 on, the speaker sounds.
  uint8_t SpeakerPort() const;

  // The machine's memory as DOS and the BIOS have it.
  plat::FarPointer Vector(uint8_t number) const;
  void SetVector(uint8_t number, plat::FarPointer value);
  // Video memory: cells of the 80x25 screen (rows and columns from 1), as
  // words (attribute << 8 | character): the text video memory at B800h, on
  // a DOS/V machine (Setup::vtext) the V-text buffer. Cells the test sets
  // are drawn at once, as a screen the console drew.
  uint16_t Cell(int row, int column) const;
  void SetCell(int row, int column, uint16_t word);
  std::vector<uint16_t> Video() const;  // all 2000 cells in screen order
  void SetVideo(const std::vector<uint16_t>& cells);
  // What the screen shows: on DOS/V what the BIOS has drawn (a cell keeps
  // its look until it is drawn again), elsewhere what video memory holds.
  std::vector<Glyph> Shown() const;
  std::vector<uint8_t> Memory(uint16_t segment, uint16_t offset, uint32_t count) const;
  void SetMemory(uint16_t segment, uint16_t offset, const std::vector<uint8_t>& bytes);
  uint16_t Word(uint16_t segment, uint16_t offset) const;
  // The memory blocks, free ones joined as DOS joins them when it walks the
  // chain; the paragraphs free in all.
  std::vector<Block> Blocks() const;
  uint32_t FreeParagraphs() const;
  // The block that holds `segment` (paragraphs 0 when none).
  Block BlockHolding(uint16_t segment) const;

 private:
  struct Copy {
    uint16_t psp;
    pid_t pid;
    int requests;  // the Pc writes a hook's offset here
    int records;   // the copy's records: console bytes, then kChained
  };

  std::string Describe(uint8_t number, plat::FarPointer at) const;
  std::string RunHandler(Copy& copy, uint8_t number, plat::FarPointer at, detail::Passage passage,
                         plat::FarPointer* next, bool* waits);
  void DrawAll();
  void EndCopy(size_t index);
  void EndFreedCopies();

  Setup setup_;
  detail::Hardware* hw_ = nullptr;
  std::string temporaryDrive_;  // made for drive C when the setup maps none
  bool filesMade_ = false;
  std::vector<Copy> copies_;
  int biosTicks_ = 0;
  std::vector<uint8_t> biosKeys_;
  bool keyboardIntercept_ = true;
};

}  // namespace sim
