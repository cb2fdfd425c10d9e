// Runs program code on the simulated machine in a child process and builds
// the result from what the child reports.
#include "machine.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <exception>
#include <fstream>
#include <sstream>
#include <vector>

#include "sjis.h"
#include "vtext.h"

namespace sim {
namespace detail {
namespace {

// Set by RunChildHere in the child. In the process that called RunOnMachine it is untouched by the
// run, and Current aborts while it is null.
Machine* g_machine = nullptr;

// A run that writes more than this is stopped: a program stuck in an output
// loop must not fill the test's memory before the timeout.
constexpr size_t kMaxRecordBytes = 64u << 20;

// A program that keeps polling for keys after the script ran out would wait
// for ever on a real machine; after this many polls the run ends.
constexpr long kMaxPollsWithoutKeys = 1000000;

constexpr int kDefaultTimeoutSeconds = 10;

// Components of a DOS path, split at "\" and "/" outside two-byte characters.
std::vector<std::string> Components(const std::string& path) {
  // Empty components are dropped, so leading, trailing and doubled separators make no difference:
  // "\A\\B\" gives A and B.
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = 0; i < path.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(path[i]);
    // The second byte of a Shift-JIS character can be 5Ch, the code of the backslash, as in 95h
    // 5Ch. Both bytes are therefore taken together before the test for separators. A lead byte at
    // the very end is treated as a single byte.
    if (sjis::IsLead(b) && i + 1 < path.size()) {
      part += path.substr(i, 2);
      ++i;
    } else if (b == '\\' || b == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += static_cast<char>(b);
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// Splits "X:rest" into the drive letter (or `otherwise`) and the rest.
char SplitDrive(const std::string& path, char otherwise, std::string* rest) {
  if (path.size() >= 2 && path[1] == ':') {
    *rest = path.substr(2);
    // Clearing bit 20h turns a lower-case letter into a capital: 'c' (63h) becomes 'C' (43h).
    return static_cast<char>(path[0] & ~0x20);
  }
  *rest = path;
  return otherwise;
}

void PutLe32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) *out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint32_t GetLe32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return v;
}

// Creates the files a test asked for, through a DOS of their own so that
// the run's fault plan and byte counts start untouched.
std::string PrepareFiles(const Setup& setup, const std::map<char, std::string>& drives) {
  if (setup.files.empty()) return std::string();
  hostfs::DosFs prep;
  for (const auto& d : drives) prep.MapDrive(d.first, d.second);
  for (const auto& f : setup.files) {
    std::string rest;
    const char letter = SplitDrive(f.first, setup.drive, &rest);
    const std::string drive = std::string(1, letter) + ":\\";
    const std::vector<std::string> parts = Components(rest);
    std::string folder = drive;
    // Stops before the last component, which is the file's own name; the folders above it are made
    // from the top down, as each needs its parent.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      folder += parts[i];
      prep.MakeDirectory(folder.c_str());  // may exist already
      folder += "\\";
    }
    const std::string path = drive + rest;
    const int h = prep.Create(path.c_str());
    if (h < 0) return "setup: cannot create " + f.first + " (DOS error " + std::to_string(-h) + ")";
    size_t done = 0;
    while (done < f.second.size()) {
      // Write takes a 16-bit count, so larger contents go out in pieces of at most 32 KB. The
      // position moves by what was really written, and a result of 0 counts as failure, which also
      // keeps the loop from running for ever.
      const size_t chunk = std::min<size_t>(f.second.size() - done, 0x8000);
      const int n = prep.Write(h, f.second.data() + done, static_cast<uint16_t>(chunk));
      if (n <= 0) return "setup: cannot write " + f.first;
      done += static_cast<size_t>(n);
    }
    prep.Close(h);
  }
  return std::string();
}

[[noreturn]] void RunChildHere(const Setup& setup, const std::map<char, std::string>& drives,
                               int pipe, const std::function<void()>& body) {
  // A test process may have had SIGPIPE ignored, and a fork inherits that. With the default
  // action, a write to a pipe nobody reads ends the child.
  signal(SIGPIPE, SIG_DFL);
  // Not deleted: the process leaves through _exit, and the machine has to last until then.
  Machine* m = new Machine(setup, pipe);
  g_machine = m;
  for (const auto& d : drives) m->fs().MapDrive(d.first, d.second);
  const std::string prepared = PrepareFiles(setup, drives);
  if (!prepared.empty()) m->Fail(prepared);
  const std::string placed = m->Place(setup.drive, setup.directory);
  if (!placed.empty()) m->Fail("setup: " + placed);
  // Set only after Place has made its directories, so that planned faults meet the program's own
  // calls and not the preparation.
  m->fs().faults = setup.faults;
  // Reported before the body runs, so that the result has a drive and directory even if the
  // program crashes; Finish sends the place again.
  m->SendPlace();
  try {
    body();
  } catch (const std::exception& e) {
    m->Fail(std::string("uncaught exception: ") + e.what());
  } catch (...) {
    m->Fail("uncaught exception");
  }
  // A body that simply returns ends as a complete run, with no failure recorded.
  m->Finish();
}

// The monotonic clock does not jump when the system time is set, so the timeout measured with it
// stays true.
double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Every file below `hostDir`, by DOS path.
void CollectFiles(const std::string& hostDir, const std::string& dosDir, int depth,
                  std::map<std::string, std::string>* files) {
  if (depth > 32) return;
  for (const hostfs::DosFs::Entry& e : hostfs::DosFs::List(hostDir)) {
    const std::string host = hostDir + "/" + e.host;
    const std::string dos = dosDir + "\\" + e.dos;
    struct stat st;
    // lstat does not follow symbolic links, so a link is neither descended into nor read, and
    // cannot lead out of the drive.
    if (lstat(host.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      CollectFiles(host, dos, depth + 1, files);
    } else if (S_ISREG(st.st_mode)) {
      std::ifstream in(host, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      (*files)[dos] = text.str();
    }
  }
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path) == 0 ? 0 : 0;
}

void RemoveTree(const std::string& dir) {
  // FTW_DEPTH visits a directory after its contents, as remove needs it empty; FTW_PHYS removes
  // links themselves instead of following them.
  nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

// ---- The child's side -------------------------------------------------------

void Collector::Take(const char* bytes, size_t count) {
  // Bytes arrive in pieces that need not match the records. A record is one type byte, a length of
  // four bytes with the lowest first, and the payload, so 3 bytes of payload make 8 in all. What
  // is still incomplete stays in pending_ for the next call.
  pending_.append(bytes, count);
  size_t at = 0;
  while (pending_.size() - at >= 5) {
    const uint32_t length = GetLe32(pending_, at + 1);
    // Subtracting on the left, where at least 5 bytes are known to be there, avoids adding to a
    // length that could be close to the 32-bit limit.
    if (pending_.size() - at - 5 < length) break;
    Apply(static_cast<Record>(pending_[at]), pending_.substr(at + 5, length));
    at += 5 + length;
  }
  pending_.erase(0, at);
}

// Applies one whole record to the result. Payloads of an unexpected size are ignored for the
// fixed-size types, so a garbled record does not cause reads past its end.
void Collector::Apply(Record type, const std::string& p) {
  switch (type) {
    case Record::kWrite: {
      if (p.empty()) return;
      const Service service = static_cast<Service>(p[0]);
      const std::string bytes = p.substr(1);
      if (service == Service::kPrinter) {
        r_->printer += bytes;
      } else {
        r_->console += bytes;
        r_->screen.Feed(bytes);
        // A DOS/V console draws the cells it writes, and only those.
        for (int row = 1; vtext_ && row <= Screen::kRows; ++row)
          for (int col = 1; col <= Screen::kCols; ++col)
            if (r_->screen.ConsoleWrote(row, col)) DrawWritten(row, col);
        // Must come after the drawing loop, which asks which cells this write touched; otherwise
        // the next write would draw them again.
        r_->screen.ForgetWrites();
      }
      // Neighbouring writes through the same service are joined: two in a row give one entry,
      // while a write through another service between them starts a new one.
      if (!r_->writes.empty() && r_->writes.back().first == service) {
        r_->writes.back().second += bytes;
      } else {
        r_->writes.emplace_back(service, bytes);
      }
      return;
    }
    case Record::kExec: {
      // The zero byte separates the two strings of the call. Without one, substr takes the whole
      // payload as the first and the second stays empty.
      const size_t zero = p.find('\0');
      r_->execs.push_back(
          ExecCall{p.substr(0, zero), zero == std::string::npos ? "" : p.substr(zero + 1)});
      return;
    }
    case Record::kCursor:
      if (p.size() == 2)
        r_->cursorShapes.emplace_back(static_cast<uint8_t>(p[0]), static_cast<uint8_t>(p[1]));
      return;
    case Record::kExit:
      if (p.size() == 1) r_->exitCode = static_cast<uint8_t>(p[0]);
      return;
    case Record::kReturned:
      if (p.size() == 4) r_->exitCode = static_cast<int32_t>(GetLe32(p, 0));
      // The first failure is kept, here and for kFailure, since later ones may merely follow from
      // it.
      if (r_->failure.empty()) r_->failure = "returned from main";
      return;
    case Record::kFailure:
      if (r_->failure.empty()) r_->failure = p;
      return;
    case Record::kPlace:
      if (!p.empty()) {
        r_->finalDrive = p[0];
        r_->finalDirectory = p.substr(1);
      }
      return;
    case Record::kDone: done_ = true; return;
    case Record::kResident:
      if (p.size() == 3) {
        r_->exitCode = static_cast<uint8_t>(p[0]);
        r_->stayedResident = true;
        r_->residentParagraphs =
            static_cast<uint16_t>(static_cast<uint8_t>(p[1]) | static_cast<uint8_t>(p[2]) << 8);
      }
      // Staying resident is a proper end too, so the run is not taken for a crash although no
      // kDone arrives with it.
      done_ = true;
      return;
    case Record::kChained:  // only a resident copy's handler sends it, to sim::Pc
      return;
    case Record::kRepeat:
      if (p.size() == 2)
        r_->keyboardRepeats.emplace_back(static_cast<uint8_t>(p[0]), static_cast<uint8_t>(p[1]));
      return;
    case Record::kCell:
      if (p.size() == 7) {
        Cell cell;
        cell.ch = static_cast<uint8_t>(p[2]);
        cell.attr = static_cast<uint8_t>(p[3]);
        cell.wide = static_cast<uint8_t>(p[4]);
        cell.reverse = p[5] != 0;
        const int row = static_cast<uint8_t>(p[0]), col = static_cast<uint8_t>(p[1]);
        r_->screen.SetCell(row, col, cell);
        // The screen takes the cell in either case, but shown_ changes only when the sender marked
        // it as drawn. Otherwise the picture keeps the old character until a redraw.
        if (vtext_ && p[6] != 0) DrawWritten(row, col);
      }
      return;
    case Record::kScroll:
      if (p.size() == 2) {
        const int top = static_cast<uint8_t>(p[0]);
        r_->screen.ScrollDown(top, static_cast<uint8_t>(p[1]));
        for (int row = top; vtext_ && row <= Screen::kRows; ++row)
          for (int col = 1; col <= Screen::kCols; ++col) DrawWritten(row, col);
      }
      return;
    case Record::kRedraw:
      if (p.size() == 4 && vtext_) {
        const auto word = [&](int at) {
          return static_cast<uint8_t>(p[at]) | static_cast<uint8_t>(p[at + 1]) << 8;
        };
        // Character and attribute are packed into one word, as in the video memory, and DrawVText
        // finds the pairs anew from the bytes. The payload holds the first cell and the count,
        // both 16 bits wide.
        DrawVText(
            [&](int i) {
              const Cell& c = r_->screen.At(i / Screen::kCols + 1, i % Screen::kCols + 1);
              return static_cast<uint16_t>(c.ch | c.attr << 8);
            },
            word(0), word(2), shown_.data());
      }
      return;
  }
}

// A cell as the console or the BIOS writes it: the character it is part of.
void Collector::DrawWritten(int row, int col) {
  // The right half of a wide character finds its first byte in the cell to the left, the left half
  // its second byte in the cell to the right. Both glyphs so carry the whole character and differ
  // in `half` (1 left, 2 right, 0 narrow).
  const Cell& c = r_->screen.At(row, col);
  Glyph& g = shown_[(row - 1) * Screen::kCols + (col - 1)];
  g.attr = c.attr;
  g.half = c.wide;
  g.first = c.wide == 2 ? r_->screen.At(row, col - 1).ch : c.ch;
  g.second = c.wide == 1 ? r_->screen.At(row, col + 1).ch : c.wide == 2 ? c.ch : 0;
}

// Replaces the cells of the result's screen with what was drawn, so that a test sees the picture
// and not the buffer. It has to follow the last Take: later records would work on cells already
// overwritten.
void Collector::Finish() {
  if (!vtext_) return;
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int col = 1; col <= Screen::kCols; ++col) {
      const Glyph& g = shown_[(row - 1) * Screen::kCols + (col - 1)];
      Cell c = r_->screen.At(row, col);
      c.ch = g.half == 2 ? g.second : g.first;
      c.attr = g.attr;
      c.wide = g.half;
      r_->screen.SetCell(row, col, c);
    }
  }
}

void RunChild(const Setup& setup, const std::map<char, std::string>& drives, int pipe,
              const std::function<void()>& body) {
  RunChildHere(setup, drives, pipe, body);
}

void Machine::Send(Record type, const std::string& payload) {
  std::string record(1, static_cast<char>(type));
  PutLe32(&record, static_cast<uint32_t>(payload.size()));
  record += payload;
  size_t done = 0;
  while (done < record.size()) {
    // A pipe may accept only part of a record, and a signal may interrupt the write; the loop goes
    // on from where it stopped, because a gap would put the reader out of step for all that
    // follows.
    const ssize_t n = write(pipe_, record.data() + done, record.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      _exit(3);  // the test process is gone: nobody to tell
    }
    done += static_cast<size_t>(n);
  }
}

void Machine::SendWrite(Service service, const char* bytes, size_t count) {
  std::string payload(1, static_cast<char>(service));
  payload.append(bytes, count);
  Send(Record::kWrite, payload);
  // The child keeps a screen of its own, in step with the collector's, and feeds it the payload
  // without its leading service byte.
  if (ToConsole() && service != Service::kPrinter) screen_.Feed(payload.substr(1));
}

void Machine::SetCell(int row, int col, const console::Cell& cell, bool drawn) {
  screen_.SetCell(row, col, cell);
  std::string payload;
  // The order of these seven bytes is what the collector's kCell case reads, so the two must be
  // changed together.
  for (int v : {row, col, int{cell.ch}, int{cell.attr}, int{cell.wide}, cell.reverse ? 1 : 0,
                drawn ? 1 : 0})
    payload += static_cast<char>(v);
  Send(Record::kCell, payload);
}

void Machine::ScrollDown(int top, int lines) {
  screen_.ScrollDown(top, lines);
  Send(Record::kScroll, std::string{static_cast<char>(top), static_cast<char>(lines)});
}

void Machine::Redraw(int first, int count) {
  std::string payload;
  // Two bytes each, as a cell number can exceed 255 on a screen of plat::kScreenCells cells.
  for (int v : {first, count}) {
    payload += static_cast<char>(v & 0xFF);
    payload += static_cast<char>((v >> 8) & 0xFF);
  }
  Send(Record::kRedraw, payload);
}

void Machine::SendPlace() {
  char dir[64];
  fs_.CurrentDirectory(0, dir);
  // The payload is the drive letter followed by the path with its leading backslash, such as
  // "C\WORK"; the collector splits it after the first character.
  Send(Record::kPlace, std::string(1, static_cast<char>('A' + fs_.CurrentDrive())) + "\\" + dir);
}

void Machine::Finish() {
  SendPlace();
  fs_.CloseAll();
  Send(Record::kDone, std::string());
  // _exit skips the exit handlers and the stdio buffers that the child inherited from the test
  // process.
  _exit(0);
}

void Machine::Fail(const std::string& why) {
  // The failure goes first, as kDone is the last record. Because Finish does send kDone,
  // RunOnMachine keeps this reason instead of reporting a crash.
  Send(Record::kFailure, why);
  Finish();
}

uint8_t Machine::NextKey() {
  // Fail does not return, so the index below is within the script.
  if (nextKey_ >= setup_.keys.size()) Fail("keys exhausted");
  return static_cast<uint8_t>(setup_.keys[nextKey_++]);
}

bool Machine::KeyWaiting() {
  if (nextKey_ < setup_.keys.size()) {
    // A key can be held back for a number of polls: with a hold of 2 before it, two calls answer
    // false and the third true. NextKey does not look at holds.
    const auto held = holds_.find(nextKey_);
    if (held == holds_.end() || held->second <= 0) return true;
    --held->second;
    return false;
  }
  if (++pollsWithoutKeys_ >= kMaxPollsWithoutKeys) Fail("keys exhausted");
  return false;
}

plat::Time Machine::Now() {
  const plat::Time& t = setup_.time;
  const long start = ((t.hour * 60L + t.minute) * 60 + t.second) * 100 + t.hundredths;
  // The clock moves with the number of readings, not with real time, so runs repeat exactly. It
  // wraps at midnight: from 23:59:59.98 with a step of 5, the next reading is 00:00:00.03. An hour
  // is 360000 hundredths, a minute 6000.
  const long now = (start + clockReads_++ * setup_.clockStep) % (24L * 60 * 60 * 100);
  return plat::Time{static_cast<uint8_t>(now / 360000), static_cast<uint8_t>(now / 6000 % 60),
                    static_cast<uint8_t>(now / 100 % 60), static_cast<uint8_t>(now % 100)};
}

ChildScript Machine::NextChild() {
  const size_t i = nextChild_++;
  // Past the end of the script a default ChildScript is given, so a program may start more
  // children than the test described.
  return i < setup_.children.size() ? setup_.children[i] : ChildScript();
}

int Machine::NextFreeFault() {
  // Counts each free and looks it up by that number; one that the plan does not name gives 0, no
  // fault.
  const auto fault = setup_.freeFaults.find(frees_++);
  return fault == setup_.freeFaults.end() ? 0 : fault->second;
}

// Returns an empty string on success, else the reason. The drive is made current last, so a failed
// change of directory leaves the current drive as it was.
std::string Machine::Place(char letter, const std::string& path) {
  letter = static_cast<char>(letter & ~0x20);
  char dir[64];
  if (letter < 'A' || letter > 'Z' ||
      fs_.CurrentDirectory(static_cast<uint8_t>(letter - 'A' + 1), dir) < 0) {
    return std::string("no drive ") + letter + ":";
  }
  const std::string drive = std::string(1, letter) + ":";
  const bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
  // Without a leading separator the folder stays "C:", so the parts are made relative to that
  // drive's current directory.
  std::string folder = drive + (absolute ? "\\" : "");
  for (const std::string& part : Components(path)) {
    folder += part;
    fs_.MakeDirectory(folder.c_str());  // fails harmlessly where it exists
    folder += "\\";
  }
  if (!path.empty() && fs_.ChangeDirectory((drive + path).c_str()) < 0) {
    return "cannot change to " + drive + path;
  }
  fs_.SetCurrentDrive(static_cast<uint8_t>(letter - 'A'));
  return std::string();
}

Machine* CurrentOrNull() { return g_machine; }

}  // namespace detail

console::Rules RulesOf(Console console) {
  switch (console) {
    case Console::kDosBox: return console::kDosBoxRules;
    case Console::kDosBoxX: return console::kDosBoxXRules;
    case Console::kDosV: return console::kDosVRules;
    case Console::kRedirected:
    case Console::kAx: break;
  }
  // Redirected output shares the AX rules, as would a value outside the cases.
  return console::kAxRules;
}

void DrawVText(const std::function<uint16_t(int)>& cellAt, int first, int count, Glyph* shown) {
  constexpr int kCells = plat::kScreenCells;
  // The scan goes from left to right without looking before `first`, so a start on the second half
  // of a pair reads that byte as a character of its own. A pair that begins on the last cell asked
  // for also draws the cell after it.
  for (int i = first; i < first + count && i < kCells;) {
    const uint16_t word = cellAt(i);
    const uint8_t ch = static_cast<uint8_t>(word);
    const uint8_t attr = static_cast<uint8_t>(word >> 8);
    // With words 0782h and 07A0h, and 82h beginning a pair, both cells get the bytes 82h A0h, with
    // halves 1 and 2 and each its own attribute. A lead byte in the very last cell has no partner
    // and is drawn as a narrow character.
    if (plat::vtext::BeginsPair(ch) && i + 1 < kCells) {
      const uint16_t next = cellAt(i + 1);
      shown[i] = Glyph{ch, static_cast<uint8_t>(next), attr, 1};
      shown[i + 1] = Glyph{ch, static_cast<uint8_t>(next), static_cast<uint8_t>(next >> 8), 2};
      i += 2;
    } else {
      shown[i] = Glyph{ch, 0, attr, 0};
      ++i;
    }
  }
}

std::vector<Glyph> DrawnVText(const std::vector<uint16_t>& cells) {
  std::vector<Glyph> shown(plat::kScreenCells);
  // A vector shorter than the screen is filled up with blank cells, 0720h.
  DrawVText([&](int i) { return i < static_cast<int>(cells.size()) ? cells[i] : 0x0720; }, 0,
            plat::kScreenCells, shown.data());
  return shown;
}

namespace detail {

Machine& Current() {
  if (g_machine == nullptr) {
    fprintf(stderr, "sim: a platform service was called outside sim::Run or sim::RunCode\n");
    abort();
  }
  return *g_machine;
}

// ---- The test's side --------------------------------------------------------

Result RunOnMachine(const Setup& setup, const std::function<void()>& body) {
  Result result;
  result.screen = Screen(RulesOf(setup.console));
  std::map<char, std::string> drives = setup.drives;
  std::string temporary;
  // With drives given by the caller no temporary one is made; those directories are left in place
  // and result.files stays empty.
  if (drives.empty()) {
    char pattern[] = "/tmp/sim-drive-c-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      result.failure = std::string("cannot make a temporary drive: ") + strerror(errno);
      return result;
    }
    temporary = pattern;
    drives['C'] = temporary;
  }

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    result.failure = std::string("cannot make a pipe: ") + strerror(errno);
    if (!temporary.empty()) RemoveTree(temporary);
    return result;
  }
  // Output still buffered here would be copied by fork and could appear twice.
  fflush(stdout);
  fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    result.failure = std::string("cannot fork: ") + strerror(errno);
    close(fds[0]);
    close(fds[1]);
    if (!temporary.empty()) RemoveTree(temporary);
    return result;
  }
  if (pid == 0) {
    close(fds[0]);
    RunChildHere(setup, drives, fds[1], body);
  }
  // The parent's copy of the writing end has to go, or read would not report the end when the
  // child exits.
  close(fds[1]);

  Collector collector(&result, setup.console == Console::kDosV);
  const int seconds = setup.timeoutSeconds > 0 ? setup.timeoutSeconds : kDefaultTimeoutSeconds;
  const double deadline = Now() + seconds;
  bool timedOut = false, flooded = false;
  size_t total = 0;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const double left = deadline - Now();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // Converting to whole milliseconds cuts off the fraction, so 1 is added: with 0.4 ms left,
    // poll waits 1 ms instead of spinning with a wait of 0.
    const int ready = poll(&p, 1, static_cast<int>(left * 1000) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) continue;  // the deadline check above decides
    const ssize_t n = read(fds[0], buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // the child has ended
    total += static_cast<size_t>(n);
    // Checked before Take, so the piece that crosses the limit is dropped and the result stays
    // bounded.
    if (total > kMaxRecordBytes) {
      flooded = true;
      break;
    }
    collector.Take(buffer.data(), static_cast<size_t>(n));
  }
  // Without the kill, waitpid below could wait for ever on a child stuck in a loop or blocked on a
  // full pipe.
  if (timedOut || flooded) kill(pid, SIGKILL);
  collector.Finish();
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  // A timeout or a flood replaces a failure the child had reported. The other reasons are given
  // only if the child sent neither a proper end nor a failure.
  if (timedOut) {
    result.failure = "timeout";
  } else if (flooded) {
    result.failure = "output over 64 MB";
  } else if (!collector.done() && result.failure.empty()) {
    if (WIFSIGNALED(status)) {
      result.failure = "crashed with signal " + std::to_string(WTERMSIG(status));
    } else {
      result.failure =
          "ended outside the machine (status " + std::to_string(WEXITSTATUS(status)) + ")";
    }
  }
  if (!temporary.empty()) {
    // Done after waitpid, so that the child is no longer writing to these files when they are read
    // and removed.
    CollectFiles(temporary, "C:", 0, &result.files);
    RemoveTree(temporary);
  }
  return result;
}

}  // namespace detail

Result RunCode(const Setup& setup, const std::function<void()>& body) {
  return detail::RunOnMachine(setup, body);
}

}  // namespace sim
