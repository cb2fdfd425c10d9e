// Shared set-up for tovani's tests on the simulated machine. Test sources
// are compiled with the program's Shift-JIS execution charset, so quoted
// Japanese texts here are the bytes the program writes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "host_file.h"
#include "sim.h"
#include "visible.h"
#include "tv_dump.h"
#include "tv_edump.h"
#include "tv_jis.h"
#include "tv_main.h"

namespace tovani_test {

using namespace sim::key;

// Keys that end the program from the command loop: Q leaves the file, ESC
// leaves the file selection.
inline const std::string kQuitKeys = "q" + kEsc;

inline sim::Setup BaseSetup(const std::string& keys) {
  sim::Setup s;
  s.programName = "TOVANI";
  s.keys = keys;
  return s;
}

// Runs tovani with the files on drive C and the keys.
inline sim::Result RunTovani(const std::map<std::string, std::string>& files,
                             const std::string& keys, const std::vector<std::string>& args = {}) {
  sim::Setup s = BaseSetup(keys);
  s.files = files;
  s.args = args;
  return sim::Run(s);
}

// What a test body on the machine hands back after the console bytes of
// the code it ran: written behind a sequence the program never writes.
inline const std::string kReportMark = "\x1b[99;99H";

inline void Report(const std::string& text) {
  const std::string bytes = kReportMark + text;
  plat::ConsoleWrite(bytes.data(), static_cast<uint16_t>(bytes.size()));
}

struct Reported {
  sim::Result result;
  std::string console;  // the code's console bytes, without the report
  std::string report;
  sim::Screen screen;  // the screen those bytes make
};

inline Reported RunReported(const sim::Setup& setup, const std::function<void()>& body) {
  Reported r;
  r.result = sim::RunCode(setup, body);
  const size_t mark = r.result.console.rfind(kReportMark);
  r.console = r.result.console.substr(0, mark);
  if (mark != std::string::npos) r.report = r.result.console.substr(mark + kReportMark.size());
  r.screen.Feed(r.console);
  return r;
}

using test_common::Visible;

inline std::string Locate(int row, int column) {
  char text[16];
  snprintf(text, sizeof text, "\x1b[%02d;%02dH", row, column);
  return text;
}

// A file of `blocks` full blocks, every byte of block n (from 1) being n.
inline std::string NumberedBlocks(int blocks, int extra = 0) {
  std::string data;
  for (int b = 1; b <= blocks; ++b) data += std::string(256, static_cast<char>(b));
  return data + std::string(static_cast<size_t>(extra), static_cast<char>(blocks + 1));
}

// The block number shown at row 1 from column 56 (five digits or more).
inline std::string ShownBlock(const sim::Screen& screen) {
  const std::string row = screen.Row(1);
  if (row.size() < 56) return "";
  const std::string n = row.substr(55);
  return n.substr(0, n.find(' '));
}

// A temporary host folder (a drive a test maps itself), removed at the end.
class Folder {
 public:
  Folder() {
    char pattern[] = "/tmp/tovani-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~Folder() { (void)!system(("chmod -R u+w '" + path_ + "'; rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  void Write(const std::string& name, const std::string& bytes) const {
    FILE* f = fopen((path_ + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  std::string Read(const std::string& name) const {
    std::string data;
    return test_common::AppendFileBytes(path_ + "/" + name, &data) ? data : "<missing>";
  }
  void MakeFolder(const std::string& name) const { mkdir((path_ + "/" + name).c_str(), 0755); }
  // The last change of a file, in local time.
  void Stamp(const std::string& name, int year, int month, int day, int hour, int minute,
             int second) const {
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    const timespec times[2] = {{mktime(&t), 0}, {mktime(&t), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (path_ + "/" + name).c_str(), times, 0), 0);
  }
  sim::Setup Setup(const std::string& keys) const {
    sim::Setup s = BaseSetup(keys);
    s.drives['C'] = path_;
    return s;
  }

 private:
  std::string path_;
};

}  // namespace tovani_test
