// InterruptHook's entry on DOS: a near call to the common entry in
// resident_entry.S. Apart from resident.cpp, so that only programs with
// such hooks link that entry and its stack into their resident part.
#include <stddef.h>

#include "dos.h"
#include "platform.h"

// The common entry of the hooks (resident_entry.S).
extern "C" void ax_interrupt_entry();

namespace plat {

// resident_entry.S finds the hook's fields by these offsets.
static_assert(offsetof(InterruptHook, entry) == 0, "hook layout");
static_assert(offsetof(InterruptHook, previous) == 4, "hook layout");
static_assert(offsetof(InterruptHook, body) == 8, "hook layout");

namespace {

constexpr uint8_t kNearCall = 0xE8;  // CALL rel16
constexpr uint8_t kNop = 0x90;

}  // namespace

// The hook's first instruction becomes a near call to the common entry;
// the call's return address tells the entry which hook it came through.
FarPointer InterruptEntry(InterruptHook& hook) {
  const uint16_t at = dos::Offset(&hook);
  const uint16_t target = dos::Offset(reinterpret_cast<const void*>(&ax_interrupt_entry));
  const uint16_t relative = static_cast<uint16_t>(target - (at + 3));
  hook.entry[0] = kNearCall;
  hook.entry[1] = static_cast<uint8_t>(relative);
  hook.entry[2] = static_cast<uint8_t>(relative >> 8);
  hook.entry[3] = kNop;
  return FarPointer{at, dos::Segment()};
}

// Every copy of a .COM program has the same image, so a hook sits at the
// same offset in each.
FarPointer InterruptEntryIn(const InterruptHook& hook, uint16_t pspSegment) {
  return FarPointer{dos::Offset(&hook), pspSegment};
}

}  // namespace plat
