// Shared set-up for hibuna's tests on the simulated PC (sim::Pc). Test
// sources are compiled with the program's Shift-JIS execution charset, so
// quoted Japanese texts here are the bytes the program writes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "far_pointer_print.h"
#include "pc.h"
#include "platform.h"
#include "sim.h"

namespace sim {
inline void PrintTo(const PortAccess& a, std::ostream* out) {
  char text[24];
  snprintf(text, sizeof text, "%s %02Xh,%02Xh", a.in ? "IN" : "OUT", a.port, a.value);
  *out << text;
}
}  // namespace sim

namespace hibuna_test {

constexpr uint8_t kKeyboard = 0x09, kCopyLink = 0xE0;
constexpr plat::FarPointer kNowhere{0, 0};

inline const std::string kInstalled = " \"hibuna\" AX版  Ver 1.00  752 Byte 常駐しました";
inline const std::string kRemoved = "常駐しているので解放しました  ";
inline const std::string kRefused = "後から常駐したプログラムがINT 9を使っているので解放できません";
inline std::string FreeFailed(const char* digits) {
  return std::string("解放エラー CODE = ") + digits;
}

// The resident copy keeps 23 paragraphs, as the DOS build's copy does.
inline sim::Setup BaseSetup() {
  sim::Setup s;
  s.programName = "C:\\HIBUNA.COM";
  s.env = {{"COMSPEC", "C:\\COMMAND.COM"}, {"PATH", "C:\\"}};
  s.residentParagraphs = 23;
  return s;
}

// The port writes that start a tone with `divisor`.
inline std::vector<sim::PortAccess> ToneOn(uint16_t divisor) {
  return {sim::Out(0x43, 0xB6), sim::Out(0x42, static_cast<uint8_t>(divisor)),
          sim::Out(0x42, static_cast<uint8_t>(divisor >> 8)), sim::Out(0x61, 0x03)};
}

// The keyboard sends `byte`; the port accesses of the chain of handlers.
inline std::vector<sim::PortAccess> KeyAccesses(sim::Pc& pc, uint8_t byte) {
  pc.ClearPortLog();
  EXPECT_EQ(pc.Key(byte), "");
  return pc.PortLog();
}

// What a handler does with a byte: reads it and starts the tone; and a
// byte above 80h read in silence: the tone started and stopped at once.
inline std::vector<sim::PortAccess> Press(uint8_t byte) {
  std::vector<sim::PortAccess> a{sim::In(0x60, byte)};
  const std::vector<sim::PortAccess> tone = ToneOn(static_cast<uint16_t>((byte + 3) * 32));
  a.insert(a.end(), tone.begin(), tone.end());
  return a;
}
inline std::vector<sim::PortAccess> Pulse(uint8_t byte) {
  std::vector<sim::PortAccess> a = Press(byte);
  a.push_back(sim::Out(0x61, 0x00));
  return a;
}
inline const std::vector<sim::PortAccess> kSilenced{sim::Out(0x61, 0x00)};

inline std::string Outcome(const sim::Result& r) {
  return "exit " + std::to_string(r.exitCode) + (r.stayedResident ? ", resident" : "") +
         (r.failure.empty() ? "" : ", failure: " + r.failure);
}

// The memory blocks `psp` owns.
inline std::vector<sim::Block> OwnedBy(const sim::Pc& pc, uint16_t psp) {
  std::vector<sim::Block> owned;
  for (const sim::Block& b : pc.Blocks()) {
    if (b.owner == psp) owned.push_back(b);
  }
  return owned;
}

}  // namespace hibuna_test
