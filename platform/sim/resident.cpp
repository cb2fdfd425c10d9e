// Resident programs and text video memory on the simulated PC: vectors,
// memory blocks and video memory are the simulated machine's (hardware.h);
// a program that stays resident goes on serving the interrupts the test
// fires through sim::Pc. On a DOS/V machine the text screen is the V-text
// buffer once FindTextScreen has found it (before, B800h, which shows
// nothing there), and INT 10h FFh draws from it into what the machine shows.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "hardware.h"
#include "machine.h"
#include "platform.h"

namespace {

using sim::detail::CurrentHardware;
using sim::detail::kTextVideoSegment;
using sim::detail::kVTextSegment;

// Text video memory is 32 KB, a V-text buffer 2000 cells: a cell number past
// it is a wild address.
constexpr uint32_t kVideoCells = 0x4000;

// Where the calls find the cells: B800h until FindTextScreen has asked.
uint16_t g_textSegment = kTextVideoSegment;

uint16_t VideoOffset(uint16_t cell) {
  if (cell >= (g_textSegment == kVTextSegment ? plat::kScreenCells : kVideoCells)) {
    char why[80];
    snprintf(why, sizeof why, "video cell %u is outside the text screen's memory", cell);
    sim::detail::MachineFault(why);
  }
  return static_cast<uint16_t>(cell * 2);
}

// B800h on a DOS/V machine: nothing is shown there, and it reads back FFh.
bool NothingThere() { return CurrentHardware().vtext && g_textSegment == kTextVideoSegment; }

}  // namespace

namespace plat {

uint16_t PspSegment() {
  CurrentHardware();
  const uint16_t psp = sim::detail::ProgramPsp();
  if (psp == 0) sim::detail::MachineFault("PspSegment outside a program run");
  return psp;
}

FarPointer GetVector(uint8_t number) { return CurrentHardware().Vector(number); }

void SetVector(uint8_t number, FarPointer handler) { CurrentHardware().SetVector(number, handler); }

// No interrupt comes while a program runs on the simulated PC: the test
// fires them between runs.
FarPointer ReadVectorTable(uint8_t number) { return CurrentHardware().Vector(number); }

void WriteVectorTable(uint8_t number, FarPointer handler) {
  CurrentHardware().SetVector(number, handler);
}

void DisableInterrupts() {}

// A hook's entry offset is the low word of its address: the same in every
// copy of the program (each is a fork of one process), and different for
// the hooks of one program.
FarPointer InterruptEntry(InterruptHook& hook) {
  const uint16_t offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&hook));
  sim::detail::RegisterHook(offset,
                            sim::detail::HookEntry{&hook, hook.body, &hook.previous, nullptr});
  return FarPointer{offset, PspSegment()};
}

FarPointer InterruptEntryIn(const InterruptHook& hook, uint16_t pspSegment) {
  return FarPointer{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&hook)), pspSegment};
}

// The same as InterruptEntry for the Pc: it runs the body and goes on to
// `previous`, the far jump's target.
FarPointer LeanInterruptEntry(LeanInterruptHook& hook, void (*body)()) {
  const uint16_t offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&hook));
  const uint8_t* previous =
      reinterpret_cast<const uint8_t*>(&hook) + offsetof(LeanInterruptHook, previous);
  sim::detail::RegisterHook(offset, sim::detail::HookEntry{&hook, body, previous, nullptr});
  return FarPointer{offset, PspSegment()};
}

FarPointer LeanInterruptEntryIn(const LeanInterruptHook& hook, uint16_t pspSegment) {
  return FarPointer{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&hook)), pspSegment};
}

// The Pc counts the calls that pass through the hook on their way to the
// service and back (Pc::Interrupt).
FarPointer ServiceCallCounterEntry(ServiceCallCounter& hook) {
  const uint16_t offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&hook));
  const uint8_t* previous =
      reinterpret_cast<const uint8_t*>(&hook) + offsetof(ServiceCallCounter, previous);
  sim::detail::RegisterHook(offset,
                            sim::detail::HookEntry{&hook, nullptr, previous, &hook.inProgress});
  return FarPointer{offset, PspSegment()};
}

FarPointer ServiceCallCounterEntryIn(const ServiceCallCounter& hook, uint16_t pspSegment) {
  return FarPointer{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&hook)), pspSegment};
}

FarPointer FarAddress(const void* object, uint16_t size) {
  return FarPointer{sim::detail::ExposedOffset(object, size), PspSegment()};
}

// At offset FFFFh the high byte comes from offset 0 of the segment.
uint16_t ReadFarWord(FarPointer at) {
  sim::detail::Hardware& hw = CurrentHardware();
  return static_cast<uint16_t>(hw.Byte(at.segment, at.offset) |
                               hw.Byte(at.segment, static_cast<uint16_t>(at.offset + 1)) << 8);
}

uint8_t InPort(uint16_t port) { return CurrentHardware().In(port); }

void OutPort(uint16_t port, uint8_t value) { CurrentHardware().Out(port, value); }

uint16_t ResidentParagraphs() { return sim::detail::Current().setup().residentParagraphs; }

namespace {

// DOS 49h, or the fault the setup asks for.
int FreeBlock(uint16_t segment) {
  const int fault = sim::detail::Current().NextFreeFault();
  if (fault != 0) return -fault;
  return CurrentHardware().Free(segment);
}

}  // namespace

int FreeEnvironment() {
  sim::detail::Hardware& hw = CurrentHardware();
  const uint16_t psp = PspSegment();
  const uint16_t environment = hw.Word(psp, 0x2C);
  if (environment == 0) return 0;
  const int result = FreeBlock(environment);
  if (result == 0) hw.SetWord(psp, 0x2C, 0);
  return result;
}

int FreeResidentCopy(uint16_t pspSegment) { return FreeBlock(pspSegment); }

int FreeResidentEnvironment(uint16_t segment) { return FreeBlock(segment); }

// The block keeps the resident paragraphs; under sim::Pc the copy then
// answers the Pc's interrupts, in a single run the run ends here.
void StayResident(uint8_t code) {
  sim::detail::Machine& m = sim::detail::Current();
  const uint16_t paragraphs = ResidentParagraphs();
  CurrentHardware().Resize(PspSegment(), paragraphs);
  sim::detail::ExposeObjects();
  std::string payload(1, static_cast<char>(code));
  payload += static_cast<char>(paragraphs & 0xFF);
  payload += static_cast<char>(paragraphs >> 8);
  m.Send(sim::detail::Record::kResident, payload);
  if (sim::detail::ResidentRequests() >= 0) sim::detail::ServeInterrupts();
  m.Finish();
}

bool FindTextScreen() {
  g_textSegment = CurrentHardware().TextSegment();
  return g_textSegment == kVTextSegment;
}

// The BIOS's INT 10h FFh, entered while another call of it is in progress,
// would be entered again in the middle of that call: a program fault.
void RedrawVideo(uint16_t first, uint16_t count) {
  sim::detail::Hardware& hw = CurrentHardware();
  if (g_textSegment != kVTextSegment) {
    sim::detail::MachineFault("INT 10h FFh on a screen that is no V-text buffer");
  }
  if (hw.videoCalls > 0) {
    sim::detail::MachineFault(
        "INT 10h entered from an interrupt while a call of INT 10h is in progress");
  }
  sim::DrawVText([&](int i) { return hw.Word(kVTextSegment, static_cast<uint16_t>(i * 2)); }, first,
                 count, hw.shown);
}

uint16_t VideoCell(uint16_t cell) {
  const uint16_t offset = VideoOffset(cell);
  return NothingThere() ? 0xFFFF : CurrentHardware().Word(g_textSegment, offset);
}

void SetVideoCell(uint16_t cell, uint16_t word) {
  const uint16_t offset = VideoOffset(cell);
  if (!NothingThere()) CurrentHardware().SetWord(g_textSegment, offset, word);
}

uint8_t VideoCharacter(uint16_t cell) {
  const uint16_t offset = VideoOffset(cell);
  return NothingThere() ? 0xFF : CurrentHardware().Byte(g_textSegment, offset);
}

void SetVideoCharacter(uint16_t cell, uint8_t character) {
  const uint16_t offset = VideoOffset(cell);
  if (!NothingThere()) CurrentHardware().SetByte(g_textSegment, offset, character);
}

void CopyFromVideo(uint16_t* cells) {
  for (uint16_t i = 0; i < kScreenCells; ++i) cells[i] = VideoCell(i);
}

void CopyToVideo(const uint16_t* cells) {
  for (uint16_t i = 0; i < kScreenCells; ++i) SetVideoCell(i, cells[i]);
}

}  // namespace plat
