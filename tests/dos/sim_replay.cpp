// Runs one DOSBox key-script case on the simulated machine and prints the
// console bytes, so that the DOSBox run and the sim run can be compared
// byte for byte (compare_case.sh).
//
//   sim_replay_rekoma --program rekoma --name C:\REKOMA.COM --keys F --drive DIR
//              [--env K=V]... [--date YYYY-MM-DD] [--time HH:MM:SS]
//              [--args F] [--children F] [--faults F] --status F
//
// stdout: every console byte, in order. The status file: "exit N" or
// "failure: REASON". The tool's own status is 0 whenever the run happened.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "host_file.h"
#include "sim.h"

namespace {

// The escapes of a children file's out= text: \r \n \t \\ \xHH.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char e = text[++i];
    if (e == 'r') {
      out += '\r';
    } else if (e == 'n') {
      out += '\n';
    } else if (e == 't') {
      out += '\t';
    } else if (e == 'x' && i + 2 < text.size() + 1) {
      out += static_cast<char>(strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += e;
    }
  }
  return out;
}

// One line per child: child [exit=N] [dir=DOSPATH] [out=TEXT to the end].
std::vector<sim::ChildScript> ParseChildren(const std::string& text) {
  std::vector<sim::ChildScript> children;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, 5, "child") != 0) continue;
    sim::ChildScript child;
    size_t p = 5;
    while (p < line.size()) {
      while (p < line.size() && line[p] == ' ') ++p;
      if (line.compare(p, 4, "out=") == 0) {
        child.output = Unescape(line.substr(p + 4));
        break;
      }
      size_t q = line.find(' ', p);
      if (q == std::string::npos) q = line.size();
      const std::string word = line.substr(p, q - p);
      if (word.compare(0, 5, "exit=") == 0) child.exitCode = atoi(word.c_str() + 5);
      if (word.compare(0, 4, "dir=") == 0) child.newDirectory = word.substr(4);
      p = q;
    }
    children.push_back(child);
  }
  return children;
}

// Arguments as DOS start-up splits a command tail: on spaces and tabs.
std::vector<std::string> SplitArgs(const std::string& line) {
  std::vector<std::string> args;
  std::string current;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!current.empty()) args.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) args.push_back(current);
  return args;
}

int DayOfWeek(int year, int month, int day) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  timegm(&t);
  return t.tm_wday;
}

}  // namespace

int main(int argc, char** argv) {
  sim::Setup setup;
  std::string statusPath;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--name") {
      setup.programName = value;
    } else if (option == "--keys") {
      if (!test_common::AppendFileBytes(value, &setup.keys)) {
        fprintf(stderr, "cannot read %s\n", value.c_str());
        return 2;
      }
    } else if (option == "--env") {
      const size_t eq = value.find('=');
      setup.env[value.substr(0, eq)] = eq == std::string::npos ? "" : value.substr(eq + 1);
    } else if (option == "--drive") {
      setup.drives['C'] = value;
    } else if (option == "--date") {
      int y = 0, m = 0, d = 0;
      sscanf(value.c_str(), "%d-%d-%d", &y, &m, &d);
      setup.date = {static_cast<uint16_t>(y), static_cast<uint8_t>(m), static_cast<uint8_t>(d),
                    static_cast<uint8_t>(DayOfWeek(y, m, d))};
    } else if (option == "--time") {
      int h = 0, m = 0, s = 0;
      sscanf(value.c_str(), "%d:%d:%d", &h, &m, &s);
      setup.time = {static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s), 0};
    } else if (option == "--args") {
      std::string line;
      test_common::AppendFileBytes(value, &line);
      setup.args = SplitArgs(line.substr(0, line.find('\n')));
    } else if (option == "--children") {
      std::string text;
      test_common::AppendFileBytes(value, &text);
      setup.children = ParseChildren(text);
    } else if (option == "--faults") {
      std::string text;
      test_common::AppendFileBytes(value, &text);
      if (text.find("create-refused") != std::string::npos) setup.faults.createRefused = true;
    } else if (option == "--status") {
      statusPath = value;
    } else if (option == "--program") {
      // One program is linked into each tool (sim_replay_<program>).
      if (value != REPLAY_PROGRAM) {
        fprintf(stderr, "this tool runs %s, not %s\n", REPLAY_PROGRAM, value.c_str());
        return 2;
      }
    }
  }
  setup.timeoutSeconds = 20;
  const sim::Result r = sim::Run(setup);
  fwrite(r.console.data(), 1, r.console.size(), stdout);
  if (!statusPath.empty()) {
    FILE* f = fopen(statusPath.c_str(), "w");
    if (f != nullptr) {
      if (r.failure.empty()) {
        fprintf(f, "exit %d\n", r.exitCode);
      } else {
        fprintf(f, "failure: %s\n", r.failure.c_str());
      }
      fclose(f);
    }
  }
  return 0;
}
