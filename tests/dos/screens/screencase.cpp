// screencase: turns a screen case (tests/dos/screens/<program>/NAME.case)
// into what one machine's runner needs: drive C:, the screens the sim shows
// for the keys up to each named screen (as the AX screen model draws them),
// the files the sim leaves on C:, and the runner's steps.
//
//   screencase --machine dosbox|dosbox-x|dosv --replay-dir DIR --out WORK CASE
//
// WORK gets:
//   drive/           drive C: before the run (the case's files, their time
//                    set to 1991-03-18 09:05:00)
//   NAME.sim.cells   the sim's screen at each named screen (kbscreen's form),
//                    placed where the program starts on that machine's screen
//   sim.c/           drive C: after the sim has run every start to its end
//   steps            the steps for tests/dos/keyboard/run_keyboard.sh (dosbox)
//                    or tests/dos/axrun/axrun.js (dosbox-x, and dosv: DOSBox-X as a
//                    DOS/V machine, whose steps are the same)
//   keys/N.keys      the key files the steps press
//   screens          one line a screen: NAME FROM-TO
//   programs         the programs started (TOVANI.COM ...), one a line
//   kept             the files that must be on C: after the run, one a line
//
// The case format is described in tests/dos/README.md ("Screen cases").
// Exit status: 0 done; 1 the sim did not run as the case says (a start that
// did not end, a screen after the program ended); 2 a bad case or arguments.
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cells.h"
#include "key_script.h"
#include "sjis_utf8.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

enum class Machine { kDosBox, kDosBoxX };

struct Screen {
  std::string name;
  int from = 1, to = 25;
};

// One step of a start, in order: keys pressed, or a screen compared.
struct Step {
  std::string keys;  // the key bytes, when this is a key step
  Screen screen;     // when keys is empty
};

struct Start {
  std::string command;  // as typed at the DOS prompt: "TOVANI SAMPLE.TXT"
  std::string program;  // "tovani"
  std::string tail;     // "SAMPLE.TXT"
  std::vector<std::string> children;
  std::vector<Step> steps;
  bool ends = false;
  int exitCode = 0;
};

struct Case {
  std::string path;
  std::vector<std::string> machines = {"dosbox", "dosbox-x", "dosv"};
  std::vector<std::pair<std::string, std::string>> files;  // name on C:, host path
  std::vector<std::string> env;                            // NAME=VALUE
  std::vector<Start> starts;
  std::vector<std::string> kept;
};

[[noreturn]] void Die(int status, const std::string& message) {
  fprintf(stderr, "screencase: %s\n", message.c_str());
  exit(status);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Die(2, "cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out.flush()) Die(2, "cannot write " + path);
}

// ---- the case file
Case ParseCase(const std::string& path) {
  Case c;
  c.path = path;
  const std::string dir = fs::path(path).parent_path().string();
  std::istringstream in(ReadText(path));
  std::string line;
  int n = 0;
  bool described = false;
  std::map<std::string, bool> screenNames;
  auto bad = [&](const std::string& what) { Die(2, path + ":" + std::to_string(n) + ": " + what); };
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    if (line[first] == '#') {
      described = true;
      continue;
    }
    if (!described) bad("the case starts with a comment line saying what it is for");
    const size_t space = line.find_first_of(" \t", first);
    const std::string word = line.substr(first, space == std::string::npos ? space : space - first);
    std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    rest.erase(0, rest.find_first_not_of(" \t"));
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
    Start* current = c.starts.empty() ? nullptr : &c.starts.back();
    const bool running = current != nullptr && !current->ends;
    if (word == "on") {
      std::istringstream words(rest);
      c.machines.clear();
      for (std::string m; words >> m;) {
        if (m != "dosbox" && m != "dosbox-x" && m != "dosv")
          bad("machines are dosbox, dosbox-x and dosv");
        c.machines.push_back(m);
      }
      if (c.machines.empty()) bad("on MACHINE...");
    } else if (word == "file") {
      if (!c.starts.empty()) bad("files come before the first start");
      std::istringstream words(rest);
      std::string name, source;
      words >> name >> source;
      if (name.empty()) bad("file NAME [SOURCE]");
      if (source.empty()) source = "files/" + name;
      c.files.push_back({name, dir + "/" + source});
    } else if (word == "env") {
      if (!c.starts.empty()) bad("env lines come before the first start");
      if (rest.find('=') == std::string::npos || rest[0] == '=') bad("env NAME=VALUE");
      c.env.push_back(rest);
    } else if (word == "start") {
      if (running) bad("a start before the program of the last one ends");
      if (rest.empty()) bad("start COMMAND");
      Start s;
      s.command = rest;
      const size_t sp = rest.find(' ');
      s.program = rest.substr(0, sp);
      for (char& ch : s.program) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
      s.tail = sp == std::string::npos ? "" : rest.substr(rest.find_first_not_of(' ', sp));
      c.starts.push_back(s);
    } else if (word == "child") {
      if (!running) bad("child lines belong to a start");
      current->children.push_back(line.substr(first));
    } else if (word == "keys") {
      if (!running) bad("keys belong to a start whose program runs");
      Step step;
      std::string error;
      if (!key_script::EncodeKeys(rest, &step.keys, &error)) bad(error);
      if (step.keys.empty()) bad("keys KEY...");
      current->steps.push_back(step);
    } else if (word == "screen") {
      if (!running) bad("a screen belongs to a start whose program runs");
      Step step;
      std::istringstream words(rest);
      std::string range;
      words >> step.screen.name >> range;
      if (step.screen.name.empty() ||
          step.screen.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") !=
              std::string::npos) {
        bad("screen NAME [FROM-TO], NAME in small letters, digits, _ and -");
      }
      if (!range.empty() &&
          (sscanf(range.c_str(), "%d-%d", &step.screen.from, &step.screen.to) != 2 ||
           step.screen.from < 1 || step.screen.to > 25 || step.screen.from > step.screen.to)) {
        bad("rows FROM-TO within 1-25");
      }
      if (screenNames[step.screen.name]) bad("a second screen named " + step.screen.name);
      screenNames[step.screen.name] = true;
      current->steps.push_back(step);
    } else if (word == "ends") {
      if (!running) bad("ends belongs to a start whose program runs");
      current->ends = true;
      current->exitCode = rest.empty() ? 0 : atoi(rest.c_str());
    } else if (word == "kept") {
      if (rest.empty()) bad("kept NAME");
      c.kept.push_back(rest);
    } else {
      bad("unknown line '" + word + "'");
    }
  }
  if (c.starts.empty()) Die(2, path + ": no start");
  for (const Start& s : c.starts) {
    if (!s.ends) Die(2, path + ": the program of '" + s.command + "' must end (ends)");
  }
  return c;
}

// ---- running things
int Run(const std::vector<std::string>& argv, const std::string& out, const std::string& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!out.empty())
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!err.empty())
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) Die(2, "cannot run " + argv[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

void CopyTree(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  if (Run({"cp", "-pR", from + "/.", to + "/"}, "", "") != 0) Die(2, "cannot copy " + from);
}

// Every file and folder of the tree at 1991-03-18 09:05:00, local time, as
// the screens that show file times expect (tovani's I).
void SetTimes(const std::string& root) {
  struct tm t = {};
  t.tm_year = 91, t.tm_mon = 2, t.tm_mday = 18, t.tm_hour = 9, t.tm_min = 5, t.tm_isdst = -1;
  const time_t when = mktime(&t);
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    utimensat(AT_FDCWD, entry.path().c_str(), times, 0);
  }
}

std::string Today(const char* format) {
  char buf[32];
  const time_t now = time(nullptr);
  strftime(buf, sizeof buf, format, localtime(&now));
  return buf;
}

struct Replay {
  std::string tools, work;
  std::vector<std::string> env;  // after COMSPEC and PATH, as DOSBox orders them
};

// Runs a start's program on the sim with `keys` on a copy of `drive`, in
// WORK/sim/LABEL; returns the status line, the console bytes in *output.
std::string RunSim(const Replay& r, const Start& s, const std::string& keys,
                   const std::string& drive, const std::string& label, std::string* output) {
  const std::string dir = r.work + "/sim/" + label;
  CopyTree(drive, dir + "/c");
  WriteText(dir + "/keys", keys);
  WriteText(dir + "/args", s.tail + "\n");
  std::string children;
  // A child's output as the console shows it: in Shift-JIS.
  for (const std::string& c : s.children) children += sjis::FromUtf8(c) + "\n";
  WriteText(dir + "/children", children);
  std::string comname = s.program;
  for (char& ch : comname) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  std::vector<std::string> argv = {r.tools + "/sim_replay_" + s.program,
                                   "--program",
                                   s.program,
                                   "--name",
                                   "C:\\" + comname + ".COM",
                                   "--keys",
                                   dir + "/keys",
                                   "--env",
                                   "COMSPEC=Z:\\COMMAND.COM",
                                   "--env",
                                   "PATH=Z:\\",
                                   "--drive",
                                   dir + "/c",
                                   "--date",
                                   Today("%Y-%m-%d"),
                                   "--time",
                                   Today("%H:%M:%S"),
                                   "--status",
                                   dir + "/status",
                                   "--args",
                                   dir + "/args",
                                   "--children",
                                   dir + "/children"};
  for (const std::string& e : r.env) {
    argv.push_back("--env");
    argv.push_back(e);
  }
  if (Run(argv, dir + "/console", dir + "/stderr") != 0) {
    Die(1, "the sim run " + label + " could not be made: " + ReadText(dir + "/stderr"));
  }
  *output = ReadText(dir + "/console");
  std::string status = ReadText(dir + "/status");
  while (!status.empty() && (status.back() == '\n' || status.back() == '\r')) status.pop_back();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string machineName, outDir, casePath;
  Replay replay;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--machine" && i + 1 < argc) {
      machineName = argv[++i];
    } else if (a == "--replay-dir" && i + 1 < argc) {
      replay.tools = argv[++i];
    } else if (a == "--out" && i + 1 < argc) {
      outDir = argv[++i];
    } else if (casePath.empty() && a[0] != '-') {
      casePath = a;
    } else {
      Die(2, "usage: screencase --machine dosbox|dosbox-x|dosv --replay-dir DIR --out WORK CASE");
    }
  }
  if (casePath.empty() || outDir.empty() || replay.tools.empty() ||
      (machineName != "dosbox" && machineName != "dosbox-x" && machineName != "dosv")) {
    Die(2, "usage: screencase --machine dosbox|dosbox-x|dosv --replay-dir DIR --out WORK CASE");
  }
  // DOSBox-X's steps serve it as an AX and as a DOS/V machine alike.
  const Machine machine = machineName == "dosbox" ? Machine::kDosBox : Machine::kDosBoxX;
  const Case c = ParseCase(casePath);
  bool mine = false;
  for (const std::string& m : c.machines) mine = mine || m == machineName;
  if (!mine) Die(2, casePath + " is not a case for " + machineName);

  fs::create_directories(outDir);
  replay.work = fs::absolute(outDir).string();
  const std::string work = replay.work;
  fs::remove_all(work + "/keys");
  fs::create_directories(work + "/keys");
  fs::remove_all(work + "/drive");
  fs::create_directories(work + "/drive");
  for (const auto& f : c.files) {
    const fs::path dest = fs::path(work + "/drive") / f.first;
    fs::create_directories(dest.parent_path());
    std::error_code error;
    fs::copy(f.second, dest, fs::copy_options::recursive, error);
    if (error) Die(2, casePath + ": cannot copy " + f.second + ": " + error.message());
  }
  SetTimes(work + "/drive");

  std::string steps = "# " + machineName + " steps made by screencase from " + casePath + "\n";
  std::string screens, programs;
  std::string before = work + "/drive";  // drive C: as the next start finds it
  int keyFiles = 0, batchLine = 0;
  replay.env = c.env;
  // DOSBox-X's batch sets the environment and runs every start in order, a
  // CLS before each but the first (the runner clears the screen before the
  // batch); DOSBox 0.74's steps type them at the prompt, and a CLS after the
  // SETs puts its prompt back on row 2.
  if (machine == Machine::kDosBoxX) {
    for (const std::string& e : c.env) steps += "run SET " + e + "\n";
    batchLine = static_cast<int>(c.env.size());
    for (size_t k = 0; k < c.starts.size(); ++k) {
      if (k > 0) steps += "run CLS\n";
      steps += "run " + c.starts[k].command + "\n";
    }
  } else if (!c.env.empty()) {
    for (const std::string& e : c.env) steps += "dos SET " + e + "\n";
    steps += "dos CLS\n";
  }
  for (size_t k = 0; k < c.starts.size(); ++k) {
    const Start& s = c.starts[k];
    std::string comname = s.program;
    for (char& ch : comname) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    programs += comname + ".COM\n";
    // Where the program starts: DOSBox-X's batch (echo off) on a cleared
    // screen at row 1; DOSBox 0.74 under the command typed at the prompt on
    // row 2, with row 1 blank (its shell's CLS).
    std::string preamble;
    if (machine == Machine::kDosBox) {
      if (k > 0) steps += "dos CLS\n";
      steps += "dos " + s.command + "\n";
      preamble = "\r\nC:\\>" + sjis::FromUtf8(s.command) + "\r\n";
    }
    batchLine += k > 0 ? 2 : 1;
    std::vector<Step> all = s.steps;
    // Every start's first screen: the program's own, before any key (the keys
    // are pressed only once it shows).
    Step first;
    first.screen.name = k == 0 ? "start" : "start" + std::to_string(k + 1);
    all.insert(all.begin(), first);
    std::string keys;
    for (const Step& step : all) {
      if (!step.keys.empty()) {
        keys += step.keys;
        const std::string file = work + "/keys/" + std::to_string(++keyFiles) + ".keys";
        WriteText(file, step.keys);
        steps += "keys " + file + "\n";
        continue;
      }
      std::string output;
      const std::string status = RunSim(replay, s, keys, before, step.screen.name, &output);
      if (status != "failure: keys exhausted") {
        Die(1, casePath + ": screen " + step.screen.name +
                   ": the sim's program did not wait for keys there (" + status + ")");
      }
      const std::string expected = work + "/" + step.screen.name + ".sim.cells";
      WriteText(expected, kb::FromConsole(preamble + output).Write());
      const std::string rows =
          std::to_string(step.screen.from) + "-" + std::to_string(step.screen.to);
      steps += "match 10 " + step.screen.name + " " + expected + " " + rows + "\n";
      screens += step.screen.name + " " + rows + "\n";
    }
    // The whole start on the sim: its program must end as the case says.
    std::string output;
    const std::string label = "run" + std::to_string(k + 1);
    const std::string status = RunSim(replay, s, keys, before, label, &output);
    if (status != "exit " + std::to_string(s.exitCode)) {
      Die(1, casePath + ": '" + s.command + "' on the sim ended with '" + status + "', not exit " +
                 std::to_string(s.exitCode));
    }
    before = work + "/sim/" + label + "/c";
    steps += machine == Machine::kDosBox ? "wait 10 prompt\n"
                                         : "wait 10 done " + std::to_string(batchLine) + "\n";
  }
  CopyTree(before, work + "/sim.c");
  std::string kept;
  for (const std::string& k : c.kept) kept += k + "\n";
  WriteText(work + "/steps", steps);
  WriteText(work + "/screens", screens);
  WriteText(work + "/programs", programs);
  WriteText(work + "/kept", kept);
  return 0;
}
