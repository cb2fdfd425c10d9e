// hibuna: a resident key-tone program. The first run installs a resident
// copy that sounds the PC speaker on every key press, at a pitch set by the
// key's scan code, and stays resident; a run while a copy is resident
// removes it. The link between the copy and a later run is vector E0h,
// which is never invoked: it points at the copy's record (keytone.h).
//
// Not resident: this file is the installing and removing run only.
#include "keytone.h"
#include "platform.h"

namespace hibuna {
namespace {

constexpr uint8_t kKeyboardVector = 0x09;
constexpr uint8_t kCopyLink = 0xE0;
constexpr uint16_t kPspEnvironment = 0x2C;

// Keyboard repeat at installation: 250 ms before the first repeat, then 30
// repeats a second, the fastest there is.
constexpr uint8_t kShortestDelay = 0x00;
constexpr uint8_t kFastestRate = 0x00;

// Through DOS print-string: each ends in its "$".
constexpr char kInstalled[] =
    " \"hibuna\" AX版  Ver 1.00"
    "  752 Byte 常駐しました$";
constexpr char kFreeFailed[] = "解放エラー CODE = ";
constexpr char kRefused[] = "後から常駐したプログラムがINT 9を使っているので解放できません$";
// Through handle 1, exactly 30 bytes.
constexpr char kRemoved[] = "常駐しているので解放しました  ";
constexpr uint16_t kRemovedBytes = 30;
static_assert(sizeof kRemoved - 1 == kRemovedBytes, "the removal message is 30 bytes");

constexpr uint8_t kRefusedExitCode = 1;
constexpr uint8_t kFreeFailedExitCode = 0x24;

// A word of the record a vector points at; the offset wraps in its segment.
uint16_t RecordWord(plat::FarPointer record, uint16_t at) {
  return plat::ReadFarWord(
      plat::FarPointer{static_cast<uint16_t>(record.offset + at), record.segment});
}

[[noreturn]] void Install() {
  const plat::FarPointer old = plat::ReadVectorTable(kKeyboardVector);
  ResidentRecord.oldKeyboardVector = old;
  KeyToneHook.previous = old;
  plat::WriteVectorTable(kKeyboardVector, plat::LeanInterruptEntry(KeyToneHook, KeyToneHandler));
  plat::SetVector(kCopyLink, plat::FarAddressOf(ResidentRecord));
  const uint16_t psp = plat::PspSegment();
  ResidentRecord.pspSegment = psp;
  ResidentRecord.environmentSegment = plat::ReadFarWord(plat::FarPointer{kPspEnvironment, psp});
  plat::PrintString(kInstalled);
  plat::SetKeyboardRepeat(kShortestDelay, kFastestRate);
  plat::StayResident(0);
}

// A free failed with DOS error `code`: the error in two characters, each
// byte of the code with 30h OR-ed in (error 9 is "09"), and exit code 24h,
// what MS-DOS's print-string leaves in AL. It is given as such, not taken
// from AL: DOSBox's print-string leaves AL alone, and a failed removal
// would end with 0 there, as if it had worked. INT 9 is already restored by then, and
// the record may lie in memory already given back: vector E0h is cleared,
// so that a later run installs afresh instead of taking that memory for a
// resident copy.
[[noreturn]] void FreeFailed(uint16_t code) {
  plat::WriteVectorTable(kCopyLink, plat::FarPointer{0, 0});
  char text[sizeof kFreeFailed + 3];
  uint16_t n = 0;
  for (; kFreeFailed[n] != '\0'; ++n) text[n] = kFreeFailed[n];
  text[n++] = static_cast<char>((code >> 8) | 0x30);
  text[n++] = static_cast<char>((code & 0xFF) | 0x30);
  text[n++] = '$';
  text[n] = '\0';
  plat::PrintString(text);
  plat::Exit(kFreeFailedExitCode);
}

// The copy may be removed only while INT 9 leads straight to its handler.
// Once another resident program has hooked INT 9 after it, that program's
// chain goes on into the copy: freeing it would leave the chain jumping
// into freed memory. Then nothing is changed and the copy stays.
[[noreturn]] void Remove(plat::FarPointer record) {
  if (plat::ReadVectorTable(kKeyboardVector) !=
      plat::LeanInterruptEntryIn(KeyToneHook, record.segment)) {
    plat::PrintString(kRefused);
    plat::Exit(kRefusedExitCode);
  }
  plat::WriteVectorTable(kKeyboardVector, plat::FarPointer{RecordWord(record, kRecordOldOffset),
                                                           RecordWord(record, kRecordOldSegment)});
  plat::OutPort(kSpeaker, kSpeakerOff);
  const uint16_t psp = RecordWord(record, kRecordPsp);
  const uint16_t environment = RecordWord(record, kRecordEnvironment);
  int result = plat::FreeResidentCopy(psp);
  if (result == 0) result = plat::FreeResidentEnvironment(environment);
  if (result < 0) FreeFailed(static_cast<uint16_t>(-result));
  plat::WriteVectorTable(kCopyLink, plat::FarPointer{0, 0});
  plat::ConsoleWrite(kRemoved, kRemovedBytes);
  plat::Exit(0);
}

}  // namespace
}  // namespace hibuna

int plat::ProgramMain(int, char**) {
  const plat::FarPointer link = plat::GetVector(hibuna::kCopyLink);
  if (plat::ReadFarWord(link) == hibuna::kSignature) hibuna::Remove(link);
  hibuna::Install();
}
