// The AX console's language: what each byte a program writes asks of the
// console driver. Shift-JIS text, a few control bytes and the ANSI sequences
// the driver understands; everything else is shown or dropped as the driver
// does it.
//
// One parser serves every reader of that language (the AX screen model, the
// writer that turns it into a Linux terminal's language), so that they agree
// on what each byte means.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "sjis.h"

namespace console {

// The AX text screen.
constexpr int kRows = 25, kCols = 80;

// Shift-JIS byte classes.
using sjis::IsLead;
using sjis::IsTrail;

// What the console is asked to do.
enum class Op : uint8_t {
  kChar,      // show the one-byte character `byte` (20h-7Eh, 80h-FFh but lead bytes)
  kLead,      // the lead byte `byte` arrived; its character follows (kPair or kLoneLead)
  kPair,      // show the two-byte character `byte` (lead), `trail`
  kLoneLead,  // the lead byte `byte` came without a second byte: shown on its own
  kGlyph,     // a control byte the console does not act on: its glyph is shown
  kCr,
  kLf,
  kBackspace,  // one column left, nothing erased
  kRight,      // 0Ch: one column right
  kBell,
  kTab,
  kCursorTo,      // ESC[row;colH, ESC[row;colf: `n` row, `m` column, from 1, not clamped
  kUp,            // ESC[nA
  kDown,          // ESC[nB
  kForward,       // ESC[nC
  kBack,          // ESC[nD
  kEraseDisplay,  // ESC[nJ, `n` 0 (to the end), 1 (from the start) or 2 (all)
  kEraseLine,     // ESC[nK, likewise within the line
  kInsertLines,   // ESC[nL
  kDeleteLines,   // ESC[nM
  kGraphics,      // ESC[...m: `values[0..count)`, at least one
  kSave,          // ESC[s: cursor position
  kRestore,       // ESC[u
  kIgnored,       // a sequence or control byte the console does not act on
};

constexpr int kMaxParams = 16;

struct Action {
  Op op = Op::kIgnored;
  uint8_t byte = 0;   // kChar, kGlyph, kLead, kLoneLead; kPair: the lead byte
  uint8_t trail = 0;  // kPair: the second byte
  int n = 0;          // count (moves, lines: 1 or more), row (kCursorTo), mode (erases)
  int m = 0;          // kCursorTo: column
  int count = 0;      // kGraphics: number of values
  int values[kMaxParams] = {};
};

// Bytes in, actions out. A byte completes at most two actions: a lead byte
// left alone, then what the byte itself asks for.
class Parser {
 public:
  static constexpr int kMaxActions = 2;
  // Takes one byte; fills `out` with the actions it completes and returns how
  // many (0 while a sequence or a two-byte character is still open).
  int Put(uint8_t b, Action out[kMaxActions]);
  void Reset();

 private:
  enum class State : uint8_t { kText, kEscape, kSequence };
  static constexpr size_t kMaxParamBytes = 64;
  State state_ = State::kText;
  uint8_t lead_ = 0;  // a lead byte waiting for its second byte
  char params_[kMaxParamBytes] = {};
  size_t paramLength_ = 0;
  void Sequence(char final, Action* out) const;
  Action Text(uint8_t b);
};

}  // namespace console
