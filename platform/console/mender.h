// The AX console's language on consoles that speak it only in part.
//
// The programs write for the AX console driver. The consoles most people run
// the DOS build on today differ from it in a few of the sequences they send
// (measured by typing a file of sequences onto a screen full of text):
//
//   sequence    AX console                DOSBox 0.74     DOSBox-X (JEGA) DOS/V
//   ESC[0J, 1J  erase from (up to) the    the whole screen erased, the cursor home, on
//               cursor                    all three
//   ESC[2K      erase the whole line      erased from the cursor on only, on all three
//   ESC[nL      insert n blank lines      ignored         as the AX       ignored
//   ESC[0m      characters that follow    written without as the AX       as the AX
//               are white on black        colours (each
//                                         cell keeps its own)
//
// (DOSBox 0.74 writes characters without colours from its start until the
// first SGR, and after any SGR whose last value is 0; erases use the pen.)
//
// The mender stands between a home's console output and the console device
// and gives each of these the AX's meaning where the console does not: it
// rewrites the sequence into ones that every one of these consoles honours
// (ESC[K, ESC[B, CR, ESC[nC, cursor positioning, ESC[0;37m for ESC[0m) and
// does the rest itself through the BIOS: the rows below the cursor erased in
// the colours the console erased the cursor's row with, the rows moved down
// for a line insert.
//
// It finds out what the console does from the console itself, not from its
// name: the first time a program sends one of these sequences, the sequence
// goes to the console as written and the mender looks at the screen before
// and after (the cursor and the cells it can reach). A console that did what
// the AX does keeps getting the program's bytes exactly as written, forever;
// one that did not gets the screen put right at once (cells it should not
// have erased written back, the rest of the line erased, the rows moved) and
// the rewritten form from then on. A sequence whose effect would look the
// same either way (an erase of a line left of the cursor that is blank
// already, say) decides nothing, and the question stays open for the next
// one. So the probe never adds a byte on a console that honours the
// sequences and never leaves a mark on the screen of one that does not.
//
// Output that does not go to the console (a file, a pipe, a device) must not
// come here: it keeps every byte as written. The home decides that, once.
#pragma once

#include <stdint.h>

namespace console {

// What the home gives the mender: the console's text screen as the BIOS
// keeps it. Rows and columns count from 0; a cell is its character byte and
// its attribute byte (character | attribute << 8).
namespace device {

void Size(int16_t* rows, int16_t* columns);
void Cursor(int16_t* row, int16_t* column);
uint16_t Cell(int16_t row, int16_t column);
void SetCell(int16_t row, int16_t column, uint16_t cell);
// Rows `top` to the last become blanks in the colours of the cell at `row`,
// `column`.
void EraseRows(int16_t top, int16_t row, int16_t column);
// Rows `top` to the last move down by `lines` (the last ones fall off); the
// rows they leave keep what they held (the caller erases them).
void ScrollDown(int16_t top, int16_t lines);
// Cells `first` .. first + count - 1, in screen order from the top left
// corner, copied aside; false when there is no room for the copy.
bool SaveCells(int16_t first, int16_t count);
// How many of the saved cells now differ from their copy.
int16_t ChangedCells();
// Writes the saved cells back and forgets the copy.
void RestoreCells();
// Forgets the copy.
void ForgetCells();

}  // namespace device

class Mender {
 public:
  // Where the bytes go: the console, through the service the caller used.
  using Sink = void (*)(const char* bytes, uint16_t count);

  // Writes `bytes` to the console through `sink`, mending on the way the
  // sequences this console does not honour. A sequence may arrive in pieces
  // over several calls: its bytes are held until it is complete.
  void Write(const char* bytes, uint16_t count, Sink sink);

  // Sends a sequence still held (an incomplete one) as it stands: before a
  // child program writes to the console, and at the program's end.
  void Flush(Sink sink);

 private:
  // Where the bytes stand in the console's language. The mender follows
  // only what it needs of it: where an escape sequence begins and ends (as
  // console::Parser reads it: ESC [, parameter bytes 20h-3Fh, a final byte
  // 40h-7Eh; any other byte breaks it off). Text, Shift-JIS included, goes
  // out untouched, and an ESC never stands inside a two-byte character.
  // (The full parser's actions carry sixteen parameters each: too much for
  // the 16-bit build, which this is for.)
  enum class State : uint8_t { kText, kEscape, kSequence };
  // What the console does with one of the three sequences.
  enum class AnswerOf : uint8_t { kUnknown, kHonoured, kMended };
  // The sequences answered: ESC[0J, ESC[1J, ESC[2K, ESC[nL.
  enum class Kind : uint8_t { kEraseBelow, kEraseAbove, kEraseLine, kInsertLines };
  static constexpr uint8_t kHeldBytes = 16;

  void SendText(const char* bytes, uint16_t count, Sink sink);
  void SendWatched(const char* bytes, uint16_t count, Sink sink);
  void SendLead(Sink sink);
  bool Watching() const { return plainText_ == AnswerOf::kUnknown && afterReset_; }
  void Complete(Sink sink);
  void Answer(Kind kind, int16_t lines, Sink sink);
  static bool WouldShow(Kind kind, int16_t row, int16_t column, int16_t columns);
  void SendHeld(Sink sink);

  State state_ = State::kText;
  bool passing_ = false;        // the open sequence outgrew held_: it goes out as it comes
  char held_[kHeldBytes] = {};  // the open sequence's bytes, from its ESC
  uint8_t heldLength_ = 0;
  AnswerOf eraseDisplay_ = AnswerOf::kUnknown;  // 0J and 1J
  AnswerOf eraseLine_ = AnswerOf::kUnknown;
  AnswerOf insertLines_ = AnswerOf::kUnknown;
  AnswerOf plainText_ = AnswerOf::kUnknown;  // characters after ESC[0m
  // A console that gets ESC[0m wrong would write characters without colours
  // now: from the start, and after an SGR whose last value is 0.
  bool afterReset_ = true;
  uint8_t lead_ = 0;  // a lead byte waiting for its second byte (while watching)
};

}  // namespace console
