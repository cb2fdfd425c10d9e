// The DOS printer on a Linux machine.
//
// AX_PRINTER names where printed bytes go:
//   unset or empty  the file PRN.TXT in the current directory (appended;
//                   made with mode 0644 when missing; a link of that name
//                   is refused, as a printer that is off: it could lead
//                   the prints anywhere)
//   "|command"      a command run by /bin/sh that gets the bytes on its
//                   standard input (for example "|lpr")
//   anything else   a host file, appended to
// The printer is opened at the first printed byte and stays open until the
// program ends; bytes are passed on as they are (Shift-JIS, the printer's
// charset). A printer that cannot be opened, or a command that has gone,
// takes the bytes and drops them, as an offline printer would.
//
// Printing never waits for the printer. A regular file takes the bytes at
// once. A command, or a file that is not a regular one (a named pipe, a
// device), may take them slowly or not at all: a spooler process stands in
// between. It takes every byte the program prints as it comes, keeps what
// the printer has not taken yet in memory, and hands it on as the printer
// reads. At the end the program closes its side and waits for the spooler,
// which hands on the rest and waits for the command to end, as a shell
// waits for the last command of a pipeline: so what was printed has reached
// the printer when the program ends.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "home.h"
#include "terminal.h"

namespace posix {

namespace {

constexpr char kDefaultPrinterFile[] = "PRN.TXT";
// What the spooler keeps for a printer that does not read: far more than the
// longest range tovani prints (32767 blocks of 1.6 KB); bytes past it are
// dropped.
constexpr size_t kSpoolLimit = 256u << 20;

bool opened = false;
int printerFd = -1;
pid_t spoolerPid = -1;

// The signals the posix home catches, back to their defaults in the
// processes the printer starts.
constexpr int kDefaultSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,  SIGTERM, SIGPIPE,
                                   SIGTSTP, SIGCONT, SIGSEGV,  SIGBUS,  SIGFPE,
                                   SIGILL,  SIGABRT, SIGWINCH, SIGCHLD, SIGALRM};

void DefaultSignals() {
  for (int sig : kDefaultSignals) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Starts `command` with a pipe on its standard input; the write end (not
// inherited by anything started later), or -1. *pid is the command's.
int StartCommand(const char* command, pid_t* pid) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  *pid = fork();
  if (*pid == 0) {
    DefaultSignals();
    dup2(fds[0], 0);
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[0]);
  if (*pid < 0) {
    close(fds[1]);
    return -1;
  }
  return fds[1];
}

// The spooler's loop: everything from `in` (the program) goes to `out` (the
// printer) as fast as `out` takes it; `in` is always read, so the program
// never waits. At the end of `in` the rest is handed on; a printer that has
// gone (a command that ended) drops it.
[[noreturn]] void Spool(int in, int out, pid_t command) {
  signal(SIGPIPE, SIG_IGN);
  fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
  std::string pending;
  size_t sent = 0;
  bool reading = true;
  while (reading || (out >= 0 && sent < pending.size())) {
    pollfd p[2];
    int n = 0, inAt = -1, outAt = -1;
    if (reading) {
      inAt = n;
      p[n++] = pollfd{in, POLLIN, 0};
    }
    if (out >= 0 && sent < pending.size()) {
      outAt = n;
      p[n++] = pollfd{out, POLLOUT, 0};
    }
    if (poll(p, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (inAt >= 0 && p[inAt].revents != 0) {
      char buffer[65536];
      const ssize_t got = read(in, buffer, sizeof buffer);
      if (got > 0) {
        if (out >= 0 && pending.size() - sent + static_cast<size_t>(got) <= kSpoolLimit)
          pending.append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        reading = false;
      }
    }
    if (outAt >= 0 && p[outAt].revents != 0) {
      const ssize_t put = write(out, pending.data() + sent, pending.size() - sent);
      if (put > 0) {
        sent += static_cast<size_t>(put);
      } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
        close(out);  // the printer has gone: the rest is dropped
        out = -1;
      }
      if (sent == pending.size() || sent > (1u << 20)) {
        pending.erase(0, sent);
        sent = 0;
      }
    }
  }
  if (out >= 0) close(out);
  if (command > 0) {
    while (waitpid(command, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  _exit(0);
}

// A spooler between the program and `out` (the write end of a command's
// pipe, or a file that is not a regular one); or, with `command` set, one
// that starts the command itself (so that it can wait for it). The write end
// of the program's pipe to the spooler, or -1.
int StartSpooler(int out, const char* command) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    if (out >= 0) close(out);
    return -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    DefaultSignals();
    close(fds[1]);
    pid_t commandPid = -1;
    if (command != nullptr) out = StartCommand(command, &commandPid);
    // Nothing of the program's but the two pipes stays open here.
    const int keepIn = 3, keepOut = 4;
    const int in = fcntl(fds[0], F_DUPFD_CLOEXEC, 10);
    const int o = out >= 0 ? fcntl(out, F_DUPFD_CLOEXEC, 10) : -1;
    dup2(in, keepIn);
    if (o >= 0) dup2(o, keepOut);
    close_range(o >= 0 ? keepOut + 1 : keepIn + 1, ~0u, 0);
    Spool(keepIn, o >= 0 ? keepOut : -1, commandPid);
  }
  close(fds[0]);
  if (out >= 0) close(out);
  if (pid < 0) {
    close(fds[1]);
    return -1;
  }
  spoolerPid = pid;
  return fds[1];
}

// A host file, appended to: a regular one directly, anything else (a named
// pipe, a device) through the spooler. Opening never waits either (a named
// pipe without a reader is refused at once). What AX_PRINTER names is the
// user's choice, a link included; the default file is never a link.
int OpenFile(const std::string& hostPath, bool chosen) {
  const int fd =
      open(hostPath.c_str(),
           O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | (chosen ? 0 : O_NOFOLLOW),
           chosen ? 0666 : 0644);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  return StartSpooler(fd, nullptr);
}

void Open() {
  opened = true;
  const char* target = getenv("AX_PRINTER");
  if (target && target[0] == '|') {
    printerFd = StartSpooler(-1, target + 1);
  } else if (target && target[0]) {
    printerFd = OpenFile(target, true);
  } else {
    // Through the DOS view, so that an existing prn.txt is found whatever its case.
    std::string hostPath;
    if (Fs().Resolve(kDefaultPrinterFile, true, &hostPath) == 0)
      printerFd = OpenFile(hostPath, false);
  }
}

}  // namespace

void PrinterPut(unsigned char byte) {
  if (!opened) Open();
  if (printerFd < 0) return;
  // A spooler that has gone must not end the program with SIGPIPE: the
  // signal is held while writing and taken back if it came.
  sigset_t pipeSignal, oldMask;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipeSignal, &oldMask);
  const char c = static_cast<char>(byte);
  if (!WriteAll(printerFd, &c, 1)) {
    if (errno == EPIPE) {
      const timespec now{0, 0};
      sigtimedwait(&pipeSignal, nullptr, &now);
    }
    close(printerFd);
    printerFd = -1;
  }
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
}

void PrinterClose() {
  if (printerFd >= 0) close(printerFd);
  printerFd = -1;
  if (spoolerPid > 0) {
    while (waitpid(spoolerPid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  spoolerPid = -1;
}

}  // namespace posix
