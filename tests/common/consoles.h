// One run of a program on every console the DOS build meets: standard
// output redirected (the bytes the program writes, and the AX's screen of
// them), the AX's console, DOSBox 0.74's, DOSBox-X's and a DOS/V machine's
// (whose screen is what its BIOS drew from the V-text buffer). The AX's
// console must get the very bytes of the redirected run, and every console
// must end with the AX's screen of them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sim.h"

namespace test_common {

inline const char* ConsoleName(sim::Console console) {
  switch (console) {
    case sim::Console::kRedirected: return "redirected";
    case sim::Console::kAx: return "the AX's console";
    case sim::Console::kDosBox: return "DOSBox 0.74's console";
    case sim::Console::kDosBoxX: return "DOSBox-X's console";
    case sim::Console::kDosV: return "a DOS/V console";
  }
  return "?";
}

// The cells (character and attribute) and the cursor, for comparing screens.
inline std::string Cells(const sim::Screen& screen) {
  std::string out;
  for (int row = 1; row <= sim::Screen::kRows; ++row) {
    for (int col = 1; col <= sim::Screen::kCols; ++col) {
      out += static_cast<char>(screen.At(row, col).ch);
      out += static_cast<char>(screen.At(row, col).attr);
    }
  }
  return out + " cursor " + std::to_string(screen.CursorRow()) + "," +
         std::to_string(screen.CursorCol());
}

// Every console the DOS build meets.
constexpr sim::Console kConsoles[] = {sim::Console::kAx, sim::Console::kDosBox,
                                      sim::Console::kDosBoxX, sim::Console::kDosV};

// Runs `setup` redirected and on every console; `what` names the case in
// failure messages.
inline void ExpectTheAxScreenOnEveryConsole(sim::Setup setup, const std::string& what) {
  setup.console = sim::Console::kRedirected;
  const sim::Result redirected = sim::Run(setup);
  for (const sim::Console console : kConsoles) {
    setup.console = console;
    const sim::Result r = sim::Run(setup);
    EXPECT_EQ(r.failure, redirected.failure) << what << " on " << ConsoleName(console);
    if (console == sim::Console::kAx) {
      EXPECT_EQ(r.console, redirected.console) << what << ": the AX's console got other bytes";
    }
    EXPECT_EQ(Cells(r.screen), Cells(redirected.screen))
        << what << " on " << ConsoleName(console) << "\n--- the AX's screen\n"
        << redirected.screen.Dump() << "--- " << ConsoleName(console) << "\n"
        << r.screen.Dump();
  }
}

}  // namespace test_common
