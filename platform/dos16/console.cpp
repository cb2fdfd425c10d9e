// Keyboard, console, printer and cursor through DOS and the BIOS.
#include "dos.h"
#include "platform.h"

namespace plat {

uint8_t ReadKey() {
  dos::Regs r;
  r.ax = 0x0700;
  dos::Int21(r);
  return static_cast<uint8_t>(r.ax);
}

bool KeyWaiting() {
  dos::Regs r;
  r.ax = 0x0B00;
  dos::Int21(r);
  return static_cast<uint8_t>(r.ax) != 0;
}

// Handle 1 may be redirected to a file on a full disk: keep writing while DOS
// takes bytes, stop when it takes none or reports an error.
void ConsoleWrite(const char* bytes, uint16_t count) {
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
void ConsoleDirect(uint8_t byte) {
  if (byte == 0xFF) {
    const char c = static_cast<char>(byte);
    ConsoleWrite(&c, 1);
    return;
  }
  dos::Regs r;
  r.ax = 0x0600;
  r.dx = byte;
  dos::Int21(r);
}

void PrinterWrite(uint8_t byte) {
  dos::Regs r;
  r.ax = 0x0500;
  r.dx = byte;
  dos::Int21(r);
}

// Some BIOSes change BP in INT 10h; GCC may use it, so it is saved by hand.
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

void InstallBreakContinue() {
  dos::Regs r;
  r.ax = 0x2523;
  r.dx = dos::Offset(reinterpret_cast<const void*>(&ax_break_continue));
  dos::Int21(r);
}

}  // namespace plat
