// Pieces of the posix home shared between its files.
#pragma once

#include "dosfs.h"

namespace posix {

// The DOS view of the host: drive C: is "/", the current directory is the
// process's own.
hostfs::DosFs& Fs();

// Makes the host folder `hostDir` (an absolute path) the current directory
// of the process and of the DOS view, after a child program changed
// directory. Nothing changes when it is the current folder already.
void ChangeToHostDirectory(const char* hostDir);

// The DOS printer (printer.cpp): bytes go to a file or a command, opened at
// the first byte; PrinterClose ends it at the program's end.
void PrinterPut(unsigned char byte);
void PrinterClose();

// A child program is about to take the terminal over (exec.cpp).
void ConsoleChildStarts();

// Restores the terminal, finishes the printer and ends the process.
[[noreturn]] void EndProgram(int code);

}  // namespace posix
