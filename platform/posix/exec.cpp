// Child programs (DOS 4Bh) as host processes.
//
// The program is a host path (/bin/sh), a DOS path resolved through the DOS
// view (C:\BIN\SH), or a bare name looked up in PATH. A POSIX shell given the
// DOS interpreter's "/C text" runs the text with -c; any other tail is split
// into arguments. DOS keeps drive and directory for the whole machine, so the
// directory a child ends in becomes the program's: the child shares the
// program's current directory with it (clone with CLONE_FS), and what its
// own cd does is the program's directory when it ends, however it ends. The
// child holds nothing of the program's: no extra descriptor, no trap, no
// command it did not ask for.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "about.h"
#include "charset.h"
#include "home.h"
#include "platform.h"
#include "sjis_utf8.h"
#include "terminal.h"

namespace posix {

namespace {

// After the text a shell runs, a line of its own: the shell's exit with the
// status of the text's last command. A shell starts the text's last command
// as a process of its own then, instead of becoming that command itself
// (bash does, for a command alone or at the end of a list), so that a
// program it starts is never the one process that shares the directory with
// this program: the kernel would not let a set-user-ID program (sudo) or
// one with file capabilities (ping) gain them there.
constexpr char kAfterText[] = "\nexit";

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

// Everything a child needs, prepared before the child is made, so that the
// child only calls async-signal-safe functions.
struct Launch {
  std::string path;
  std::vector<std::string> args;
};

// The signals the program catches or ignores, set back to their defaults
// in the child, and the signal mask the program started with.
constexpr int kResetSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
                                 SIGUSR2, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGTRAP,
                                 SIGSYS,  SIGXCPU, SIGXFSZ, SIGTSTP, SIGCONT, SIGCHLD, SIGWINCH};

[[noreturn]] void RunChild(const Launch& launch, char* const* argv, int errorWrite,
                           const sigset_t& mask) {
  for (int sig : kResetSignals) signal(sig, SIG_DFL);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  // The child starts in the program's current folder, which the process
  // holds as its own (see StartFileSystem), and shares it from now on.
  execv(launch.path.c_str(), argv);
  const int error = errno;
  (void)!write(errorWrite, &error, sizeof error);
  _exit(127);
}

// A new process like fork's, but sharing the current directory (and the
// umask) with this one: a cd in the child is this program's cd. Everything
// else is the child's own copy, as after fork.
pid_t ForkSharingDirectory() {
  return static_cast<pid_t>(syscall(SYS_clone, CLONE_FS | SIGCHLD, nullptr, nullptr, nullptr, 0));
}

int WaitFor(pid_t pid) {
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, 0);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return -1;
  }
}

// The current folder as a file: its device and number.
struct FolderId {
  dev_t device = 0;
  ino_t file = 0;
  bool removed = false;
  bool operator==(const FolderId& o) const { return device == o.device && file == o.file; }
};

FolderId CurrentFolder() {
  FolderId id;
  struct stat here {};
  if (stat(".", &here) != 0) return id;
  id.device = here.st_dev;
  id.file = here.st_ino;
  id.removed = here.st_nlink == 0;
  return id;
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

// After a child moved the program to another folder: OLDPWD names the one
// it left, as a shell's cd sets it, so that the next "cd -" goes back.
void FolderChanged(const std::string& oldPwd) {
  if (oldPwd.empty())
    unsetenv("OLDPWD");
  else
    setenv("OLDPWD", oldPwd.c_str(), 1);
  UpdatePwd();
}

// Says once, when a child ended in it, that the current folder is gone:
// commands still run there, as in a shell, and fail. Said again only for
// another folder that is removed.
void SayWhenRemoved(const FolderId& now) {
  static FolderId told;
  if (!now.removed || (told.removed && told == now)) return;
  told = now;
  const std::string text =
      sjis::FromUtf8("いまのフォルダは削除されています（ここで動くコマンドは失敗します）\r\n") +
      kAbout.name + ": the current folder has been removed; commands run in it fail\r\n";
  plat::ConsoleWrite(text.data(), static_cast<uint16_t>(text.size()));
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
  const FolderId before = CurrentFolder();
  const char* pwd = getenv("PWD");
  const std::string oldPwd = pwd != nullptr ? pwd : "";

  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) return -plat::kErrNoMemory;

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

  const pid_t pid = ForkSharingDirectory();
  if (pid == 0) RunChild(launch, argv.data(), errorPipe[1], oldMask);

  close(errorPipe[1]);
  int result;
  int childError = 0;
  if (pid < 0) {
    result = DosErrorOf(errno);
  } else if (read(errorPipe[0], &childError, sizeof childError) == sizeof childError) {
    WaitFor(pid);
    result = DosErrorOf(childError);
  } else {
    const int status = WaitFor(pid);
    result = ExitCodeOf(status);
    // Ctrl-C at the terminal sends SIGINT to the child's whole process
    // group; a shell that was running a program when it came dies of it
    // too, as does a program that cleans up and then re-raises it.
    *broken = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
  }
  close(errorPipe[0]);

  // The process is in the folder the child left it in: the DOS view
  // follows (the current folder itself when the child stayed there).
  ChangeToHostDirectory(".");
  const FolderId after = CurrentFolder();
  if (!(after == before)) FolderChanged(oldPwd);
  TerminalResume();
  SayWhenRemoved(after);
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
    launch.args.push_back(SjisToLocale(text) + kAfterText);
  } else {
    for (const std::string& arg : SplitTail(SjisToLocale(tail))) launch.args.push_back(arg);
  }
  return Run(launch, broken);
}

bool plat::ExecTakesText(const char* text) { return posix::HasLocaleForm(text); }
