// A small program on the posix home for its tests: each mode uses one group
// of services and shows the results on the console, so that a test sees them
// as a user would.
//
//   keys            "ready", then each key byte in hex until CR; ends 0
//   poll            like keys, through KeyWaiting: "idle" once when no key waits
//   allkeys         "ready", then each key byte in hex until the input ends
//   write HEX...    each argument (hex bytes) in one ConsoleWrite; "d:HEX" through
//                   ConsoleDirect, byte by byte
//   exec PROG TAIL  runs a child; "rc=N dir=D" with the directory afterwards,
//                   then as keys
//   dir             the current drive and directory
//   env NAME CAP    GetEnv's result and the value in hex
//   args ARG...     each argument in hex, as the program receives it
//   print TEXT      TEXT to the printer, then ends
//   cursor          overwrite shape, "ready", key, insert shape, "insert", key, end
//   crash           cursor shape, "ready", key, then a segmentation fault
//   clock           the date and time as "YYYY-MM-DD W HH:MM"
//   full            BeginFullScreen: "small" and exit 1 when refused; else
//                   "inside", a key: "c" ends by a segmentation fault, "m"
//                   leaves a message and ends 3, any other key ends 0
//   then WHAT       "drawn" (no line end, no key wait), then at once: "exec"
//                   runs "echo child" by /bin/sh; "stop" stops itself
//                   (SIGTSTP), then "continued" and a key; "crash" a
//                   segmentation fault; "exit" ends 5
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "about.h"
#include "format.h"
#include "platform.h"

const posix::About posix::kAbout = {"posix_probe", "Usage: posix_probe MODE ...\n"};

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Hex text to bytes, in place; the number of bytes.
int FromHex(const char* hex, char* out) {
  int n = 0;
  for (; hex[0] && hex[1]; hex += 2)
    out[n++] = static_cast<char>(HexValue(hex[0]) * 16 + HexValue(hex[1]));
  return n;
}

void PrintHex(const char* bytes, int count) {
  for (int i = 0; i < count; ++i) plat::Print("%02X ", static_cast<uint8_t>(bytes[i]));
}

[[noreturn]] void ShowKeys(bool poll, bool untilCr = true) {
  plat::Print("ready\n");
  bool idleShown = false;
  for (;;) {
    if (poll && !plat::KeyWaiting()) {
      if (!idleShown) plat::Print("idle\n");
      idleShown = true;
      usleep(5000);
      continue;
    }
    const uint8_t key = plat::ReadKey();
    if (key == '\r' && untilCr) plat::Exit(0);
    plat::Print("%02X ", key);
    if (key == 0) plat::Print("%02X ", plat::ReadKey());  // the scan code, whatever it is
  }
}

void Write(int count, char** args) {
  for (int i = 0; i < count; ++i) {
    char bytes[256];
    if (strncmp(args[i], "d:", 2) == 0) {
      const int n = FromHex(args[i] + 2, bytes);
      for (int j = 0; j < n; ++j) plat::ConsoleDirect(static_cast<uint8_t>(bytes[j]));
    } else {
      plat::ConsoleWrite(bytes, static_cast<uint16_t>(FromHex(args[i], bytes)));
    }
  }
}

void ShowDirectory() {
  char dir[64];
  if (plat::CurrentDirectory(0, dir) < 0) dir[0] = 0;
  plat::Print("dir=%c:\\%s\n", 'A' + plat::CurrentDrive(), dir);
}

}  // namespace

int plat::ProgramMain(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (strcmp(mode, "keys") == 0 || strcmp(mode, "poll") == 0) ShowKeys(mode[0] == 'p');
  if (strcmp(mode, "allkeys") == 0) ShowKeys(false, false);
  if (strcmp(mode, "write") == 0) {
    Write(argc - 2, argv + 2);
    plat::Exit(0);
  }
  if (strcmp(mode, "exec") == 0 && argc == 4) {
    const int rc = plat::Exec(argv[2], argv[3]);
    plat::Print("rc=%d ", rc);
    ShowDirectory();
    ShowKeys(false);
  }
  if (strcmp(mode, "dir") == 0) {
    ShowDirectory();
    plat::Exit(0);
  }
  if (strcmp(mode, "env") == 0 && argc == 4) {
    char value[300];
    int cap = 0;
    for (const char* p = argv[3]; *p; ++p) cap = cap * 10 + (*p - '0');
    const int n = plat::GetEnv(argv[2], value, static_cast<uint16_t>(cap));
    plat::Print("result=%d value=", n);
    if (n >= 0) PrintHex(value, n);
    plat::Print("\n");
    plat::Exit(0);
  }
  if (strcmp(mode, "args") == 0) {
    for (int i = 2; i < argc; ++i) {
      PrintHex(argv[i], static_cast<int>(strlen(argv[i])));
      plat::Print("\n");
    }
    plat::Exit(0);
  }
  if (strcmp(mode, "print") == 0 && argc == 3) {
    for (const char* p = argv[2]; *p; ++p) plat::PrinterWrite(static_cast<uint8_t>(*p));
    plat::Print("printed\n");
    plat::Exit(0);
  }
  if (strcmp(mode, "cursor") == 0) {
    plat::SetCursorLines(1, 5);
    plat::Print("ready\n");
    plat::ReadKey();
    plat::SetCursorLines(5, 6);
    plat::Print("insert\n");
    plat::ReadKey();
    plat::Exit(0);
  }
  if (strcmp(mode, "crash") == 0) {
    plat::SetCursorLines(1, 5);
    plat::Print("ready\n");
    plat::ReadKey();
    raise(SIGSEGV);
  }
  if (strcmp(mode, "clock") == 0) {
    plat::Date d;
    plat::Time t;
    plat::GetDate(&d);
    plat::GetTime(&t);
    plat::Print("%04u-%02u-%02u %u %02u:%02u\n", d.year, d.month, d.day, d.dayOfWeek, t.hour,
                t.minute);
    plat::Exit(0);
  }
  if (strcmp(mode, "full") == 0) {
    if (!plat::BeginFullScreen()) {
      plat::Print("small\n");
      plat::Exit(1);
    }
    plat::Print("\x1b[2Jinside\n");
    const uint8_t key = plat::ReadKey();
    if (key == 'c') raise(SIGSEGV);
    if (key == 'm') {
      plat::LeaveMessage("\x93\xfa\x96\x7b ERROR");  // 日本 ERROR
      plat::Exit(3);
    }
    plat::Exit(0);
  }
  if (strcmp(mode, "then") == 0 && argc == 3) {
    const char* what = argv[2];
    plat::Print("drawn");
    if (strcmp(what, "exec") == 0) plat::Exec("/bin/sh", "/C echo child");
    if (strcmp(what, "stop") == 0) {
      raise(SIGTSTP);
      plat::Print("continued\n");
      plat::ReadKey();
    }
    if (strcmp(what, "crash") == 0) raise(SIGSEGV);
    plat::Exit(5);
  }
  plat::Print("unknown mode\n");
  plat::Exit(2);
}
