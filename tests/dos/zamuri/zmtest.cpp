// ZMTEST.COM: zamuri on DOS, checked by a DOS program of its own. It runs
// ZAMURI.COM (from the current directory) as a child, so the copy it leaves
// is resident behind ZMTEST's probes (probes.S), which see what zamuri's
// handlers pass on. One line a check: "ok ..." or "FAIL ...", and a few
// figures ("figure ..."); the exit code is the number of failures.
//
//  1. The probes go on INT 8, INT 9 and INT 15h (in front of the BIOS); the
//     vectors and the free memory are recorded.
//  2. ZAMURI 1: exit code 0; 7Ch holds the copy's PSP, 7Dh and 7Eh the
//     vectors found (the probes); INT 8, INT 9 and INT 15h lead into the
//     copy; the copy's block is all it owns (its environment is freed).
//  3. Through each handler with every register loaded with a pattern: the
//     probe behind it sees every register, the flags and the interrupt
//     frame exactly as they were at the INT.
//  4. The instructions of one timer tick, counted with the trap flag: one
//     while the copy counts down, one once the worms move. Then a key, with
//     interrupts off: INT 9 goes on to its probe leaving the worms on the
//     screen, and INT 15h (the BIOS's keyboard intercept, which the BIOS
//     calls once it has read the byte) brings the screen back exactly.
//  5. A later hook on INT 9: ZAMURI refuses to go, and nothing changes.
//  6. ZAMURI again: the copy goes; the vectors and the free memory are as
//     at step 1.
//  7. The vector table written and read directly (plat::WriteVectorTable,
//     ReadVectorTable) agrees with DOS 35h.
#include "dos.h"
#include "dos_memory.h"
#include "format.h"
#include "platform.h"

namespace {

struct __attribute__((packed)) Capture {
  uint32_t eax, ebx, ecx, edx, esi, edi, ebp, esp;
  uint16_t ds, es, fs, gs, ss;
  uint16_t flags;               // as the probe found them
  uint16_t ip, cs, frameFlags;  // the interrupt frame on the stack
  uint16_t taken;
};

}  // namespace

extern "C" {
void zm_probe8();
void zm_probe9();
void zm_probe15();
void zm_probe_later();
void zm_trip_return();
extern uint8_t zm_armed;
extern plat::FarPointer zm_next8, zm_next9, zm_next15, zm_next_later;
extern Capture zm_capture;
extern uint16_t zm_trip_flags, zm_trip_sp;
void ZmRegisterTrip(uint32_t vector, uint32_t ss, uint32_t sp);
uint32_t ZmCountSteps(uint32_t offset, uint32_t segment);
}

namespace {

constexpr uint8_t kTimer = 0x08, kKeyboard = 0x09, kIntercept = 0x15;
constexpr uint8_t kCopyLink = 0x7C, kOldTimer = 0x7D, kOldKeyboard = 0x7E;

int failures = 0;

void Check(bool good, const char* what) {
  plat::Print("%s %s\n", good ? "ok" : "FAIL", what);
  if (!good) ++failures;
}

plat::FarPointer Here(void (*code)()) {
  return plat::FarPointer{dos::Offset(reinterpret_cast<const void*>(code)), dos::Segment()};
}

void ShowVector(const char* name, plat::FarPointer v) {
  plat::Print("  %s %04X:%04X\n", name, v.segment, v.offset);
}

// ---- Memory as DOS has it ------------------------------------------------------

using dos_memory::BlockSize;
using dos_memory::BlocksOwnedBy;
using dos_memory::Memory;
using dos_memory::TakeMemory;

// ---- Through a handler with every register set -----------------------------------

// On the stack ss:sp (ss 0: ZMTEST's own).
void RegisterTrip(uint8_t vector, uint16_t ss, uint16_t sp, const char* what) {
  zm_capture = Capture();
  ZmRegisterTrip(vector, ss, sp);
  const Capture& c = zm_capture;
  const uint32_t esp = 0xABCD0000u | static_cast<uint16_t>(zm_trip_sp - 6);
  const bool registers = c.taken == 1 && c.eax == 0x11223344u && c.ebx == 0x55667788u &&
                         c.ecx == 0x99AABBCCu && c.edx == 0xDDEEFF01u && c.esi == 0x13572468u &&
                         c.edi == 0x24681357u && c.ebp == 0x0F1E2D3Cu && c.esp == esp;
  const bool segments = c.ds == 0x1234 && c.es == 0x2345 && c.fs == 0x3456 && c.gs == 0x4567 &&
                        c.ss == (ss != 0 ? ss : dos::Segment());
  const bool flags = c.flags == (zm_trip_flags & ~0x0300u);
  const bool frame = c.ip == dos::Offset(reinterpret_cast<const void*>(&zm_trip_return)) &&
                     c.cs == dos::Segment() && c.frameFlags == zm_trip_flags;
  char line[96];
  plat::Format(line, sizeof line, "%s: every 32-bit register, ESP included, passed on", what);
  Check(registers, line);
  plat::Format(line, sizeof line, "%s: DS ES FS GS SS passed on", what);
  Check(segments, line);
  plat::Format(line, sizeof line, "%s: the flags passed on (DF and CF set, IF and TF clear)", what);
  Check(flags, line);
  plat::Format(line, sizeof line, "%s: the interrupt frame passed on", what);
  Check(frame, line);
  if (!(registers && segments && flags && frame)) {
    plat::Print("  seen: eax %08lX ebx %08lX ecx %08lX edx %08lX esi %08lX edi %08lX\n",
                static_cast<unsigned long>(c.eax), static_cast<unsigned long>(c.ebx),
                static_cast<unsigned long>(c.ecx), static_cast<unsigned long>(c.edx),
                static_cast<unsigned long>(c.esi), static_cast<unsigned long>(c.edi));
    plat::Print("  ebp %08lX esp %08lX (%08lX) ds %04X es %04X fs %04X gs %04X ss %04X\n",
                static_cast<unsigned long>(c.ebp), static_cast<unsigned long>(c.esp),
                static_cast<unsigned long>(esp), c.ds, c.es, c.fs, c.gs, c.ss);
    plat::Print("  flags %04X (%04X) frame %04X:%04X %04X taken %u\n", c.flags, zm_trip_flags, c.cs,
                c.ip, c.frameFlags, c.taken);
  }
}

// The 80x25 screen in video memory, and the cells that differ from it.
constexpr uint16_t kCells = 2000;
uint16_t shown[kCells];

void TakeScreen() {
  for (uint16_t i = 0; i < kCells; ++i) shown[i] = dos::PeekWord(0xB800, static_cast<uint16_t>(i * 2));
}

int CellsChanged() {
  int n = 0;
  for (uint16_t i = 0; i < kCells; ++i) n += dos::PeekWord(0xB800, static_cast<uint16_t>(i * 2)) != shown[i];
  return n;
}

// Waits for `ticks` timer ticks, interrupts enabled.
void WaitTicks(uint16_t ticks) {
  const uint16_t start = dos::PeekWord(0x0040, 0x006C);
  for (uint32_t spin = 0; spin < 0x7FFFFFFFu; ++spin) {
    asm volatile("sti\n\thlt" ::: "memory");
    if (static_cast<uint16_t>(dos::PeekWord(0x0040, 0x006C) - start) >= ticks) return;
  }
}

}  // namespace

int plat::ProgramMain(int, char**) {
  plat::Print("ZMTEST: zamuri on DOS\n");
  const plat::FarPointer bios8 = plat::GetVector(kTimer), bios9 = plat::GetVector(kKeyboard);
  const plat::FarPointer bios15 = plat::GetVector(kIntercept);
  Check(plat::GetVector(kCopyLink) == plat::FarPointer{0, 0}, "7Ch is 0000:0000: no copy resident");
  zm_next8 = bios8;
  zm_next9 = bios9;
  zm_next15 = bios15;
  const plat::FarPointer probe8 = Here(zm_probe8), probe9 = Here(zm_probe9);
  const plat::FarPointer probe15 = Here(zm_probe15);
  plat::SetVector(kTimer, probe8);
  plat::SetVector(kKeyboard, probe9);
  plat::SetVector(kIntercept, probe15);
  const Memory before = TakeMemory();

  // ---- Installation ----
  Check(plat::Exec("ZAMURI.COM", " 1") == 0, "ZAMURI 1 ends with exit code 0");
  const plat::FarPointer link = plat::GetVector(kCopyLink);
  const uint16_t copy = link.offset;
  const plat::FarPointer timer = plat::GetVector(kTimer), keyboard = plat::GetVector(kKeyboard);
  const plat::FarPointer intercept = plat::GetVector(kIntercept);
  uint16_t owner = 0;
  const uint16_t size = BlockSize(copy, &owner);
  Check(copy != 0 && link.segment == 0, "7Ch: offset word the copy's PSP, segment word 0");
  Check(size != 0 && owner == copy, "7Ch leads to a memory block the copy owns");
  Check(plat::GetVector(kOldTimer) == probe8, "7Dh: the INT 8 vector found at installation");
  Check(plat::GetVector(kOldKeyboard) == probe9, "7Eh: the INT 9 vector found at installation");
  Check(timer.segment == copy && keyboard.segment == copy && intercept.segment == copy &&
            timer != keyboard && intercept != timer && intercept != keyboard,
        "INT 8, INT 9 and INT 15h lead to three handlers in the copy");
  Check(BlocksOwnedBy(copy) == 1, "the copy owns one block: its environment is freed");
  plat::Print("figure resident paragraphs %u\n", size);
  if (size == 0) {
    ShowVector("7C", link);
    ShowVector("08", timer);
    ShowVector("09", keyboard);
  }

  // ---- Every register through the handlers ----
  // Interrupted on another program's stack, the handlers switch to a stack
  // of their own; on a stack in their own segment (the installing run's,
  // before it ends) they stay on it. Here that is the top of the copy's
  // block, its handlers' own stack, which nothing else uses meanwhile.
  RegisterTrip(kKeyboard, 0, 0, "INT 9");
  RegisterTrip(kTimer, 0, 0, "INT 8");
  RegisterTrip(kIntercept, 0, 0, "INT 15h");
  const uint16_t ownStack = static_cast<uint16_t>(size * 16 - 16);
  RegisterTrip(kKeyboard, copy, ownStack, "INT 9 on a stack in the copy's segment");
  RegisterTrip(kTimer, copy, ownStack, "INT 8 on a stack in the copy's segment");
  RegisterTrip(kIntercept, copy, ownStack, "INT 15h on a stack in the copy's segment");

  // ---- Instructions of a timer tick ----
  plat::Print("figure instructions of a counting tick %lu\n",
              static_cast<unsigned long>(ZmCountSteps(timer.offset, timer.segment)));
  TakeScreen();   // what the saver will save: ZMTEST's output goes to a file
  WaitTicks(40);  // the interval (18 ticks), the save, and many worm steps
  const uint32_t animating = ZmCountSteps(timer.offset, timer.segment);
  plat::Print("figure instructions of an animating tick %lu\n",
              static_cast<unsigned long>(animating));
  Check(animating > 200, "an animating tick does the work of ten worms");

  // ---- A key: the interrupt goes on first, the screen comes back after ----
  // With interrupts off, so that no tick brings the screen back meanwhile.
  plat::DisableInterrupts();
  const int eaten = CellsChanged();
  ZmRegisterTrip(kKeyboard, 0, 0);
  const int afterKey = CellsChanged();
  ZmRegisterTrip(kIntercept, 0, 0);
  const int afterIntercept = CellsChanged();
  asm volatile("sti" ::: "memory");
  Check(eaten > 20 && afterKey == eaten,
        "a key while the worms crawl: INT 9 goes on with the worms still on the screen");
  Check(afterIntercept == 0, "INT 15h after it brings back the screen exactly");
  if (afterKey != eaten || afterIntercept != 0) {
    plat::Print("  cells changed: %d by the worms, %d after INT 9, %d after INT 15h\n", eaten,
                afterKey, afterIntercept);
  }

  // ---- A later hook refuses the removal ----
  zm_next_later = plat::GetVector(kKeyboard);
  const plat::FarPointer later = Here(zm_probe_later);
  plat::SetVector(kKeyboard, later);
  const int refused = plat::Exec("ZAMURI.COM", "");
  Check(refused != 0, "hooked again after it, ZAMURI refuses with an exit code not 0");
  BlockSize(copy, &owner);
  Check(owner == copy && plat::GetVector(kCopyLink) == link && plat::GetVector(kTimer) == timer &&
            plat::GetVector(kKeyboard) == later,
        "the refusal changes nothing: the copy, 7Ch, INT 8 and INT 9 as they were");
  plat::SetVector(kKeyboard, zm_next_later);

  // ---- Removal ----
  Check(plat::Exec("ZAMURI.COM", "") == 0, "ZAMURI ends with exit code 0");
  Check(plat::GetVector(kTimer) == probe8 && plat::GetVector(kKeyboard) == probe9 &&
            plat::GetVector(kIntercept) == probe15,
        "INT 8, INT 9 and INT 15h are as before the installation");
  Check(plat::GetVector(kCopyLink) == plat::FarPointer{0, 0}, "7Ch is 0000:0000 again");
  Check(plat::GetVector(kOldTimer) == probe8 && plat::GetVector(kOldKeyboard) == probe9,
        "7Dh and 7Eh keep their values");
  Check(BlocksOwnedBy(copy) == 0, "the copy's block is freed");
  const Memory after = TakeMemory();
  Check(after.freeParagraphs == before.freeParagraphs && after.largest == before.largest,
        "the free memory is as before the installation");
  if (after.freeParagraphs != before.freeParagraphs || after.largest != before.largest) {
    plat::Print("  free paragraphs %lu then %lu, largest block %u then %u\n",
                static_cast<unsigned long>(before.freeParagraphs),
                static_cast<unsigned long>(after.freeParagraphs), before.largest, after.largest);
  }

  // The vector table written and read directly agrees with DOS's view of it.
  plat::WriteVectorTable(kCopyLink, plat::FarPointer{0x1234, 0x5678});
  Check(plat::GetVector(kCopyLink) == plat::FarPointer{0x1234, 0x5678} &&
            plat::ReadVectorTable(kCopyLink) == plat::FarPointer{0x1234, 0x5678} &&
            plat::ReadVectorTable(kTimer) == probe8,
        "the vector table written and read directly, as DOS reads it");
  plat::WriteVectorTable(kCopyLink, plat::FarPointer{0, 0});

  plat::SetVector(kTimer, bios8);
  plat::SetVector(kKeyboard, bios9);
  plat::SetVector(kIntercept, bios15);
  plat::Print("ZMTEST: %d failures\n", failures);
  plat::Exit(static_cast<uint8_t>(failures));
}
