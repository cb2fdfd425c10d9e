// hibuna's resident part: the record a later run finds the copy by, the
// key-tone handler on INT 9, and the handler's two bytes of state. In the
// DOS build they lie in this order right after the program's 3-byte start
// jump: the record at offset 103h, the handler's body, its entry (which
// ends in the far jump to the previous INT 9 handler), ToneOn,
// LastScanCode. The copy keeps nothing else.
#pragma once

#include <stdint.h>

#include "platform.h"

namespace hibuna {

// The first word of the record; a copy counts as resident when vector E0h
// points at it.
constexpr uint16_t kSignature = 0x8FED;

// The record, 10 bytes with no padding: vector E0h points at its first byte.
struct __attribute__((packed)) CopyRecord {
  uint16_t signature;                  // kSignature (the bytes EDh 8Fh)
  uint16_t pspSegment;                 // of the resident copy
  uint16_t environmentSegment;         // of the copy's environment block, kept while resident
  plat::FarPointer oldKeyboardVector;  // INT 9 as it was before installation
};
static_assert(sizeof(CopyRecord) == 10, "the record's layout");

// Where a later run reads the record's fields, from the address in vector E0h.
constexpr uint16_t kRecordPsp = 2;
constexpr uint16_t kRecordEnvironment = 4;
constexpr uint16_t kRecordOldOffset = 6;
constexpr uint16_t kRecordOldSegment = 8;

extern CopyRecord ResidentRecord;

// The ports the handler uses.
constexpr uint16_t kKeyboardData = 0x60;  // the byte the keyboard sent
constexpr uint16_t kTimerControl = 0x43;
constexpr uint16_t kTimer2Count = 0x42;        // channel 2's divisor, low byte then high byte
constexpr uint16_t kSpeaker = 0x61;            // written whole: timer 2 gate and speaker data
constexpr uint8_t kChannel2SquareWave = 0xB6;  // channel 2, low then high byte, mode 3, binary
constexpr uint8_t kSpeakerOn = 0x03;
constexpr uint8_t kSpeakerOff = 0x00;

// 1 while a tone sounds, else 0; starts at 0.
extern uint8_t ToneOn;
// The byte the handler last read from the keyboard; starts at 0.
extern uint8_t LastScanCode;

// The handler's body, on every keyboard interrupt (one for every byte the
// keyboard sends). While a tone sounds it switches the speaker off and
// leaves the byte unread. Otherwise it reads the byte and starts a tone
// with the divisor (byte + 3) x 32; a byte above 80h (a release or a
// prefix byte) switches it off again at once. It never consumes the byte:
// the entry passes every interrupt on to the previous handler.
void KeyToneHandler();

// The handler's entry on INT 9; its `previous` (the target of the far jump
// that ends the handler) is the INT 9 vector found at installation.
extern plat::LeanInterruptHook KeyToneHook;

}  // namespace hibuna
