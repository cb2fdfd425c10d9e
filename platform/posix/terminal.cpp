#include "terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "output.h"

namespace posix {

namespace {

bool inputIsTerminal = false;
bool outputIsTerminal = false;
termios original{};  // the input terminal's settings as found
termios raw{};

// What the terminal shows now. Written from the program and read from signal
// handlers, hence plain flags of sig_atomic_t.
volatile sig_atomic_t rawWanted = 0;       // the program runs in raw mode
volatile sig_atomic_t suspended = 0;       // a child runs: the terminal is the child's
volatile sig_atomic_t shapeSent = 0;       // the program set a cursor shape
volatile sig_atomic_t cursorHidden = 0;    // the program's cursor is hidden
volatile sig_atomic_t hiddenOnScreen = 0;  // the terminal's cursor is hidden now
volatile sig_atomic_t shapeCode = 0;       // DECSCUSR parameter of the program's shape
volatile sig_atomic_t continued = 0;       // stopped and continued: the screen wants a repaint
volatile sig_atomic_t resized = 0;         // the terminal's size changed (SIGWINCH)
volatile sig_atomic_t fullScreen = 0;      // the program took the alternate screen
volatile sig_atomic_t alternateShown = 0;  // the terminal shows the alternate screen now
volatile sig_atomic_t inHandler = 0;       // a signal handler of this file is running
// A byte on this pipe wakes the key wait after a stop and continue or a
// resize: the flag alone would be missed by a wait that began just after it
// was looked at (the handlers write, the key wait polls the read end).
int wakePipe[2] = {-1, -1};
int typedAhead = 0;  // bytes waiting that were typed before raw mode (at the start, during a child)

// Signals that end the program: the terminal is restored first, then the
// signal takes its default course.
constexpr int kFatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM,
                                 SIGUSR1, SIGUSR2, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,
                                 SIGABRT, SIGTRAP, SIGSYS,  SIGXCPU, SIGXFSZ};

// This layer's bytes for the terminal. From the program's own flow they join
// its gathered output (output.h), so that they keep their place among the
// program's bytes and cost no write of their own; from a signal handler the
// gathered output goes first and they follow at once.
void WriteLiteral(const char* text) {
  if (inHandler) {
    OutputFlushFromSignal();
    WriteAll(1, text, strlen(text));
  } else {
    OutputAppend(text, strlen(text));
  }
}

// Marks the time a signal handler of this file runs (handlers may nest).
class InHandler {
 public:
  InHandler() : was_(inHandler) { inHandler = 1; }
  ~InHandler() { inHandler = was_; }
  InHandler(const InHandler&) = delete;
  InHandler& operator=(const InHandler&) = delete;

 private:
  sig_atomic_t was_;
};

// The terminal's default character set (G0 ASCII, shifted in) and colours:
// what a child program may have changed is undone for whoever comes next
// (async-signal-safe).
void SendDefaults() {
  if (outputIsTerminal) WriteLiteral("\x0f\x1b(B\x1b[0m");
}

// The terminal's colours back for the shell while the program is stopped.
void SendDefaultColours() {
  if (outputIsTerminal) WriteLiteral("\x1b[0m");
}

// What the user typed in the terminal's own mode is waiting now (the
// terminal hands a cooked line's bytes over when raw mode comes).
void CountTypedAhead() {
  int waiting = 0;
  if (rawWanted && ioctl(0, FIONREAD, &waiting) == 0) typedAhead = waiting;
}

// Marks the screen for a repaint and wakes the key wait (async-signal-safe).
void ContinuedNow() {
  continued = 1;
  if (wakePipe[1] >= 0) (void)!write(wakePipe[1], "c", 1);
}

// The terminal was resized: the key wait looks at its size again.
void OnResize(int) {
  const int savedErrno = errno;
  resized = 1;
  if (wakePipe[1] >= 0) (void)!write(wakePipe[1], "r", 1);
  errno = savedErrno;
}

// The alternate screen of a full-screen program, in and out; the user's
// screen and scroll-back stay untouched on the other (async-signal-safe).
void ShowAlternate() {
  if (!fullScreen || alternateShown) return;
  WriteLiteral("\x1b[?1049h");
  alternateShown = 1;
}
void ShowUsersScreen() {
  if (!alternateShown) return;
  WriteLiteral("\x1b[?1049l");
  alternateShown = 0;
}

// The program's cursor on the screen (async-signal-safe).
void SendShape() {
  if (!shapeSent || !outputIsTerminal) return;
  if (cursorHidden) {
    WriteLiteral("\x1b[?25l");
    hiddenOnScreen = 1;
    return;
  }
  char sequence[] = "\x1b[1 q";
  sequence[2] = static_cast<char>('0' + shapeCode);
  if (hiddenOnScreen) WriteLiteral("\x1b[?25h");
  hiddenOnScreen = 0;
  WriteLiteral(sequence);
}

// The terminal's own cursor (async-signal-safe).
void SendOwnShape() {
  if (!shapeSent || !outputIsTerminal) return;
  if (hiddenOnScreen) WriteLiteral("\x1b[?25h");
  hiddenOnScreen = 0;
  WriteLiteral("\x1b[0 q");
}

// Raw mode or the terminal's own mode onto the input terminal. What the
// program wrote in raw mode goes out before the terminal's own mode would
// process it (LF to CR LF).
void ApplyRaw() {
  if (rawWanted) tcsetattr(0, TCSANOW, &raw);
}
void ApplyOriginal() {
  if (inHandler)
    OutputFlushFromSignal();
  else
    OutputFlush();
  if (rawWanted) tcsetattr(0, TCSANOW, &original);
}

void OnFatalSignal(int sig) {
  const int savedErrno = errno;
  InHandler handler;
  TerminalRestore();
  // The handler was installed with SA_RESETHAND and SA_NODEFER: the signal now
  // has its default action and ends the program here.
  raise(sig);
  errno = savedErrno;
}

// Back from a stop, after SIGTSTP or SIGSTOP: the program's terminal mode,
// screen and cursor again, and the program told that the screen must be
// drawn anew. Nothing while a child has the terminal.
void TakeTheScreenBack() {
  if (suspended) return;
  ApplyRaw();
  ShowAlternate();
  SendShape();
  ContinuedNow();
}

void OnStop(int) {
  const int savedErrno = errno;
  InHandler handler;
  OutputFlushFromSignal();  // what the program drew, before the shell takes over
  if (!suspended) {
    SendDefaultColours();
    ShowUsersScreen();
    SendOwnShape();
    ApplyOriginal();
  }
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until continued
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, nullptr);
  TakeTheScreenBack();
  errno = savedErrno;
}

// Continued after SIGSTOP: the shell may have put its own mode back, and
// others may have written on the screen.
void OnContinue(int) {
  const int savedErrno = errno;
  InHandler handler;
  TakeTheScreenBack();
  errno = savedErrno;
}

// Installs `handler` for `sig` unless the signal was ignored when the program
// started (nohup, background jobs): that choice of the caller stays.
void Catch(int sig, void (*handler)(int), int flags) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

}  // namespace

void TerminalStart() {
  if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
  inputIsTerminal = isatty(0) && tcgetattr(0, &original) == 0;
  outputIsTerminal = isatty(1);
  for (int sig : kFatalSignals) Catch(sig, OnFatalSignal, SA_RESETHAND | SA_NODEFER);
  Catch(SIGTSTP, OnStop, 0);
  Catch(SIGCONT, OnContinue, SA_RESTART);
  Catch(SIGWINCH, OnResize, SA_RESTART);
  if (!inputIsTerminal) return;
  raw = original;
  raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | PARMRK);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  rawWanted = 1;
  ApplyRaw();
  CountTypedAhead();
}

bool InputIsTerminal() { return inputIsTerminal; }
bool OutputIsTerminal() { return outputIsTerminal; }

uint8_t TerminalEndOfFileKey() {
  if (!inputIsTerminal) return 0x04;
  const cc_t key = original.c_cc[VEOF];
  return key == _POSIX_VDISABLE ? 0 : static_cast<uint8_t>(key);
}

void TerminalRestore() {
  if (!suspended) SendDefaults();
  ShowUsersScreen();
  fullScreen = 0;
  if (!suspended) SendOwnShape();
  shapeSent = 0;
  ApplyOriginal();
  rawWanted = 0;
}

void TerminalSuspend() {
  ShowUsersScreen();  // a child writes on the user's screen, as after the end
  SendOwnShape();
  ApplyOriginal();
  suspended = 1;
}

void TerminalResume() {
  suspended = 0;
  ApplyRaw();
  ShowAlternate();
  SendShape();
  CountTypedAhead();  // what the user typed while the child ran
}

bool TerminalBeginFullScreen() {
  if (!inputIsTerminal || !outputIsTerminal) return true;
  uint8_t rows = 0, columns = 0;
  TerminalSize(&rows, &columns);
  // 24 rows do: the writer leaves out a row that holds nothing.
  if (rows < 24 || columns < 80) return false;
  fullScreen = 1;
  ShowAlternate();
  return true;
}

int TerminalWakeFd() { return wakePipe[0]; }

bool TerminalShowsFullScreen() { return fullScreen != 0; }

void TerminalDrainWake() {
  char drained[16];
  while (wakePipe[0] >= 0 && read(wakePipe[0], drained, sizeof drained) > 0) {
  }
}

bool TerminalTakeResized() {
  if (!resized) return false;
  resized = 0;
  TerminalDrainWake();
  return true;
}

bool TerminalTakeContinued() {
  // Only the flag is looked at (no system call): this runs for every write.
  if (!continued) return false;
  continued = 0;
  TerminalDrainWake();
  return true;
}

unsigned char TerminalTypedAhead(unsigned char byte) {
  if (typedAhead == 0) return byte;
  --typedAhead;
  return byte == '\n' && (original.c_iflag & ICRNL) ? '\r' : byte;
}

void TerminalCursorShape(uint8_t start, uint8_t end) {
  if (!outputIsTerminal) return;
  // Bit 5 of the start line hides the cursor on a PC. One or two scan lines
  // make the insert cursor (an underline); more, the overwrite cursor (a block).
  cursorHidden = (start & 0x20) != 0;
  const int lines = end >= start ? end - start + 1 : 8;
  shapeCode = lines <= 2 ? 3 : 1;  // blinking underline / blinking block
  shapeSent = 1;
  SendShape();
}

void TerminalSize(uint8_t* rows, uint8_t* columns) {
  winsize size{};
  if (!outputIsTerminal || ioctl(1, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 ||
      size.ws_col == 0) {
    size.ws_row = 25;
    size.ws_col = 80;
  }
  *rows = static_cast<uint8_t>(size.ws_row > 255 ? 255 : size.ws_row);
  *columns = static_cast<uint8_t>(size.ws_col > 255 ? 255 : size.ws_col);
}

bool WriteAll(int fd, const char* bytes, unsigned long count) {
  while (count > 0) {
    const ssize_t n = write(fd, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<unsigned long>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, -1);
    } else if (!(n < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

}  // namespace posix
