// The terminal this home runs on: raw mode for the program, the terminal's
// own settings for children and after the end, cursor shapes, and the
// signals that must not leave the terminal raw.
#pragma once

#include <stdint.h>

namespace posix {

// Notes whether standard input and output are terminals, puts the input
// terminal into raw mode (no echo, no line editing, no signals from keys so
// Ctrl-C arrives as 03h, no flow control, no output processing) and installs
// the handlers that restore it on fatal signals before the signal takes its
// course. Stopping (SIGTSTP from outside) and continuing are followed too:
// while stopped, the terminal has its own mode, cursor and colours.
// Keys typed before are counted as typed ahead (TerminalTypedAhead).
void TerminalStart();

bool InputIsTerminal();
bool OutputIsTerminal();

// The input terminal's end-of-file character as it was found (VEOF: Ctrl-D
// unless set otherwise), 0 when it has none; 04h for input that is no
// terminal.
uint8_t TerminalEndOfFileKey();

// Everything back as it was found: terminal settings, the cursor shape, the
// default character set and colours; what the program wrote goes out first.
// Safe to call more than once and from a signal handler.
void TerminalRestore();

// Around a child program: the terminal's own mode and cursor while it runs,
// raw mode and the program's cursor afterwards.
void TerminalSuspend();
void TerminalResume();

// Keys typed before raw mode (while the program started, while a child ran)
// went through the terminal's own line discipline, which (ICRNL) turned the
// Enter key's CR into LF. Called with each byte read from the terminal:
// gives such a byte its CR back.
unsigned char TerminalTypedAhead(unsigned char byte);

// True once after the program was stopped and continued while it had the
// terminal (not while a child ran): its screen wants repainting. Set from the
// signal handlers, taken by the program's own flow.
bool TerminalTakeContinued();

// True once after the terminal was resized (SIGWINCH). Set from the signal
// handler, taken by the program's own flow.
bool TerminalTakeResized();

// Readable after a stop and continue or a resize until those are taken: a
// key wait polls it beside standard input. -1 when there is none.
int TerminalWakeFd();
// Empties it, for a key wait that found it readable.
void TerminalDrainWake();

// The cursor shape by BIOS start and end scan lines (DECSCUSR, only when
// standard output is a terminal).
void TerminalCursorShape(uint8_t start, uint8_t end);

// A full-screen program's screen: when keys come from the terminal and the
// output goes to it, the terminal's alternate screen from now on (the user's
// screen and scroll-back come back at every way out). False, with nothing
// changed, when that terminal is smaller than 80x24. Keys from a pipe or a
// file: true, nothing changes.
bool TerminalBeginFullScreen();

// True while the program has the alternate screen (TerminalBeginFullScreen).
bool TerminalShowsFullScreen();

// The terminal's size (TIOCGWINSZ on standard output), at most 255 each;
// 25 rows and 80 columns when standard output is not a terminal.
void TerminalSize(uint8_t* rows, uint8_t* columns);

// write(2) of all `count` bytes to `fd`, through interrupted and short writes.
// False when the descriptor fails.
bool WriteAll(int fd, const char* bytes, unsigned long count);

}  // namespace posix
