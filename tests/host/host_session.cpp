/*
 * Runs a program under test in a child process and gathers what it prints, either on a
 * pseudo-terminal (PtySession) or over two pipes (RunWithPipes). Both ways fork and end in Exec,
 * which sets up environment, signals and folder before the program starts. A session's output
 * moves into output_ only while one of its reading or waiting calls runs, so tests drive it by
 * alternating Send with those calls. Deadlines come from one monotonic clock, and an end becomes a
 * single number through StatusOf, or kTimedOut.
 */
#include "host_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "sjis_utf8.h"

namespace host_test {

namespace {

long NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// An entry of launch.env replaces the default of the same name, and one without "=" only removes
// it: "TERM=vt100" changes TERM, "TERM" alone leaves the program without it.
std::vector<std::string> Environment(const Launch& launch) {
  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin",
                                  "HOME=" + launch.directory,
                                  "TERM=xterm",
                                  "LANG=C.UTF-8",
                                  "LC_ALL=C.UTF-8",
                                  "COMSPEC=/bin/sh"};
  for (const std::string& entry : launch.env) {
    const std::string name = entry.substr(0, entry.find('='));
    // The "=" is part of the comparison, so "LC" does not hit "LC_ALL=". After an erase at index
    // 0, i wraps round and the loop's ++i brings it back to 0.
    for (size_t i = 0; i < env.size(); ++i)
      if (env[i].compare(0, name.size() + 1, name + "=") == 0) env.erase(env.begin() + i--);
    if (entry.find('=') != std::string::npos) env.push_back(entry);
  }
  return env;
}

// In the child: start the program, or report why not on stderr and end.
[[noreturn]] void Exec(const Launch& launch) {
  // argv and envp hold bare pointers into launch and env, so neither may change between here and
  // execve.
  std::vector<std::string> env = Environment(launch);
  std::vector<char*> argv, envp;
  for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  // Ignored signals and the signal mask survive execve. Without this reset the program would
  // inherit the SIGTTOU ignored in RunAsJob or the SIGPIPE ignored in RunWithPipes.
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // execve returns only when it fails. _exit then keeps this forked copy from running the test
  // process's exit handlers or flushing its buffered output a second time.
  if (chdir(launch.directory.c_str()) == 0) execve(argv[0], argv.data(), envp.data());
  fprintf(stderr, "cannot start %s: %s\n", argv[0], strerror(errno));
  _exit(126);
}

// In the session leader: the program as a foreground job, as a job-control
// shell runs it. The leader reports the job's process id, waits for its end
// and ends the same way.
[[noreturn]] void RunAsJob(const Launch& launch, int pidWrite) {
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    // The job's new group is still in the background here, and tcsetpgrp from the background would
    // stop it with SIGTTOU. Exec restores the default.
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(0, getpid());
    Exec(launch);
  }
  (void)!write(pidWrite, &job, sizeof job);
  close(pidWrite);
  int status = 0;
  while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  // Dying of the same signal lets whoever waits for the leader see the job's own end; exit status
  // 127 remains if the signal does not end the leader.
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    kill(getpid(), WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// write(2) of all the bytes, through interrupted and short writes; stops at
// an error.
void WriteFully(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0)
      done += static_cast<size_t>(n);
    else if (!(n < 0 && errno == EINTR))
      return;
  }
}

// Exit status 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137, the same number as a plain
// exit with 137.
int StatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kTimedOut;
}

// waitpid with a deadline; the child is killed when it passes.
int WaitWithDeadline(pid_t pid, int timeoutMs) {
  const long deadline = NowMs() + timeoutMs;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return StatusOf(status);
    if (done < 0) return kTimedOut;
    if (NowMs() > deadline) {
      kill(pid, SIGKILL);
      // This wait collects the killed child, so that no zombie stays behind.
      waitpid(pid, &status, 0);
      return kTimedOut;
    }
    usleep(2000);
  }
}

}  // namespace

TempFolder::TempFolder() {
  srand(static_cast<unsigned>(getpid() ^ NowMs()));
  // mkdir fails on a name that exists, so success means that the folder is new and belongs to this
  // object; a clash just draws another number.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    snprintf(name, sizeof name, "/tmp/AX%06X", static_cast<unsigned>(rand()) & 0xFFFFFF);
    if (mkdir(name, 0700) == 0) {
      path_ = name;
      return;
    }
  }
  abort();
}

TempFolder::~TempFolder() {
  if (!path_.empty()) (void)!system(("rm -rf '" + path_ + "'").c_str());
}

// Drops the five characters "/tmp/": "/tmp/AX01F3C2" becomes "C:\TMP\AX01F3C2". The name made in
// the constructor has eight characters, as many as a DOS name allows.
std::string TempFolder::dosPath() const { return "C:\\TMP\\" + path_.substr(5); }

// A missing file reads as an empty string, just like an empty one.
std::string TempFolder::Read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void TempFolder::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
}

void TempFolder::MakeFolder(const std::string& name) const {
  mkdir((path_ + "/" + name).c_str(), 0700);
}

PtySession::PtySession(const Launch& launch) {
  winsize size{};
  size.ws_row = launch.rows;
  size.ws_col = launch.columns;
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) abort();
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Taken before the fork, so these are the settings before the program could change them.
  tcgetattr(slave_, &initial_);
  // These bytes wait in the terminal's input queue before the program exists, like keys typed
  // ahead.
  Send(launch.typedFirst);
  int pidPipe[2];
  if (pipe(pidPipe) != 0) abort();
  pid_ = fork();
  if (pid_ == 0) {
    // Only a session leader without a controlling terminal can take one with TIOCSCTTY, so setsid
    // comes first.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    close(pidPipe[0]);
    if (!launch.asJob) Exec(launch);
    RunAsJob(launch, pidPipe[1]);
  }
  // With this copy open, the read below would never see end of file if the leader died before
  // reporting a job.
  close(pidPipe[1]);
  // pid_ is the child to wait for; programPid_ is the program itself, which differs when a leader
  // stands between them.
  programPid_ = pid_;
  if (launch.asJob && read(pidPipe[0], &programPid_, sizeof programPid_) != sizeof programPid_)
    abort();
  close(pidPipe[0]);
  // The slave stays open here too, so its settings can be read after the
  // program has ended.
}

PtySession::~PtySession() {
  // After Wait the child is already collected and its process id may belong to another process, so
  // ended_ prevents the kill.
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(master_);
  close(slave_);
}

void PtySession::Send(const std::string& bytes) { WriteFully(master_, bytes); }

// The kernel tells the terminal's foreground process group of a changed size with SIGWINCH.
void PtySession::Resize(unsigned short rows, unsigned short columns) {
  winsize size{};
  size.ws_row = rows;
  size.ws_col = columns;
  ioctl(master_, TIOCSWINSZ, &size);
}

// Written on the slave side, the bytes arrive in output_ as if the program had printed them,
// whereas Send's bytes are its input.
void PtySession::ShowOnTerminal(const std::string& bytes) { WriteFully(slave_, bytes); }

bool PtySession::ReadSome(int waitMs) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return false;
  char buffer[4096];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output_.append(buffer, static_cast<size_t>(n));
  return true;
}

// The condition sees all output since the start and is tested before the clock, so output already
// gathered succeeds even with a timeout of 0.
bool PtySession::ReadUntil(const std::function<bool(const std::string&)>& done, int timeoutMs) {
  const long deadline = NowMs() + timeoutMs;
  while (!done(output_)) {
    const long left = deadline - NowMs();
    if (left <= 0) return false;
    ReadSome(static_cast<int>(left < 50 ? left : 50));
  }
  return true;
}

// from is an offset into the whole output; passing an earlier length of it leaves older matches
// out.
bool PtySession::ReadUntilContains(const std::string& bytes, size_t from, int timeoutMs) {
  return ReadUntil(
      [&](const std::string& out) {
        return out.size() >= from && out.find(bytes, from) != std::string::npos;
      },
      timeoutMs);
}

int PtySession::Wait(int timeoutMs) {
  const long deadline = NowMs() + timeoutMs;
  int result = kTimedOut;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      result = StatusOf(status);
      break;
    }
    if (done < 0 || NowMs() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      break;
    }
    // Reading goes on during the wait, since a program blocked on a full terminal buffer would
    // never end.
    ReadSome(5);
  }
  ended_ = true;
  // The slave is still open here, so the master reports no end of output; 20 ms of silence counts
  // as the end.
  while (ReadSome(20)) {
  }
  return result;
}

// Watches programPid_, as with a job it is the program that stops while the leader keeps waiting.
bool PtySession::WaitStopped(int timeoutMs) {
  const long deadline = NowMs() + timeoutMs;
  const std::string statPath = "/proc/" + std::to_string(programPid_) + "/stat";
  while (NowMs() < deadline) {
    std::ifstream stat(statPath);
    std::string pid, name, state;
    stat >> pid >> name >> state;  // the name is "(posix_probe)", without blanks
    if (state == "T") return true;
    ReadSome(5);
  }
  return false;
}

termios PtySession::Settings() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

std::string TmpfsUnshare(std::string* why) {
  std::string unshare;
  for (const char* p : {"/usr/bin/unshare", "/bin/unshare"}) {
    if (access(p, X_OK) == 0) {
      unshare = p;
      break;
    }
  }
  if (unshare.empty()) {
    *why = "unshare: missing";
    return "";
  }
  // Only a real mount shows whether the system permits it. It lives in the child's own mount
  // namespace and goes with it, so the folder can be removed normally.
  TempFolder dir;
  const PipeResult probe =
      RunWithPipes(Launch{{unshare, "-rm", "/bin/sh", "-c",
                           "mount -t tmpfs -o size=16k tmpfs \"$1\"", "sh", dir.path()},
                          dir.path(),
                          {}},
                   "");
  if (probe.status != 0) {
    *why = "unshare: " + unshare + ", status " + std::to_string(probe.status);
    return "";
  }
  return unshare;
}

PipeResult RunWithPipes(const Launch& launch, const std::string& input, int timeoutMs) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) abort();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // If the child kept its copy of the input's write end, the program would never read end of
    // file.
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    Exec(launch);
  }
  close(in[0]);
  close(out[1]);
  // Input and output both through poll, so that neither pipe can fill up and
  // stall the other.
  PipeResult result;
  size_t written = 0;
  int inFd = in[1];
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  }
  // A program that ends without reading its input then makes write fail, which closes the pipe
  // below, instead of killing the test process. The setting stays after the return.
  signal(SIGPIPE, SIG_IGN);
  const long deadline = NowMs() + timeoutMs;
  for (;;) {
    pollfd p[2] = {{out[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    const long left = deadline - NowMs();
    if (left <= 0) break;
    poll(p, inFd >= 0 ? 2 : 1, static_cast<int>(left));
    if (inFd >= 0 && (p[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(inFd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 || written == input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
    if (p[0].revents & (POLLIN | POLLHUP)) {
      char buffer[4096];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      result.output.append(buffer, static_cast<size_t>(n));
    }
  }
  if (inFd >= 0) close(inFd);
  close(out[0]);
  // Reading and waiting share one timeout. After a timeout the program is killed and the output so
  // far is still returned.
  const long left = deadline - NowMs();
  result.status = WaitWithDeadline(pid, left > 0 ? static_cast<int>(left) : 0);
  return result;
}

// Compared field by field, because padding bytes in the structure may differ between equal
// settings.
bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string Sjis(const std::string& utf8) { return sjis::FromUtf8(utf8); }


// Removes one copy, and only at the very end; the same bytes elsewhere stay.
std::string WithoutTerminalDefaults(const std::string& terminalOutput) {
  const size_t n = kTerminalDefaults.size();
  if (terminalOutput.size() >= n &&
      terminalOutput.compare(terminalOutput.size() - n, n, kTerminalDefaults) == 0)
    return terminalOutput.substr(0, terminalOutput.size() - n);
  return terminalOutput;
}

// Drops cursor shape sequences such as ESC "[4 q" and the cursor switches ESC "[?25h" and "[?25l",
// and copies everything else.
std::string WithoutCursorShapes(const std::string& terminalOutput) {
  std::string bytes;
  for (size_t i = 0; i < terminalOutput.size(); ++i) {
    if (terminalOutput.compare(i, 2, "\x1b[") == 0) {
      // The search may run past another sequence's end: in ESC "[2Jhello" it stops at the "h" with
      // body "2J", which matches nothing, so the ESC is copied. Without any end the body is empty,
      // which keeps the tests below from indexing with npos.
      const size_t end = terminalOutput.find_first_of("qhl", i + 2);
      const std::string body =
          end == std::string::npos ? "" : terminalOutput.substr(i + 2, end - i - 2);
      if ((body.size() == 2 && body[1] == ' ' && terminalOutput[end] == 'q') ||
          (body == "?25" && terminalOutput[end] != 'q')) {
        i = end;
        continue;
      }
    }
    bytes.push_back(terminalOutput[i]);
  }
  return bytes;
}

}  // namespace host_test
