// rekoma's start-up options: the input is the argument list (arguments
// split at zero bytes). The drive holds an alias file, history files in the
// root and in HIST, and deep folders; the keys list the aliases, run one,
// open and leave the history list, type "dir" twice and log out.
//
// Besides the checks of every rekoma run, the last option C decides whether
// the second "dir" is stored (README, "Options": the number at the start of
// the value, taken modulo 21; 0 stores everything): the history file LO
// writes ends with two of them exactly when the window is 0.
#include <string>
#include <vector>

#include "rekoma_common.h"

namespace {

// The duplicate window the arguments leave: 1 unless an option C says
// otherwise; blanks, a sign, then digits (none: 0), modulo 21.
int WindowOf(const std::vector<std::string>& args) {
  int window = 1;
  for (const std::string& a : args) {
    if (a.size() < 2 || (a[1] != 'C' && a[1] != 'c')) continue;
    size_t i = 2;
    while (i < a.size() && (a[i] == ' ' || a[i] == '\t')) ++i;
    if (i < a.size() && (a[i] == '+' || a[i] == '-')) ++i;
    window = 0;
    for (; i < a.size() && a[i] >= '0' && a[i] <= '9'; ++i) window = (window * 10 + a[i] - '0') % 21;
  }
  return window;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup s = rekoma_fuzz::BaseSetup();
  rekoma_fuzz::AddFolders(&s);
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; at <= input.size() && s.args.size() < 16;) {
    size_t end = input.find('\0', at);
    if (end == std::string::npos) end = input.size();
    s.args.push_back(input.substr(at, end - at));
    at = end + 1;
  }
  s.files = {
      {"ALIAS.TXT", "dr    dir /p /w\r\ncomlink  cl /J -Zp -Zi -Od\r\n"},
      {rekoma_fuzz::kHistoryName, "root one\r\nroot two\r\n"},
      {"HIST/" + rekoma_fuzz::kHistoryName, "hist one\r\n"},
      {rekoma_fuzz::kDeepFolder + "/" + rekoma_fuzz::kHistoryName, "deep one\r\n"},
  };
  s.keys = "@@\r@dr x\r!\r\x1b" "dir\rdir\rLO\r";

  const fuzz::Outcome o = fuzz::RunProgram(s);
  rekoma_fuzz::CheckEnd(o);
  rekoma_fuzz::CheckDrive(s);
  if (o.end != fuzz::End::kExit) fuzz::Finding("LO did not end rekoma");
  std::string written;
  fuzz::ReadDriveFile(rekoma_fuzz::kHistoryName, &written);
  const bool twice = EndsWith(written, "\r\ndir\r\ndir\r\n");
  if (twice != (WindowOf(s.args) == 0)) {
    fuzz::Finding("with a duplicate window of %d the history ends \"%s\"", WindowOf(s.args),
                  written.substr(written.size() > 30 ? written.size() - 30 : 0).c_str());
  }
  return 0;
}
