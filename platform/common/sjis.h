// Shift-JIS byte classes as the AX reads them, for the whole platform layer
// (the homes, the host file layer, the console's language and its mender,
// the test tools): a lead byte (81h-9Fh, E0h-FCh) begins a two-byte
// character, whose second byte is 40h-FCh but 7Fh. The programs keep their
// own tests, some of them deliberately different (tovani's dump takes
// FDh as a lead byte too).
#pragma once

#include <stdint.h>

namespace sjis {

constexpr bool IsLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool IsTrail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

}  // namespace sjis
