// The DOS printer (05h) on a Linux machine.
//
// AX_PRINTER names where printed bytes go:
//   unset or empty  the file PRN.TXT in the current directory (appended)
//   "|command"      a command run by /bin/sh that gets the bytes on its
//                   standard input (for example "|lpr")
//   anything else   a host file, appended to
// The printer is opened at the first printed byte and stays open until the
// program ends; bytes are passed on as they are (Shift-JIS, the printer's
// charset). A printer that cannot be opened, or a command that has gone,
// takes the bytes and drops them, as an offline printer would.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "home.h"
#include "terminal.h"

namespace posix {

namespace {

constexpr char kDefaultPrinterFile[] = "PRN.TXT";

bool opened = false;
int printerFd = -1;
pid_t printerPid = -1;

int OpenAppend(const std::string& hostPath) {
  return open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

// Starts `command` with a pipe on its standard input; the write end or -1.
int StartCommand(const char* command) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGTSTP, SIGCONT})
      signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(fds[0], 0);
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[0]);
  if (pid < 0) {
    close(fds[1]);
    return -1;
  }
  printerPid = pid;
  return fds[1];
}

void Open() {
  opened = true;
  const char* target = getenv("AX_PRINTER");
  if (target && target[0] == '|') {
    printerFd = StartCommand(target + 1);
  } else if (target && target[0]) {
    printerFd = OpenAppend(target);
  } else {
    // Through the DOS view, so that an existing prn.txt is found whatever its case.
    std::string hostPath;
    if (Fs().Resolve(kDefaultPrinterFile, true, &hostPath) == 0) printerFd = OpenAppend(hostPath);
  }
}

}  // namespace

void PrinterPut(unsigned char byte) {
  if (!opened) Open();
  if (printerFd < 0) return;
  // A command that has ended must not end the program with SIGPIPE: the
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
  if (printerPid > 0) {
    while (waitpid(printerPid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  printerPid = -1;
}

}  // namespace posix
