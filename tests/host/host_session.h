// Running the Linux programs as a user does: in a pseudo-terminal (a fresh
// session with the pty as its controlling terminal, 80x25), or with pipes
// for standard input and output.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <vector>

#include "visible.h"

namespace host_test {

// A folder under /tmp with an 8.3 name of upper-case letters and digits
// (/tmp/AX1A2B3C), so that its DOS path is its host path upper-cased;
// removed with its contents at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }
  std::string dosPath() const;                      // "C:\\TMP\\AX1A2B3C"
  std::string Read(const std::string& name) const;  // "" when missing
  void Write(const std::string& name, const std::string& bytes) const;
  void MakeFolder(const std::string& name) const;

 private:
  std::string path_;
};

struct Launch {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::string directory;          // where it starts
  // Added to (or replacing in) the base environment: PATH, HOME=directory,
  // TERM=xterm, LANG and LC_ALL C.UTF-8, COMSPEC=/bin/sh. "NAME" alone unsets.
  std::vector<std::string> env;
  // In a pty: started as a job-control shell starts a foreground job (its own
  // process group, the terminal's foreground group), so that stop signals
  // stop it; without this the group is orphaned and the kernel drops them.
  bool asJob = false;
  // The pty's size at the start.
  unsigned short rows = 25, columns = 80;
  // Bytes typed before the program starts: they wait in the terminal, which
  // is still in its own mode then (echoed, CR made LF), as keys typed during
  // a slow start do.
  std::string typedFirst = "";
};

// Exit status as a shell shows it: the exit code, 128 + signal for a
// program killed by a signal, -1 when it did not end in time (it is killed).
constexpr int kTimedOut = -1;

class PtySession {
 public:
  explicit PtySession(const Launch& launch);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void Send(const std::string& bytes);
  // Changes the pty's size, as a terminal window being resized does (the
  // program's group gets SIGWINCH).
  void Resize(unsigned short rows, unsigned short columns);
  // Writes bytes onto the terminal's screen side as another program sharing
  // the terminal would (a shell's "Stopped" line, say).
  void ShowOnTerminal(const std::string& bytes);
  // Reads output until `done(output)` holds; false on timeout.
  bool ReadUntil(const std::function<bool(const std::string&)>& done, int timeoutMs = 5000);
  // Reads until `bytes` occurs in the output after `from`.
  bool ReadUntilContains(const std::string& bytes, size_t from = 0, int timeoutMs = 5000);
  // Waits for the program to end and reads what it wrote until then.
  int Wait(int timeoutMs = 5000);
  // Waits until the program (a job) stops; false on timeout.
  bool WaitStopped(int timeoutMs = 5000);

  const std::string& output() const { return output_; }
  pid_t pid() const { return programPid_; }  // the program's own process
  termios Settings() const;                  // the terminal's settings now
  // The settings the terminal had before the program started.
  const termios& InitialSettings() const { return initial_; }

 private:
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;  // the process waited for: the program, or its job's shell
  pid_t programPid_ = -1;
  bool ended_ = false;
  std::string output_;
  termios initial_{};
  bool ReadSome(int waitMs);
};

struct PipeResult {
  std::string output;  // standard output
  int status = kTimedOut;
};

// Runs with `input` on a pipe as standard input (closed after it) and
// standard output on a pipe.
PipeResult RunWithPipes(const Launch& launch, const std::string& input, int timeoutMs = 5000);

// The `unshare` program for a test that mounts a small tmpfs (a full disk)
// in user and mount namespaces of its own, or "" with `why` saying what
// this machine lacks or refused, for the test's skip message.
std::string TmpfsUnshare(std::string* why);

// The settings that matter for the user equal.
bool SameSettings(const termios& a, const termios& b);

// The terminal's output without the cursor-shape sequences that the posix
// home adds for the terminal (the AX sets its cursor through the BIOS).
std::string WithoutCursorShapes(const std::string& terminalOutput);

// What the posix home sends a terminal on its way out (before the cursor
// shape): the default character set (SI, G0 ASCII) and colours.
inline const std::string kTerminalDefaults = "\x0f\x1b(B\x1b[0m";

// The output without kTerminalDefaults at its end.
std::string WithoutTerminalDefaults(const std::string& terminalOutput);

// A UTF-8 text in Shift-JIS, as the screen model's rows hold it.
std::string Sjis(const std::string& utf8);

// Bytes with control characters shown as <1B> and the like, for messages.
using test_common::Visible;

}  // namespace host_test
