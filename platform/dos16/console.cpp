// Keyboard, console, printer and cursor through DOS and the BIOS.
#include "dos.h"
#include "mender.h"
#include "platform.h"
#include "printer_target.h"

namespace plat {

uint8_t ReadKey() {
  dos::Regs r;
  r.ax = 0x0700;
  dos::Int21(r);
  return static_cast<uint8_t>(r.ax);
}

// IOCTL 4406h, input status of handle 0, rather than 0Bh: 0Bh looks for
// Ctrl-C itself and hands one it finds to INT 23h, so a Ctrl-C typed while a
// program polls would never reach it as a key. For a key file on standard
// input the status is "ready" until its end.
bool KeyWaiting() {
  dos::Regs r;
  r.ax = 0x4406;
  r.bx = 0;
  if (dos::Int21(r)) return false;
  return static_cast<uint8_t>(r.ax) != 0;
}

namespace {

// Handle 1 may be redirected to a file on a full disk: keep writing while DOS
// takes bytes, stop when it takes none or reports an error.
void WriteHandle1(const char* bytes, uint16_t count) {
  while (count > 0) {
    dos::Regs r;
    r.ax = 0x4000;
    r.bx = 1;
    r.cx = count;
    r.dx = dos::Offset(bytes);
    if (dos::Int21(r) || r.ax == 0) return;
    const uint16_t written = r.ax < count ? r.ax : count;
    bytes += written;
    count -= written;
  }
}

// 06h takes DL = FFh as "read a key", so that one byte goes through handle 1.
void WriteDirect(const char* bytes, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t byte = static_cast<uint8_t>(bytes[i]);
    if (byte == 0xFF) {
      WriteHandle1(bytes + i, 1);
      continue;
    }
    dos::Regs r;
    r.ax = 0x0600;
    r.dx = byte;
    dos::Int21(r);
  }
}

// Output to the console device goes through the mender, which gives the
// sequences the console does not honour (DOSBox's, DOSBox-X's) the AX's
// meaning; it changes nothing on a console that honours them (the AX). Output
// redirected to a file, a pipe or another device keeps every byte as
// written. Standard output is asked once, at the first write (IOCTL 4400h:
// a character device, bit 7, that is the console's output, bit 1); the
// program never redirects it itself.
enum class Output : uint8_t { kUnknown, kConsole, kOther };
Output output = Output::kUnknown;
console::Mender mender;

// IOCTL 4400h: the handle is a character device (bit 7) that is the
// console's input or output (bits 0 and 1, as `bits` asks).
bool IsConsole(uint16_t handle, uint16_t bits) {
  dos::Regs r;
  r.ax = 0x4400;
  r.bx = handle;
  return !dos::Int21(r) && (r.dx & 0x80) != 0 && (r.dx & bits) != 0;
}

bool ToConsole() {
  if (output == Output::kUnknown) output = IsConsole(1, 0x02) ? Output::kConsole : Output::kOther;
  return output == Output::kConsole;
}

}  // namespace

void ConsoleWrite(const char* bytes, uint16_t count) {
  if (ToConsole()) return mender.Write(bytes, count, WriteHandle1);
  WriteHandle1(bytes, count);
}

void ConsoleDirect(uint8_t byte) {
  const char c = static_cast<char>(byte);
  if (ToConsole()) return mender.Write(&c, 1, WriteDirect);
  WriteDirect(&c, 1);
}

// The printer (printer_target.h): the file AX_PRINTER names, or the printer
// device through handle 4, DOS's standard printer handle (PRN, where 05h
// would send them too; DOSBox 0.74 ends a program at 05h but takes handle
// 4). Chosen at the first printed byte and kept for the run. Where handle 4
// is the console (DOSBox and DOSBox-X have no printer behind it), printed
// bytes would land on the screen: they are dropped, as a printer that is
// not there drops them.
namespace {

constexpr int kStandardPrinter = 4;
bool printerChosen = false;
int printerHandle = kPrinterToNowhere;

}  // namespace

void PrinterWrite(uint8_t byte) {
  if (!printerChosen) {
    printerHandle = ChoosePrinterTarget();
    if (printerHandle == kPrinterToDevice) {
      printerHandle = IsConsole(kStandardPrinter, 0x03) ? kPrinterToNowhere : kStandardPrinter;
    }
    printerChosen = true;
  }
  if (printerHandle < 0) return;
  FileWrite(printerHandle, &byte, 1);
}

// DOS 09h: DS:DX is the text, in this program's segment.
uint8_t PrintString(const char* text) {
  dos::Regs r;
  r.ax = 0x0900;
  r.dx = dos::Offset(text);
  dos::Int21(r);
  return static_cast<uint8_t>(r.ax);
}

// BH = delay, BL = rate. BIOSes that lack the function leave everything as it was.
void SetKeyboardRepeat(uint8_t delay, uint8_t rate) {
  uint16_t ax = 0x0305;
  const uint16_t bx = static_cast<uint16_t>((delay << 8) | rate);
  asm volatile("int $0x16" : "+a"(ax) : "b"(bx) : "memory", "cc");
}

// INT 10h 01h: CH, CL the cursor's start and end scan lines. Some BIOSes
// change BP in INT 10h; GCC may use it, so it is saved by hand.
void SetCursorLines(uint8_t start, uint8_t end) {
  uint16_t ax = 0x0100;
  const uint16_t lines = static_cast<uint16_t>((start << 8) | end);
  asm volatile(
      "pushl %%ebp\n\t"
      "int $0x10\n\t"
      "popl %%ebp"
      : "+a"(ax)
      : "c"(lines)
      : "memory", "cc");
}

// The BIOS keeps the text mode's size in its data area at 0040h: the
// columns as a word at 4Ah, the rows less one at 84h (EGA and later; older
// adapters leave it 0 and always have 25 rows).
void ScreenSize(uint8_t* rows, uint8_t* columns) {
  const uint16_t cols = dos::PeekWord(0x0040, 0x004A);
  const uint8_t lastRow = dos::PeekByte(0x0040, 0x0084);
  *columns = cols == 0 || cols > 255 ? 80 : static_cast<uint8_t>(cols);
  *rows = lastRow == 0 || lastRow == 255 ? 25 : static_cast<uint8_t>(lastRow + 1);
}

namespace {

// What InstallBreakAsKey found, for RestoreBreak.
struct BreakState {
  bool installed = false;
  uint16_t oldOffset = 0, oldSegment = 0;  // the INT 1Bh vector
  uint8_t breakFlag = 0;                   // DOS's BREAK setting
  bool consoleWasCooked = false;           // handle 1 was the console in cooked mode
  uint16_t consoleInfo = 0;
};
BreakState breakState;

}  // namespace

// How Ctrl-C and Ctrl-Break reach the program as the key 03h, and never end
// it:
//   - ReadKey is DOS 07h, which hands Ctrl-C over as the byte 03h without
//     looking for a break;
//   - DOS looks for Ctrl-C in other calls only while BREAK is on, and in
//     console output in cooked mode: BREAK is turned off and the console
//     (handle 1) put into raw mode for the run, and KeyWaiting asks through
//     IOCTL instead of 0Bh;
//   - should DOS still see a Ctrl-C, INT 23h answers "continue";
//   - Ctrl-Break goes through the BIOS to INT 1Bh, which stores a 03h key
//     instead of raising a break (start.S).
// Exit puts the INT 1Bh vector, BREAK and the console mode back.
void InstallBreakAsKey() {
  if (breakState.installed) return;
  InstallBreakContinue();
  dos::GetVector(0x1B, &breakState.oldOffset, &breakState.oldSegment);
  dos::Regs r;
  r.ax = 0x251B;
  r.dx = dos::Offset(reinterpret_cast<const void*>(&ax_break_key));
  dos::Int21(r);

  r = dos::Regs();
  r.ax = 0x3300;  // get BREAK
  dos::Int21(r);
  breakState.breakFlag = static_cast<uint8_t>(r.dx);
  r = dos::Regs();
  r.ax = 0x3301;  // BREAK OFF
  r.dx = 0;
  dos::Int21(r);

  r = dos::Regs();
  r.ax = 0x4400;  // device information of handle 1
  r.bx = 1;
  if (!dos::Int21(r) && (r.dx & 0x80) != 0 && (r.dx & 0x20) == 0) {
    breakState.consoleWasCooked = true;
    breakState.consoleInfo = r.dx;
    r.ax = 0x4401;
    r.bx = 1;
    r.dx = static_cast<uint16_t>((r.dx | 0x20) & 0x00FF);
    dos::Int21(r);
  }
  breakState.installed = true;
}

}  // namespace plat

void dos::FlushConsole() { plat::mender.Flush(plat::WriteHandle1); }

void dos::ClosePrinter() {
  if (plat::printerHandle >= 0 && plat::printerHandle != plat::kStandardPrinter) {
    plat::FileClose(plat::printerHandle);
  }
  plat::printerHandle = plat::kPrinterToNowhere;
  plat::printerChosen = true;
}

void dos::RestoreBreak() {
  plat::BreakState& b = plat::breakState;
  if (!b.installed) return;
  b.installed = false;
  uint16_t ax = 0x251B;
  uint16_t dx = b.oldOffset;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %2, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      : "+a"(ax), "+d"(dx)
      : "r"(b.oldSegment)
      : "memory");
  dos::Regs r;
  r.ax = 0x3301;
  r.dx = b.breakFlag;
  dos::Int21(r);
  if (b.consoleWasCooked) {
    r = dos::Regs();
    r.ax = 0x4401;
    r.bx = 1;
    r.dx = static_cast<uint16_t>(b.consoleInfo & 0x00FF);
    dos::Int21(r);
  }
}

namespace plat {

// DOS gives no screen back: the message stays where the program showed it.
void LeaveMessage(const char*) {}

bool BeginFullScreen() {
  uint8_t rows = 0, columns = 0;
  ScreenSize(&rows, &columns);
  return rows >= 25 && columns >= 80;
}

void InstallBreakContinue() {
  dos::Regs r;
  r.ax = 0x2523;
  r.dx = dos::Offset(reinterpret_cast<const void*>(&ax_break_continue));
  dos::Int21(r);
}

}  // namespace plat
