// Child programs (DOS 4Bh) as host processes.
//
// The program is a host path (/bin/sh), a DOS path resolved through the DOS
// view (C:\BIN\SH), or a bare name looked up in PATH. A POSIX shell given the
// DOS interpreter's "/C text" runs the text with -c; any other tail is split
// into arguments. DOS keeps drive and directory for the whole machine, so the
// directory a child ends in becomes the program's: a shell reports its final
// directory on descriptor 9 from an EXIT trap, any other child is watched
// through /proc while it runs.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "charset.h"
#include "home.h"
#include "platform.h"
#include "terminal.h"

namespace posix {

namespace {

constexpr int kDirectoryFd = 9;  // where a shell child reports its last directory
constexpr char kReportDirectory[] = "trap 'pwd -P >&9' EXIT; ";
constexpr int kWatchIntervalMs = 50;

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The host file to run for `program`, or a negative DOS error.
int FindProgram(const char* program, std::string* hostPath) {
  const std::string name = SjisToLocale(program);
  if (name.empty()) return -plat::kErrFileNotFound;
  if (name[0] == '/' && Exists(name)) {
    *hostPath = name;
    return 0;
  }
  if (name.find_first_of("/\\:") != std::string::npos) {
    // A path: through the DOS view, as DOS would find it.
    std::string resolved;
    const int found = Fs().Resolve(program, false, &resolved);
    if (found < 0) return found;
    if (!Exists(resolved)) return -plat::kErrFileNotFound;
    *hostPath = resolved;
    return 0;
  }
  // A bare name: only the host's PATH, as a shell searches it, so that a
  // file of that name in the current folder never runs in its place.
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t end = dirs.find(':', start);
    std::string dir =
        dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty()) dir = ".";
    if (IsExecutableFile(dir + "/" + name)) {
      *hostPath = dir + "/" + name;
      return 0;
    }
    if (end == std::string::npos) return -plat::kErrFileNotFound;
    start = end + 1;
  }
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsPosixShell(const std::string& base) {
  static const char* const kShells[] = {"sh",  "bash", "dash", "zsh",
                                        "ksh", "mksh", "ash",  "busybox"};
  for (const char* shell : kShells)
    if (base == shell) return true;
  return false;
}

// The text after "/C" (any case, blanks around) of a tail, or false.
bool CommandText(const char* tail, std::string* text) {
  const char* p = tail;
  while (*p == ' ' || *p == '\t') ++p;
  if (p[0] != '/' || (p[1] != 'C' && p[1] != 'c')) return false;
  p += 2;
  while (*p == ' ' || *p == '\t') ++p;
  *text = p;
  return true;
}

// A tail split into arguments at blanks; double quotes group, \" is a quote.
std::vector<std::string> SplitTail(const std::string& tail) {
  std::vector<std::string> args;
  std::string current;
  bool inArgument = false, quoted = false;
  for (size_t i = 0; i < tail.size(); ++i) {
    const char c = tail[i];
    if (c == '\\' && i + 1 < tail.size() && tail[i + 1] == '"') {
      current.push_back('"');
      inArgument = true;
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
      inArgument = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArgument) args.push_back(current);
      current.clear();
      inArgument = false;
    } else {
      current.push_back(c);
      inArgument = true;
    }
  }
  if (inArgument) args.push_back(current);
  return args;
}

int DosErrorOf(int error) {
  switch (error) {
    case ENOENT: return -plat::kErrFileNotFound;
    case ENOTDIR: return -plat::kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return -plat::kErrAccessDenied;
    case ENOEXEC: return -plat::kErrBadFormat;
    case ENOMEM:
    case E2BIG:
    case EAGAIN: return -plat::kErrNoMemory;
    default: return -plat::kErrFunction;
  }
}

// Everything a child needs, prepared before fork so that the child only
// calls async-signal-safe functions.
struct Launch {
  std::string path;
  std::vector<std::string> args;
  bool reportsDirectory = false;
};

// The signals the program catches or ignores, set back to their defaults
// in the child, and the signal mask the program started with.
constexpr int kResetSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
                                 SIGUSR2, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGTRAP,
                                 SIGSYS,  SIGXCPU, SIGXFSZ, SIGTSTP, SIGCONT, SIGCHLD, SIGWINCH};

[[noreturn]] void RunChild(const Launch& launch, char* const* argv, int directoryWrite,
                           int errorWrite, const sigset_t& mask) {
  for (int sig : kResetSignals) signal(sig, SIG_DFL);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  if (launch.reportsDirectory) {
    if (errorWrite == kDirectoryFd)
      errorWrite = fcntl(errorWrite, F_DUPFD_CLOEXEC, kDirectoryFd + 1);
    if (directoryWrite == kDirectoryFd)
      fcntl(kDirectoryFd, F_SETFD, 0);
    else
      dup2(directoryWrite, kDirectoryFd);
  }
  // The child starts in the program's current folder, which the process
  // holds as its own (see StartFileSystem).
  execv(launch.path.c_str(), argv);
  const int error = errno;
  (void)!write(errorWrite, &error, sizeof error);
  _exit(127);
}

// The directory the running child `pid` is in, or empty.
std::string DirectoryOf(pid_t pid) {
  char link[64], target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/%d/cwd", static_cast<int>(pid));
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return std::string();
  return std::string(target, static_cast<size_t>(n));
}

// Waits for the child; with `watch`, notes its directory while it runs.
int WaitFor(pid_t pid, bool watch, std::string* lastDirectory) {
  sigset_t childSignal;
  sigemptyset(&childSignal);
  sigaddset(&childSignal, SIGCHLD);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, watch ? WNOHANG : 0);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return -1;
    if (!watch) continue;
    const std::string dir = DirectoryOf(pid);
    if (!dir.empty()) *lastDirectory = dir;
    const timespec interval{0, kWatchIntervalMs * 1000000L};
    sigtimedwait(&childSignal, nullptr, &interval);  // SIGCHLD (blocked) ends the wait early
  }
}

// What the shell wrote on the directory pipe: its last directory, or empty.
std::string ReportedDirectory(int readEnd) {
  fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) | O_NONBLOCK);
  std::string report;
  char buffer[512];
  for (;;) {
    const ssize_t n = read(readEnd, buffer, sizeof buffer);
    if (n > 0 && report.size() < PATH_MAX)
      report.append(buffer, static_cast<size_t>(n));
    else if (!(n < 0 && errno == EINTR))
      break;
  }
  const size_t end = report.find('\n');
  return end == std::string::npos ? std::string() : report.substr(0, end);
}

// PWD in the environment names the current folder, as a shell keeps it for
// the programs it starts: left as it is while it leads to this folder (it
// may go through a link), set to the folder's path when it does not, and
// removed when the folder has no path any more.
void UpdatePwd() {
  struct stat here {};
  struct stat named {};
  if (stat(".", &here) != 0) return;
  const char* pwd = getenv("PWD");
  if (pwd != nullptr && pwd[0] == '/' && stat(pwd, &named) == 0 && named.st_dev == here.st_dev &&
      named.st_ino == here.st_ino)
    return;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) != nullptr)
    setenv("PWD", cwd, 1);
  else
    unsetenv("PWD");
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return (128 + WTERMSIG(status)) & 0xFF;
  return 0xFF;
}

int Run(const Launch& launch, bool* broken) {
  std::vector<char*> argv;
  for (const std::string& arg : launch.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  UpdatePwd();

  int errorPipe[2], directoryPipe[2] = {-1, -1};
  if (pipe2(errorPipe, O_CLOEXEC) != 0) return -plat::kErrNoMemory;
  if (launch.reportsDirectory && pipe2(directoryPipe, O_CLOEXEC) != 0) {
    close(errorPipe[0]);
    close(errorPipe[1]);
    return -plat::kErrNoMemory;
  }

  // Like system(): the keyboard's interrupts are the child's business.
  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  sigset_t childSignal, oldMask;
  sigemptyset(&childSignal);
  sigaddset(&childSignal, SIGCHLD);
  sigprocmask(SIG_BLOCK, &childSignal, &oldMask);
  ConsoleChildStarts();
  TerminalSuspend();

  const pid_t pid = fork();
  if (pid == 0) RunChild(launch, argv.data(), directoryPipe[1], errorPipe[1], oldMask);

  close(errorPipe[1]);
  if (directoryPipe[1] >= 0) close(directoryPipe[1]);
  int result;
  int childError = 0;
  if (pid < 0) {
    result = DosErrorOf(errno);
  } else if (read(errorPipe[0], &childError, sizeof childError) == sizeof childError) {
    WaitFor(pid, false, nullptr);
    result = DosErrorOf(childError);
  } else {
    std::string watched;
    const int status = WaitFor(pid, !launch.reportsDirectory, &watched);
    result = ExitCodeOf(status);
    // Ctrl-C at the terminal sends SIGINT to the child's whole process
    // group; a shell that was running a program when it came dies of it
    // too, as does a program that cleans up and then re-raises it.
    *broken = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
    const std::string finalDirectory =
        launch.reportsDirectory ? ReportedDirectory(directoryPipe[0]) : watched;
    // The child's last directory, as an absolute host path; the current
    // folder itself when the child stayed there.
    if (!finalDirectory.empty() && finalDirectory[0] == '/')
      ChangeToHostDirectory(finalDirectory.c_str());
  }
  close(errorPipe[0]);
  if (directoryPipe[0] >= 0) close(directoryPipe[0]);

  TerminalResume();
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return result;
}

}  // namespace

}  // namespace posix

int plat::Exec(const char* program, const char* tail, bool* broken) {
  using namespace posix;
  bool ignored = false;
  if (broken == nullptr) broken = &ignored;
  *broken = false;
  if (strlen(tail) > plat::kMaxCommandTail) return -plat::kErrBadFormat;
  Launch launch;
  const int found = FindProgram(program, &launch.path);
  if (found < 0) return found;
  const std::string base = BaseName(launch.path);
  // busybox picks its applet by argument 0.
  launch.args.push_back(base == "busybox" ? "sh" : launch.path);
  std::string text;
  if (IsPosixShell(base) && CommandText(tail, &text)) {
    launch.args.push_back("-c");
    launch.args.push_back(kReportDirectory + SjisToLocale(text));
    launch.reportsDirectory = true;
  } else {
    for (const std::string& arg : SplitTail(SjisToLocale(tail))) launch.args.push_back(arg);
  }
  return Run(launch, broken);
}
