// One Down in tovani in a pseudo-terminal: how long until the terminal shows
// the whole next block, the program's CPU time, the bytes it sends, and the
// system calls it makes (counted by strace). Run by bench/down.sh (make
// bench), never by the tests.
//
//   bench_down TOVANI [STRACE]
//
// The file has 300 blocks of text with kanji and half-width katakana; each
// block starts with "block NNNNN" and ends with "end NNNNN", so that the
// terminal's screen tells when a block is shown whole (row 1's block
// number, the first and the last row of the dump: rows 3 and 21). The terminal is libvterm
// fed with every byte as it comes, as a terminal emulator reads them.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host_session.h"
#include "terminal_screen.h"

namespace {

using host_test::Launch;
using host_test::PtySession;
using host_test::TempFolder;
using host_test::TerminalScreen;

constexpr int kBlocks = 300;
constexpr int kTimedDowns = 200;
constexpr int kTracedDowns = 20;
const std::string kDown = "\x1b[B";

std::string Number(int n) {
  char text[8];
  snprintf(text, sizeof text, "%05d", n);
  return text;
}

std::string MakeFile() {
  const std::string words[] = {
      "alpha ", "beta ",  "search ", "block ", "\x93\xfa\x96\x7b\x8c\xea ", "\xb6\xc0\xb6\xc5 ",
      "patch ", "window "};
  std::string data;
  unsigned seed = 7;
  for (int b = 1; b <= kBlocks; ++b) {
    std::string block = "block " + Number(b) + " ";
    while (block.size() < 256 - 16) {
      seed = seed * 1103515245u + 12345u;
      block += words[(seed >> 16) % 8];
    }
    block.resize(256 - 16, '.');
    block += ".....end " + Number(b) + "\r\n";  // the last 16 bytes
    data += block;
  }
  return data;
}

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// The program's CPU time so far (user and system), in milliseconds.
double CpuMs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = atol(field.c_str());
    if (i == 15) stime = atol(field.c_str());
  }
  return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
}

// A terminal that follows the session's output as it arrives.
class Terminal {
 public:
  explicit Terminal(PtySession& s) : session_(s) {}
  bool Shows(int block, int timeoutMs = 10000) {
    return session_.ReadUntil(
        [&](const std::string& out) {
          if (out.size() > fed_) {
            screen_.Feed(out.substr(fed_));
            fed_ = out.size();
          }
          return screen_.Text(1).find("BLOCK = " + std::to_string(block)) != std::string::npos &&
                 screen_.Text(3).find("block " + Number(block)) != std::string::npos &&
                 screen_.Text(21).find("end " + Number(block)) != std::string::npos;
        },
        timeoutMs);
  }
  const TerminalScreen& screen() const { return screen_; }

 private:
  PtySession& session_;
  TerminalScreen screen_;
  size_t fed_ = 0;
};

void Leave(PtySession& s) {
  s.Send("q");
  s.ReadUntil([](const std::string& out) { return out.find("FILE =") != std::string::npos; }, 500);
  s.Send("\x1b");
  s.Wait(5000);
}

int Timed(const std::string& tovani, const TempFolder& dir) {
  PtySession s(Launch{{tovani, "DATA.BIN"}, dir.path(), {}});
  Terminal t(s);
  if (!t.Shows(1)) {
    fprintf(stderr, "tovani showed no block 1:\n%s", t.screen().Dump().c_str());
    return 1;
  }
  std::vector<double> times;
  const size_t bytesBefore = s.output().size();
  const double cpuBefore = CpuMs(s.pid());
  for (int b = 2; b <= kTimedDowns + 1; ++b) {
    const double start = NowMs();
    s.Send(kDown);
    if (!t.Shows(b)) {
      fprintf(stderr, "block %d was not shown whole:\n%s", b, t.screen().Dump().c_str());
      return 1;
    }
    times.push_back(NowMs() - start);
  }
  const double cpu = CpuMs(s.pid()) - cpuBefore;
  const size_t bytes = s.output().size() - bytesBefore;
  Leave(s);
  std::sort(times.begin(), times.end());
  printf(
      "  until the terminal shows the whole next block: median %.2f ms, 90th percentile %.2f ms\n",
      times[times.size() / 2], times[times.size() * 9 / 10]);
  printf("  tovani's CPU time a Down: %.2f ms; bytes to the terminal a Down: %zu\n",
         cpu / kTimedDowns, bytes / kTimedDowns);
  return 0;
}

// The name of the system call on an strace line ("1234 write(1, ...") or "".
// strace pads the process number with as many spaces as it likes (6.1: one
// to four), so the call begins after the number and all the spaces.
std::string CallOf(const std::string& line) {
  size_t at = line.find_first_not_of("0123456789");
  if (at == std::string::npos || at == 0 || line[at] != ' ') return "";
  at = line.find_first_not_of(' ', at);
  if (at == std::string::npos) return "";
  if (line.compare(at, 4, "<...") == 0 || line.compare(at, 3, "---") == 0 ||
      line.compare(at, 3, "+++") == 0)
    return "";  // a call resumed (counted where it began), a signal, the end
  const size_t paren = line.find('(', at);
  return paren == std::string::npos ? "" : line.substr(at, paren - at);
}

int Traced(const std::string& tovani, const std::string& strace, const TempFolder& dir) {
  const std::string log = dir.path() + "/strace.log";
  PtySession s(Launch{{strace, "-f", "-qq", "-o", log, "--", tovani, "DATA.BIN"}, dir.path(), {}});
  Terminal t(s);
  if (!t.Shows(1, 20000)) {
    fprintf(stderr, "tovani under strace showed no block 1:\n%s", t.screen().Dump().c_str());
    return 1;
  }
  for (int b = 2; b <= kTracedDowns + 1; ++b) {
    s.Send(kDown);
    if (!t.Shows(b, 20000)) {
      fprintf(stderr, "block %d was not shown whole under strace\n", b);
      return 1;
    }
  }
  Leave(s);
  // From the read of the first Down's ESC to the read of the q that leaves.
  std::ifstream in(log);
  std::string line;
  bool counting = false;
  std::map<std::string, long> calls;
  long total = 0;
  while (std::getline(in, line)) {
    const std::string call = CallOf(line);
    if (call.empty()) continue;
    if (!counting && call == "read" && line.find("read(0, \"\\33\"") != std::string::npos)
      counting = true;
    if (counting && call == "read" && line.find("read(0, \"q\"") != std::string::npos) break;
    if (!counting) continue;
    ++calls[call];
    ++total;
  }
  if (total == 0) {
    fprintf(stderr, "no key reads found in %s\n", log.c_str());
    return 1;
  }
  printf("  system calls a Down (strace, keys read included): %.1f:", double(total) / kTracedDowns);
  for (const auto& [name, count] : calls)
    printf(" %s %.1f", name.c_str(), double(count) / kTracedDowns);
  printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: bench_down TOVANI [STRACE]\n");
    return 2;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string tovani = argv[1];
  TempFolder dir;
  dir.Write("DATA.BIN", MakeFile());
  printf("%s: one Down in a pseudo-terminal of 80x25\n", tovani.c_str());
  if (Timed(tovani, dir) != 0) return 1;
  if (argc > 2 && Traced(tovani, argv[2], dir) != 0) return 1;
  return 0;
}
