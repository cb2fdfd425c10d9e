// KBTEST.COM: what the keyboard runner (run_keyboard.sh) looks at, put on a
// real DOSBox screen and speaker by a DOS program.
//
//   KBTEST GLYPHS           the glyph table's screen: every byte once in white on
//                           black, then a block in each of the 16 colours; the
//                           cursor hidden; a key ends it
//   KBTEST FILL [STALE]     2000 cells of known bytes and attributes written
//                           straight into video memory (cursor left on), on a
//                           DOS/V machine into its V-text buffer, which the
//                           BIOS is then asked to draw; with STALE the last
//                           two rows blanked after that, the BIOS asked to draw
//                           the first of them only; a key ends it
//   KBTEST KEYS             shows every key as it arrives through DOS 07h, one a
//                           line, Ctrl-C and Ctrl-Break as 03h; Esc ends it
//   KBTEST TONE HZ TICKS... sounds each tone (HZ 0 is silence) for TICKS timer
//                           ticks of 55 ms through PIT channel 2 and port 61h
//   KBTEST FLICKER          after a key, redraws row 12 on every timer tick for
//                           2 s, then says SETTLED: a screen that will not hold
//                           still for a while
//   KBTEST FLAGS            prints the BIOS's shift flags (0040:0017: Ctrl is
//                           bit 2, NumLock bit 5) as "shift flags XX"
//
// The layouts of GLYPHS and FILL are what kbscreen (the runner's screen tool)
// and the round-trip test expect: change them together.
#include "dos.h"
#include "format.h"
#include "platform.h"

namespace {

constexpr uint16_t kBios = 0x0040;
constexpr uint16_t kBiosTicks = 0x6C;   // timer ticks since midnight (dword)
constexpr uint16_t kBiosCursor = 0x60;  // cursor shape: end line, start line
constexpr uint16_t kBiosShiftFlags = 0x17;

bool Same(const char* a, const char* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

unsigned Number(const char* s) {
  unsigned n = 0;
  while (*s >= '0' && *s <= '9') n = n * 10 + static_cast<unsigned>(*s++ - '0');
  return n;
}

// The screen's cells: text video memory, or a DOS/V machine's V-text buffer
// (plat::FindTextScreen), drawn once they are all written.
bool vtext = false;

void PutCell(int index, uint8_t ch, uint8_t attr) {
  plat::SetVideoCell(static_cast<uint16_t>(index), static_cast<uint16_t>(attr << 8 | ch));
}

void ScreenWritten() {
  if (vtext) plat::RedrawVideo(0, plat::kScreenCells);
}

void Write(const char* text) {
  uint16_t n = 0;
  while (text[n] != 0) ++n;
  plat::ConsoleWrite(text, n);
}

// Waits for one key and forgets it (an extended key's second byte too).
void AwaitKey() {
  if (plat::ReadKey() == 0) plat::ReadKey();
}

void ClearScreen() { Write("\x1b[2J"); }

// Every byte at the cell of its own number (rows 1-4), white on black; then
// on row 6 a full block in each colour, foreground 0 to 15.
int ShowGlyphs() {
  const uint16_t shape = dos::PeekWord(kBios, kBiosCursor);
  plat::SetCursorLines(0x20, 0);  // bit 5 of the start line hides the cursor
  for (int i = 0; i < 2000; ++i) PutCell(i, ' ', 0x07);
  for (int b = 0; b < 256; ++b) PutCell(b, static_cast<uint8_t>(b), 0x0F);
  for (int c = 0; c < 16; ++c) PutCell(5 * 80 + c, 0xDB, static_cast<uint8_t>(c));
  ScreenWritten();
  AwaitKey();
  plat::SetCursorLines(static_cast<uint8_t>(shape >> 8), static_cast<uint8_t>(shape));
  ClearScreen();
  return 0;
}

// Cell i holds the byte i mod 256 in the attribute of its block of 256
// cells: each byte in eight looks (the last block partly), blinking ones
// among them, and no foreground equal to its background.
constexpr uint8_t kFillAttributes[8] = {0x07, 0x1E, 0x70, 0x4F, 0x2A, 0x9E, 0x0C, 0xF1};

// With STALE the last two rows are then blanked, and on a DOS/V machine the
// BIOS asked to draw only the first of them: the last row still shows what
// it held (for the runner's test of what its pictures tell).
int ShowFill(bool stale) {
  for (int i = 0; i < 2000; ++i) PutCell(i, static_cast<uint8_t>(i), kFillAttributes[i / 256]);
  ScreenWritten();
  if (stale) {
    for (int i = 23 * 80; i < 2000; ++i) PutCell(i, ' ', 0x07);
    if (vtext) plat::RedrawVideo(23 * 80, 80);
  }
  AwaitKey();
  ClearScreen();
  return 0;
}

int ShowKeys() {
  plat::InstallBreakAsKey();
  Write("KEYS READY\r\n");
  for (;;) {
    const uint8_t key = plat::ReadKey();
    if (key == 0) {
      plat::Print("key 00 %02X\n", plat::ReadKey());
    } else if (key == 0x1B) {
      Write("key 1B bye\r\n");
      return 0;
    } else if (key >= 0x20 && key < 0x7F) {
      plat::Print("key %02X %c\n", key, key);
    } else {
      plat::Print("key %02X\n", key);
    }
  }
}

uint8_t In(uint16_t port) {
  uint8_t v;
  asm volatile("inb %w1, %0" : "=a"(v) : "Nd"(port));
  return v;
}

void Out(uint16_t port, uint8_t v) { asm volatile("outb %0, %w1" : : "a"(v), "Nd"(port)); }

uint16_t Ticks() { return dos::PeekWord(kBios, kBiosTicks); }

// Waits until the timer tick count has moved on `count` times.
void WaitTicks(unsigned count) {
  uint16_t last = Ticks();
  while (count > 0) {
    const uint16_t now = Ticks();
    if (now != last) {
      last = now;
      --count;
    }
  }
}

// PIT channel 2 in mode 3 (square wave) with the divisor for `hz`, and the
// speaker gate and data bits (port 61h, bits 0 and 1) on for the duration.
int PlayTones(int argc, char** argv) {
  WaitTicks(1);  // start on a tick, so that every tone lasts whole ticks
  for (int i = 2; i + 1 < argc; i += 2) {
    const unsigned long hz = Number(argv[i]);
    const unsigned ticks = Number(argv[i + 1]);
    if (hz >= 19) {
      const uint16_t divisor = static_cast<uint16_t>(1193182UL / hz);
      Out(0x43, 0xB6);
      Out(0x42, static_cast<uint8_t>(divisor));
      Out(0x42, static_cast<uint8_t>(divisor >> 8));
      Out(0x61, In(0x61) | 0x03);
    }
    WaitTicks(ticks);
    Out(0x61, In(0x61) & 0xFC);
  }
  Write("TONES DONE\r\n");
  return 0;
}

// Row 12 gets another text on every tick (three in turn), straight into
// video memory, so that no two shots a tick apart agree.
int Flicker() {
  Write("FLICKER: press a key\r\n");
  AwaitKey();
  static const char kTexts[3][9] = {"flicker ", "FLICKER ", "-=-=-=- "};
  for (int tick = 0; tick < 36; ++tick) {
    for (int c = 0; c < 80; ++c)
      PutCell(11 * 80 + c, static_cast<uint8_t>(kTexts[tick % 3][c % 8]), 0x07);
    WaitTicks(1);
  }
  for (int c = 0; c < 80; ++c) PutCell(11 * 80 + c, ' ', 0x07);
  Write("SETTLED\r\n");
  return 0;
}

int ShowFlags() {
  plat::Print("shift flags %02X\n", dos::PeekByte(kBios, kBiosShiftFlags));
  return 0;
}

}  // namespace

int plat::ProgramMain(int argc, char** argv) {
  vtext = plat::FindTextScreen();
  if (argc >= 2 && Same(argv[1], "GLYPHS")) return ShowGlyphs();
  if (argc >= 2 && Same(argv[1], "FILL")) return ShowFill(argc >= 3 && Same(argv[2], "STALE"));
  if (argc >= 2 && Same(argv[1], "KEYS")) return ShowKeys();
  if (argc >= 2 && Same(argv[1], "TONE")) return PlayTones(argc, argv);
  if (argc >= 2 && Same(argv[1], "FLICKER")) return Flicker();
  if (argc >= 2 && Same(argv[1], "FLAGS")) return ShowFlags();
  Write("usage: KBTEST GLYPHS | FILL | KEYS | TONE HZ TICKS... | FLICKER | FLAGS\r\n");
  return 2;
}
