// Resident: the record, the key-tone handler and its state, in the order
// they keep in the DOS image (keytone.h). Runs inside the keyboard
// interrupt on the interrupted program's stack: a straight path of port
// accesses and two bytes of static data, nothing else (a lean hook's body,
// checked by the DOS build).
#include "keytone.h"

namespace hibuna {

AX_RESIDENT_PLACE(01) CopyRecord ResidentRecord = {kSignature, 0, 0, {0, 0}};

AX_LEAN_INTERRUPT_BODY(02) void KeyToneHandler() {
  if (ToneOn == 1) {
    plat::OutPort(kSpeaker, kSpeakerOff);
    ToneOn = 0;
    return;
  }
  LastScanCode = plat::InPort(kKeyboardData);
  const uint16_t divisor = static_cast<uint16_t>((LastScanCode + 3) * 32);
  plat::OutPort(kTimerControl, kChannel2SquareWave);
  plat::OutPort(kTimer2Count, static_cast<uint8_t>(divisor));
  plat::OutPort(kTimer2Count, static_cast<uint8_t>(divisor >> 8));
  plat::OutPort(kSpeaker, kSpeakerOn);
  ToneOn = 1;
  if (LastScanCode > 0x80) {
    plat::OutPort(kSpeaker, kSpeakerOff);
    ToneOn = 0;
  }
}

AX_RESIDENT_PLACE(03) plat::LeanInterruptHook KeyToneHook;

AX_RESIDENT_PLACE(04) uint8_t ToneOn = 0;
AX_RESIDENT_PLACE(05) uint8_t LastScanCode = 0;

}  // namespace hibuna
