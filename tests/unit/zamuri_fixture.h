// Shared set-up for zamuri's tests on the simulated PC (sim::Pc). Test
// sources are compiled with the program's Shift-JIS execution charset, so
// quoted Japanese texts here are the bytes the program writes.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "far_pointer_print.h"
#include "pc.h"
#include "platform.h"
#include "sim.h"

namespace zamuri_test {

constexpr uint16_t kBlank = 0x0720;
constexpr uint16_t kDot = 0x072E;

// The vectors the copy and a later run share, and the hooked ones.
constexpr uint8_t kTimer = 0x08, kKeyboard = 0x09, kIntercept = 0x15;
constexpr uint8_t kCopyLink = 0x7C, kOldTimer = 0x7D, kOldKeyboard = 0x7E;

inline const std::string kInstalledTitle = "Screen Saver 'ザムリ' Ver 1.00";
inline const std::string kRemovedMessage = "スクリーンセーバ 'ザムリ' Ver 1.00  解放しました\r\n";
inline const std::string kRefusedMessage =
    "スクリーンセーバ 'ザムリ' Ver 1.00  "
    "後から常駐したプログラムがINT 8かINT 9を使っているので解放できません\r\n";

inline std::string InstalledMessage(int residentBytes, long seconds) {
  char numbers[64];
  snprintf(numbers, sizeof numbers, " %dByte", residentBytes);
  char interval[32];
  snprintf(interval, sizeof interval, "%ld", seconds);
  return kInstalledTitle + numbers + "常駐 動作ｲﾝﾀｰﾊﾞﾙ約" + interval + "秒\r\n";
}

inline sim::Setup BaseSetup() {
  sim::Setup s;
  s.programName = "C:\\ZAMURI.COM";
  s.env = {{"COMSPEC", "C:\\COMMAND.COM"}, {"PATH", "C:\\"}};
  return s;
}

inline uint16_t Word(uint8_t character, uint8_t attribute) {
  return static_cast<uint16_t>(attribute << 8 | character);
}

// A screen of text: each row a line of letters and digits in an attribute
// of its own, the rest blank.
inline std::vector<uint16_t> TextScreen() {
  std::vector<uint16_t> cells(plat::kScreenCells, kBlank);
  for (int row = 0; row < 25; ++row) {
    const std::string line = "Row " + std::to_string(row + 1) + ": the quick brown fox jumps";
    for (size_t c = 0; c < line.size(); ++c) {
      cells[row * 80 + c] = Word(static_cast<uint8_t>(line[c]), static_cast<uint8_t>(0x07 + row));
    }
  }
  return cells;
}

// Every byte in many attributes, blinking ones and dots among them: a
// screen a restore must bring back word for word.
inline std::vector<uint16_t> AllBytesScreen() {
  std::vector<uint16_t> cells(plat::kScreenCells);
  for (int i = 0; i < plat::kScreenCells; ++i) {
    cells[i] = Word(static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i / 7));
  }
  return cells;
}

// Cells that differ between two screens.
inline int Differences(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

// The run's outcome in one line, for failure messages.
inline std::string Outcome(const sim::Result& r) {
  return "exit " + std::to_string(r.exitCode) + (r.stayedResident ? ", resident" : "") +
         (r.failure.empty() ? "" : ", failure: " + r.failure);
}

}  // namespace zamuri_test
