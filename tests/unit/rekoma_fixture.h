// Shared set-up for rekoma's tests on the simulated machine. Test sources
// are compiled with the program's Shift-JIS execution charset, so quoted
// Japanese texts here are the bytes the program writes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host_file.h"
#include "sim.h"
#include "visible.h"

namespace rekoma_test {

using sim::key::kCr;

constexpr const char* kComspec = "C:\\COMMAND.COM";

// What rekoma writes before its first prompt.
inline std::string Banner() {
  return "\r\nＲＥＫＯＭＡ Ｖｅｒ１．３５（ＡＸ版）\r\n"
         "\"HIST\"と入力するとＨＥＬＰメッセージが表示されます\r\n\r\n";
}

inline const std::string kQuitMessage = "コマンド履歴をファイルに保存せずに終了しました\r\n";

// A temporary host folder, removed with its contents at the end of a test.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/rekoma-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { (void)!system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline sim::Setup BaseSetup(const std::string& keys) {
  sim::Setup s;
  s.programName = "REKOMA";
  s.keys = keys;
  s.env["COMSPEC"] = kComspec;
  return s;
}

// Runs rekoma with the keys and then "QUIT" so the run ends.
inline sim::Result RunKeys(sim::Setup setup) {
  setup.keys += "QUIT\r";
  return sim::Run(setup);
}
inline sim::Result RunKeys(const std::string& keys) { return RunKeys(BaseSetup(keys)); }

// The console bytes between the first prompt and the QUIT typed at the end.
inline std::string Between(const sim::Result& r, const std::string& prompt = "C:\\>") {
  const std::string head = Banner() + prompt;
  EXPECT_EQ(r.console.substr(0, head.size()), head) << "banner and first prompt";
  std::string rest = r.console.substr(std::min(head.size(), r.console.size()));
  const std::string tail = "QUIT\r\n" + kQuitMessage;
  if (rest.size() >= tail.size() && rest.compare(rest.size() - tail.size(), tail.size(), tail) == 0)
    rest.resize(rest.size() - tail.size());
  return rest;
}

using test_common::Visible;

// The text the interpreter was asked to run by exec number i.
inline std::string RanText(const sim::Result& r, size_t i) {
  if (i >= r.execs.size()) return "<no exec " + std::to_string(i) + ">";
  const std::string& tail = r.execs[i].tail;
  const std::string prefix = " /C ";
  if (tail.compare(0, prefix.size(), prefix) != 0) return "<tail " + tail + ">";
  return tail.substr(prefix.size());
}

// What ResetLine writes with the cursor at `cursor` behind prompt `prompt`:
// back to the line's start, erase it, the prompt again.
inline std::string FreshPrompt(int cursor, const std::string& prompt = "C:\\>") {
  return "\x1b[" + std::to_string(prompt.size() + cursor) + "D\x1b[2K\x1b[80D" + prompt;
}

// Every text the interpreter was asked to run, in order.
inline std::vector<std::string> RanTexts(const sim::Result& r) {
  std::vector<std::string> ran;
  for (size_t i = 0; i < r.execs.size(); ++i) ran.push_back(RanText(r, i));
  return ran;
}


// The history file's name on the host: the Shift-JIS name stored as UTF-8.
inline std::string HistoryFileIn(const std::string& hostDir) { return hostDir + "/" + u8"打鍵履歴.$$$"; }

inline std::string ReadHostFile(const std::string& path) {
  std::string data;
  return test_common::AppendFileBytes(path, &data) ? data : "<missing>";
}

inline void WriteHostFile(const std::string& path, const std::string& data) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

inline bool HostFileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Drive C on a test folder of its own.
struct DriveC {
  TempDir dir;
  sim::Setup Setup(const std::string& keys) const {
    sim::Setup s = BaseSetup(keys);
    s.drives['C'] = dir.path();
    return s;
  }
  std::string History() const { return ReadHostFile(HistoryFileIn(dir.path())); }
  void SetHistory(const std::string& data) const { WriteHostFile(HistoryFileIn(dir.path()), data); }
};

}  // namespace rekoma_test
