// sim::Pc: programs run one after another on one simulated PC, resident
// copies kept as live processes, interrupts sent along the vector table.
#include "pc.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "hardware.h"
#include "machine.h"

namespace sim {
namespace {

using detail::Record;

// Applies when Setup::timeoutSeconds is zero or negative. It bounds a program's run and, counted
// anew, each call into a resident copy's handler.
constexpr int kDefaultTimeoutSeconds = 10;
// A chain longer than this has a loop in it.
constexpr int kMaxChain = 32;
// The BIOS's INT 9 handler calls it with AH=4Fh for every byte it reads.
constexpr uint8_t kKeyboardIntercept = 0x15;

// Seconds on the monotonic clock, so that setting the system's time cannot move a deadline. Only
// differences between two calls mean anything.
double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string Address(plat::FarPointer at) {
  char text[16];
  snprintf(text, sizeof text, "%04X:%04X", at.segment, at.offset);
  return text;
}

// Pads with zeros to `digits`: Hex(8, 2) gives "08".
std::string Hex(unsigned value, int digits) {
  char text[16];
  snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// Called by nftw for each entry. It returns 0 even if remove fails, because any other value would
// stop the walk and leave the rest of the tree behind.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

// Why a process ended, for messages.
std::string Ending(int status) {
  if (WIFSIGNALED(status)) return "crashed with signal " + std::to_string(WTERMSIG(status));
  return "ended (status " + std::to_string(WEXITSTATUS(status)) + ")";
}

// Reads from `fd` and hands every piece to `take` until `take` says the
// wait is over, the writer closes the pipe (*closed) or the deadline
// passes. Returns false on the deadline.
bool ReadPipe(int fd, double deadline, const std::function<bool(const char*, size_t)>& take,
              bool* closed) {
  *closed = false;
  char buffer[1 << 14];
  for (;;) {
    // Worked out anew on every pass, so that a writer sending a little at a time cannot stretch
    // the wait past the deadline.
    const double left = deadline - Now();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // The cast cuts off a fraction of a millisecond and the 1 makes up for it: with 0.0004 s left
    // the wait is 1 ms, where 0 would make the loop spin.
    const int ready = poll(&p, 1, static_cast<int>(left * 1000) + 1);
    if (ready <= 0) continue;  // a signal, or the deadline, which the loop checks
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero means that every write end of the pipe is closed; a lasting read error is treated the
    // same way.
    if (n <= 0) {
      *closed = true;
      return true;
    }
    if (take(buffer, static_cast<size_t>(n))) return true;
  }
}

// Splits the bytes of a pipe into records (machine.h), kept in `pending`
// until whole; `take` sees each, and says when to stop.
bool TakeRecords(std::string* pending, const char* bytes, size_t count,
                 const std::function<bool(Record, const std::string&)>& take) {
  pending->append(bytes, count);
  // Five bytes are the type and the length. One read may bring several records or only part of
  // one, hence the loop and the buffer that outlives the call.
  while (pending->size() >= 5) {
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
      // The inner cast to uint8_t keeps a byte of 80h or more from being sign-extended into the
      // higher bytes. Length bytes 2C 01 00 00 give 300.
      length |= static_cast<uint32_t>(static_cast<uint8_t>((*pending)[1 + i])) << (8 * i);
    }
    // The payload is not complete yet; header and bytes stay in `pending` until the next piece
    // arrives.
    if (pending->size() - 5 < length) break;
    const Record type = static_cast<Record>((*pending)[0]);
    const std::string payload = pending->substr(5, length);
    pending->erase(0, 5 + length);
    if (take(type, payload)) return true;
  }
  return false;
}

}  // namespace

Pc::Pc(const Setup& setup) : setup_(setup) {
  // Shared and anonymous, so that the programs forked later work on the same memory, vectors and
  // ports as this process. A private mapping would give each child its own copy on the first
  // write.
  void* memory = mmap(nullptr, sizeof(detail::Hardware), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    fprintf(stderr, "sim::Pc: no memory for the simulated PC: %s\n", strerror(errno));
    abort();
  }
  hw_ = static_cast<detail::Hardware*>(memory);
  hw_->Boot(setup_.vtext);
  // Done before any fork, so that each child inherits the attached hardware at the same address.
  detail::AttachHardware(hw_);
  // Without drives in the setup, a temporary directory serves as drive C. It lives as long as the
  // Pc, so files one program leaves there are found by the next.
  if (setup_.drives.empty()) {
    char pattern[] = "/tmp/sim-pc-c-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      fprintf(stderr, "sim::Pc: cannot make a temporary drive: %s\n", strerror(errno));
      abort();
    }
    temporaryDrive_ = pattern;
  }
}

Pc::~Pc() {
  while (!copies_.empty()) EndCopy(copies_.size() - 1);
  // Detached before the mapping goes, so that no pointer to unmapped memory stays behind.
  detail::AttachHardware(nullptr);
  munmap(hw_, sizeof(detail::Hardware));
  // FTW_DEPTH visits a directory's contents before the directory, which remove can only delete
  // when empty. FTW_PHYS does not follow symbolic links, so nothing they point to outside the
  // drive is deleted.
  if (!temporaryDrive_.empty())
    nftw(temporaryDrive_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

Result Pc::Run(const Main& main, const std::vector<std::string>& args, const std::string& name) {
  Result result;
  Setup s = setup_;
  s.args = args;
  s.programName = name;
  // Only the first run gets the setup's files. Later ones see the drives as earlier programs left
  // them, including files changed or deleted since.
  if (filesMade_) s.files.clear();
  filesMade_ = true;
  std::map<char, std::string> drives = s.drives;
  if (drives.empty()) drives['C'] = temporaryDrive_;

  std::string tail;
  // Every argument gets a space in front: {"/a", "b"} becomes " /a b", and no arguments give an
  // empty tail.
  for (const std::string& a : args) tail += " " + a;
  const std::vector<std::pair<std::string, std::string>> env(s.env.begin(), s.env.end());
  // The program's memory is taken before the fork, so that both processes know its PSP. From here
  // on, every way out except going resident must free what that PSP owns.
  const uint16_t psp = hw_->LoadProgram(env, name, tail, s.programParagraphs);
  if (psp == 0) {
    result.failure = "not enough memory to load " + name;
    return result;
  }
  result.pspSegment = psp;

  int records[2], requests[2];
  if (pipe2(records, O_CLOEXEC) != 0 || pipe2(requests, O_CLOEXEC) != 0) {
    result.failure = std::string("cannot make a pipe: ") + strerror(errno);
    hw_->FreeOwnedBy(psp);
    return result;
  }
  // Text still in the stdio buffers would be copied into the child by fork and could come out
  // twice.
  fflush(stdout);
  fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    result.failure = std::string("cannot fork: ") + strerror(errno);
    hw_->FreeOwnedBy(psp);
    return result;
  }
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    close(records[0]);
    close(requests[1]);
    // The child inherits the pipe ends of the other resident copies. If it kept a write end of
    // their request pipes, a copy would not see the end of its pipe when EndCopy closes it, and
    // would have to be killed.
    for (const Copy& c : copies_) {
      close(c.requests);
      close(c.records);
    }
    detail::ProgramPsp() = psp;
    detail::ResidentRequests() = requests[0];
    detail::RunChild(s, drives, records[1], [&] {
      std::vector<std::string> words;
      words.push_back(name);
      words.insert(words.end(), args.begin(), args.end());
      std::vector<char*> argv;
      // Pointers are taken only once `words` is complete, because a growing vector could move the
      // strings they point into.
      for (std::string& w : words) argv.push_back(&w[0]);
      argv.push_back(nullptr);
      const int value = main(static_cast<int>(words.size()), argv.data());
      std::string payload;
      for (int i = 0; i < 4; ++i) {
        // Lowest byte first, as kReturned requires: 258 is sent as 02 01 00 00.
        payload += static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
      }
      detail::Machine& m = detail::Current();
      m.Send(Record::kReturned, payload);
      m.Finish();
    });
  }
  // The parent must give up its copy of the write end, or reading would never report the end of
  // the pipe after the child dies.
  close(records[1]);
  close(requests[0]);

  detail::Collector collector(&result, s.console == Console::kDosV);
  const int seconds = s.timeoutSeconds > 0 ? s.timeoutSeconds : kDefaultTimeoutSeconds;
  const double deadline = Now() + seconds;
  bool closed = false;
  const bool inTime = ReadPipe(
      records[0], deadline,
      [&](const char* bytes, size_t count) {
        collector.Take(bytes, count);
        return collector.done();
      },
      &closed);
  collector.Finish();

  // The process stays alive and is not waited for; its PSP keeps its memory and the two open pipe
  // ends pass to the copy, for RunHandler to use and EndCopy to close.
  if (inTime && !closed && result.stayedResident) {
    copies_.push_back(Copy{psp, pid, requests[1], records[0]});
  } else {
    if (!inTime) {
      // Killed before the waitpid below, which would otherwise block on a hung program.
      kill(pid, SIGKILL);
      result.failure = "timeout";
    }
    close(records[0]);
    close(requests[1]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closed before the run was reported as over, so the exit status has to explain it. A
    // failure already recorded takes precedence.
    if (inTime && !collector.done() && result.failure.empty()) result.failure = Ending(status);
    if (result.stayedResident && result.failure.empty())
      result.failure = "ended after going resident";
    hw_->FreeOwnedBy(psp);  // DOS frees what an ending program owned
  }
  // The program may have freed the block of a copy that was resident before it.
  EndFreedCopies();
  return result;
}

std::string Pc::Tick() { return Interrupt(0x08); }

// Stops at the first tick that fails and numbers ticks from 1: trouble on the second gives "tick
// 2: ...". Empty means that all went well.
std::string Pc::Ticks(int count) {
  for (int i = 0; i < count; ++i) {
    const std::string crash = Tick();
    if (!crash.empty()) return "tick " + std::to_string(i + 1) + ": " + crash;
  }
  return std::string();
}

std::string Pc::Key(uint8_t byte) {
  // Set before the interrupt, since the BIOS step of the chain takes the byte from here.
  hw_->port60 = byte;
  return Interrupt(0x09);
}

std::string Pc::Interrupt(uint8_t number) { return Interrupt(number, nullptr); }

// The chain runs to the BIOS's handler, where `during` runs; then the calls
// go back out through the ServiceCallCounters they passed, the last first.
std::string Pc::Interrupt(uint8_t number, const std::function<void()>& during) {
  // Copies are remembered by PSP, not by index, because a nested interrupt may end a copy and
  // shift the others in `copies_`.
  std::vector<std::pair<uint16_t, plat::FarPointer>> counters;  // copy's PSP, hook's entry
  std::string crash;
  plat::FarPointer at = hw_->Vector(number);
  for (int depth = 0;; ++depth) {
    // Handlers at depths 0 to 31 run; a chain that has not ended by then is given up.
    if (depth == kMaxChain) {
      crash = "INT " + Hex(number, 2) + "h: more than " + std::to_string(kMaxChain) +
              " handlers in the chain; it loops";
      break;
    }
    if (at == detail::kBiosTimer) {
      ++biosTicks_;
      hw_->SetWord(
          detail::kBiosDataSegment, detail::kBiosTicks,
          static_cast<uint16_t>(hw_->Word(detail::kBiosDataSegment, detail::kBiosTicks) + 1));
    } else if (at == detail::kBiosKeyboard) {
      biosKeys_.push_back(hw_->port60);
      // The intercept is an interrupt of its own, with its own walk along the vector table, and
      // its failure becomes the failure of this one.
      if (keyboardIntercept_) {
        crash = Interrupt(kKeyboardIntercept);
        if (!crash.empty()) crash = "INT 09h, the BIOS's keyboard intercept: " + crash;
      }
    } else if (at == detail::kBiosVideo) {
      // Raised and lowered rather than set and cleared, so that a video interrupt nested in
      // `during` leaves the outer count intact.
      ++hw_->videoCalls;
      if (during) during();
      --hw_->videoCalls;
    } else if (at != detail::kBiosIret) {
      size_t index = copies_.size();
      for (size_t i = 0; i < copies_.size(); ++i) {
        // A handler belongs to a copy when its segment is the copy's PSP; the offset is passed on
        // for the copy to resolve.
        if (copies_[i].psp == at.segment) index = i;
      }
      if (index == copies_.size()) {
        crash = Describe(number, at);
        break;
      }
      plat::FarPointer next{0, 0};
      bool waits = false;
      crash = RunHandler(copies_[index], number, at, detail::Passage::kIn, &next, &waits);
      if (!crash.empty()) {
        EndCopy(index);
        break;
      }
      if (waits) counters.emplace_back(copies_[index].psp, at);
      at = next;
      continue;
    }
    // The video branch has already run `during`, inside its count; the other ends of the chain run
    // it here.
    if (during && at != detail::kBiosVideo) during();
    break;
  }
  // Skipped after a failure on the way in, and cut short by one on the way out. The next handler
  // reported here is ignored, as the chain has already been walked.
  for (auto it = counters.rbegin(); it != counters.rend() && crash.empty(); ++it) {
    for (size_t i = 0; i < copies_.size(); ++i) {
      // A copy that ended while the BIOS part ran matches nothing, and its return call is left
      // out.
      if (copies_[i].psp != it->first) continue;
      plat::FarPointer next{0, 0};
      bool waits = false;
      crash = RunHandler(copies_[i], number, it->second, detail::Passage::kReturn, &next, &waits);
      if (!crash.empty()) EndCopy(i);
      break;
    }
  }
  return crash;
}

std::string Pc::RunHandler(Copy& copy, uint8_t number, plat::FarPointer at, detail::Passage passage,
                           plat::FarPointer* next, bool* waits) {
  const std::string where = "INT " + Hex(number, 2) + "h, the handler at " + Address(at);
  // Offset low byte, offset high byte, passage: an offset of 0103h is sent as 03 01 and then the
  // passage. The segment is not sent, since it is the copy's PSP.
  const uint8_t request[3] = {static_cast<uint8_t>(at.offset), static_cast<uint8_t>(at.offset >> 8),
                              static_cast<uint8_t>(passage)};
  if (write(copy.requests, request, sizeof request) != static_cast<ssize_t>(sizeof request)) {
    return where + ": the resident copy is gone";
  }
  const int seconds = setup_.timeoutSeconds > 0 ? setup_.timeoutSeconds : kDefaultTimeoutSeconds;
  std::string pending, failure;
  bool chained = false, closed = false;
  const bool inTime = ReadPipe(
      copy.records, Now() + seconds,
      [&](const char* bytes, size_t count) {
        return TakeRecords(&pending, bytes, count, [&](Record type, const std::string& payload) {
          if (type == Record::kFailure && failure.empty()) failure = payload;
          // Previous vector as offset and segment, low bytes first, then a flag that is nonzero
          // when the handler wants the return call as well.
          if (type == Record::kChained && payload.size() == 5) {
            const auto byte = [&](int i) { return static_cast<uint8_t>(payload[i]); };
            *next = plat::FarPointer{static_cast<uint16_t>(byte(0) | byte(1) << 8),
                                     static_cast<uint16_t>(byte(2) | byte(3) << 8)};
            *waits = byte(4) != 0;
            chained = true;
            return true;
          }
          // kDone ends the wait without a chained vector, so the call is reported as failed below.
          return type == Record::kDone;
        });
      },
      &closed);
  if (chained) return std::string();
  if (!inTime) return where + ": did not return within " + std::to_string(seconds) + " s";
  if (!failure.empty()) return where + ": " + failure;
  int status = 0;
  // Makes sure that waitpid returns. A process that has already ended keeps its own status.
  kill(copy.pid, SIGKILL);
  waitpid(copy.pid, &status, 0);
  // Tells EndCopy, which the caller runs next, that the process has already been waited for.
  copy.pid = 0;
  return where + ": the resident copy " + Ending(status);
}

// Where a vector that leads to no live handler goes.
std::string Pc::Describe(uint8_t number, plat::FarPointer at) const {
  const std::string jump = "INT " + Hex(number, 2) + "h jumps to " + Address(at);
  const Block block = BlockHolding(at.segment);
  // Tested ahead of the block's size and owner, so that a null vector gets its own message
  // whatever block lookup found.
  if (at == plat::FarPointer{0, 0}) return jump + ", the vector table itself: the PC crashes";
  if (block.paragraphs == 0) return jump + ", outside DOS's memory blocks: the PC crashes";
  if (block.owner == 0) return jump + ", into freed memory: the PC crashes";
  return jump + ", into the block of PSP " + Hex(block.owner, 4) +
         ", where no handler is: the PC crashes";
}

void Pc::EndCopy(size_t index) {
  // Copied out because the erase destroys the element. Indexes above this one move down by one.
  Copy c = copies_[index];
  copies_.erase(copies_.begin() + static_cast<long>(index));
  close(c.requests);  // the copy reads the end and leaves
  close(c.records);
  // A pid of 0 marks a process RunHandler has already collected; waitpid(0) would wait for any
  // child in the process group instead.
  if (c.pid > 0) {
    int status = 0;
    // 200 tries 5 ms apart give the copy about a second to leave by itself before it is killed.
    for (int i = 0; i < 200; ++i) {
      if (waitpid(c.pid, &status, WNOHANG) == c.pid) return;
      struct timespec pause = {0, 5 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
    kill(c.pid, SIGKILL);
    waitpid(c.pid, &status, 0);
  }
}

// A copy whose block has been freed (or given to another program) is no
// longer there: its process ends, and a vector still leading there leads
// into freed memory.
void Pc::EndFreedCopies() {
  // Runs downwards because EndCopy erases the entry at `i`, which leaves the lower indexes still
  // to be visited in place.
  for (size_t i = copies_.size(); i-- > 0;) {
    const Block block = BlockHolding(copies_[i].psp);
    // The block must both start at the PSP and belong to it: a freed block has owner 0, and one
    // given away has another owner.
    if (block.segment != copies_[i].psp || block.owner != copies_[i].psp) EndCopy(i);
  }
}

std::vector<PortAccess> Pc::PortLog() const {
  // A count equal to the log's size still fits. Beyond it the run is aborted, so that a test never
  // judges an incomplete list.
  if (hw_->portAccesses > detail::Hardware::kPortLogSize) {
    fprintf(stderr, "sim::Pc: more than %u port accesses since the last clear: the log is cut\n",
            detail::Hardware::kPortLogSize);
    abort();
  }
  return std::vector<PortAccess>(hw_->portLog, hw_->portLog + hw_->portAccesses);
}

void Pc::ClearPortLog() { hw_->portAccesses = 0; }

uint8_t Pc::SpeakerPort() const { return hw_->port61; }

plat::FarPointer Pc::Vector(uint8_t number) const { return hw_->Vector(number); }

void Pc::SetVector(uint8_t number, plat::FarPointer value) { hw_->SetVector(number, value); }

// Rows and columns count from 1, with 80 two-byte cells to a row: row 2, column 3 is at offset (80
// + 2) * 2 = 164.
uint16_t Pc::Cell(int row, int column) const {
  return hw_->Word(hw_->TextSegment(), static_cast<uint16_t>(((row - 1) * 80 + (column - 1)) * 2));
}

void Pc::SetCell(int row, int column, uint16_t word) {
  hw_->SetWord(hw_->TextSegment(), static_cast<uint16_t>(((row - 1) * 80 + (column - 1)) * 2),
               word);
  DrawAll();
}

std::vector<uint16_t> Pc::Video() const {
  std::vector<uint16_t> cells(plat::kScreenCells);
  for (uint16_t i = 0; i < plat::kScreenCells; ++i) {
    cells[i] = hw_->Word(hw_->TextSegment(), static_cast<uint16_t>(i * 2));
  }
  return cells;
}

void Pc::SetVideo(const std::vector<uint16_t>& cells) {
  // Cells beyond the screen are ignored, and a shorter vector leaves the rest of the screen as it
  // was.
  for (size_t i = 0; i < cells.size() && i < plat::kScreenCells; ++i) {
    hw_->SetWord(hw_->TextSegment(), static_cast<uint16_t>(i * 2), cells[i]);
  }
  DrawAll();
}

// On a V-text buffer the picture can differ from memory until it is redrawn, so it is kept
// separately; otherwise it is derived from memory at each call.
std::vector<Glyph> Pc::Shown() const {
  if (!hw_->vtext) return DrawnVText(Video());
  return std::vector<Glyph>(hw_->shown, hw_->shown + plat::kScreenCells);
}

// What the test puts on the screen the console would have shown: drawn.
void Pc::DrawAll() {
  if (!hw_->vtext) return;
  const std::vector<Glyph> drawn = DrawnVText(Video());
  std::copy(drawn.begin(), drawn.end(), hw_->shown);
}

std::vector<uint8_t> Pc::Memory(uint16_t segment, uint16_t offset, uint32_t count) const {
  std::vector<uint8_t> bytes;
  // Real-mode address: 0040h:006Ch is 400h + 6Ch = 46Ch. The sum is 32 bits wide and does not
  // wrap; bytes past the end of memory are left out, so the result may be shorter than `count`.
  const uint32_t start = (static_cast<uint32_t>(segment) << 4) + offset;
  for (uint32_t i = 0; i < count && start + i < detail::Hardware::kBytes; ++i) {
    bytes.push_back(hw_->memory[start + i]);
  }
  return bytes;
}

void Pc::SetMemory(uint16_t segment, uint16_t offset, const std::vector<uint8_t>& bytes) {
  const uint32_t start = (static_cast<uint32_t>(segment) << 4) + offset;
  // Bytes that would fall past the end of memory are dropped.
  for (uint32_t i = 0; i < bytes.size() && start + i < detail::Hardware::kBytes; ++i) {
    hw_->memory[start + i] = bytes[i];
  }
}

uint16_t Pc::Word(uint16_t segment, uint16_t offset) const { return hw_->Word(segment, offset); }

std::vector<Block> Pc::Blocks() const {
  std::vector<Block> blocks;
  for (const detail::MemoryBlock& b : hw_->Blocks()) {
    blocks.push_back(Block{b.segment, b.paragraphs, b.owner});
  }
  return blocks;
}

// The sum of all blocks with owner 0; it need not be available in one piece.
uint32_t Pc::FreeParagraphs() const {
  uint32_t free = 0;
  for (const Block& b : Blocks()) {
    if (b.owner == 0) free += b.paragraphs;
  }
  return free;
}

// Finds the block from any segment inside it, not just its first. Callers tell a miss by zero
// paragraphs.
Block Pc::BlockHolding(uint16_t segment) const {
  const detail::MemoryBlock b = hw_->BlockHolding(segment);
  return Block{b.segment, b.paragraphs, b.owner};
}

}  // namespace sim
