// The console output of the posix home: the AX console's language
// (console/language.h) turned into what an xterm-style terminal does the same
// with, so that the terminal shows what the AX screen would.
//
//   - text: Shift-JIS in the locale's charset (charset.h), one column for a
//     one-byte character, two for a two-byte one;
//   - CR, LF, BS (an xterm's BS erases nothing either) and BEL as they are;
//     0Ch as CSI C; TAB as the spaces the AX writes;
//   - ESC[2J as ESC[2J ESC[H (the AX homes the cursor, an xterm does not);
//     CUP, CUU/CUD/CUF/CUB with the values the AX arrives at (clamped to its
//     80x25); ED and EL 0-2 as they are; IL and DL followed by CR (the AX puts
//     the cursor in column 1); SGR rebuilt from the AX's pen (0 1 5 7 8,
//     colours 30-37 and 40-47; the AX's normal white on black is the
//     terminal's own colours); save and restore as an absolute CUP, or as
//     ESC 7 / ESC 8 while the position is not known;
//   - a control byte the AX does not act on as its control picture; every
//     sequence the AX does not understand is dropped (as the AX drops it),
//     and any ESC not starting one of the AX's sequences is dropped with it;
//   - the AX wraps as soon as column 80 is written, an xterm only at the next
//     character: while the column is known, a character that fills column 80
//     is followed by CR LF.
// Where a terminal's rules differ from the AX's and the position is known,
// the writer makes up the difference: an erase in reverse video is painted
// over with reverse blanks (an xterm erases to the background colour only),
// the other half of a two-byte character written or erased over by half is
// blanked (libvterm keeps it), and IL and DL leave nothing of their own below
// row 25 of a taller terminal.
//
// The column is not known at the start and after a child program (which
// writes to the terminal itself) until a CR, a CUP or an ESC[2J; the row not
// until a CUP or an ESC[2J; neither ever for output that is no terminal.
// Meanwhile characters pass plainly.
//
// On a terminal of 24 rows a full-screen program's 25 rows are shown with
// one of them left out (Show): a row that holds nothing at the time, row 17
// where it can be (the empty row between tovani's dump rows B0 and C0),
// else row 25, 12, 7 or another empty one. The program's bytes then go only
// into the model, and Show paints what changed since it last painted.
#pragma once

#include <stddef.h>

#include <string>

#include "language.h"
#include "screen.h"

namespace posix {

class TerminalWriter {
 public:
  // `terminalRows` gives the terminal's height where it matters (nullptr: 25).
  explicit TerminalWriter(int (*terminalRows)() = nullptr) : terminalRows_(terminalRows) {}

  // Whether the output goes to a terminal (the default). Into a pipe or a
  // file the translation is the same, but nothing is added to keep a
  // terminal's cursor in step with the AX's.
  void SetToTerminal(bool toTerminal) { toTerminal_ = toTerminal; }

  // Appends the terminal's bytes for `count` bytes of the AX console's
  // language to `out`. A sequence or a two-byte character may be split
  // across calls.
  void Write(const char* bytes, size_t count, std::string* out);

  // A character beyond Shift-JIS at the AX cursor, `cells` columns wide (1
  // or 2), as a two-byte character is written: in the model, and to the
  // terminal in the locale's charset.
  void WriteUnicode(uint32_t code, int cells, std::string* out);

  // A child program takes the terminal over: its screen, position and
  // colours are the child's from now on. The model starts afresh, so that
  // its row holds only what the program writes after the child.
  void ChildStarts();

  // Puts the program's screen back after the terminal was given to someone
  // else (the program was stopped and continued): all 25 rows when the
  // program cleared the screen and no child ran since (the model is then the
  // whole screen), otherwise the cursor's row at the terminal's cursor, from
  // its column 1.
  void Repaint(std::string* out);

  // The whole AX screen from the model: the terminal erased, all 25 rows
  // painted at its top left, the cursor and the pen where the program has
  // them. From then on the terminal shows the model (after a resize, when
  // the terminal has lost or moved what it showed).
  void RepaintScreen(std::string* out);

  // Where the program is about to wait or leave (the home's key waits): the
  // terminal is made to show its screen. With `squeeze` (a full-screen
  // program on a terminal of 24 rows) the 25 rows but one that holds
  // nothing, painted where they differ from what the terminal shows, the
  // cursor and the pen where the program has them; without it, after a time
  // with it, the whole screen again as RepaintScreen draws it. Nothing
  // otherwise, so that the bytes for a terminal of 25 rows or more are
  // those of Write alone.
  void Show(bool squeeze, std::string* out);

  // The terminal no longer shows what Show painted (resized, continued):
  // the next Show paints it all.
  void ForgetTerminal() { shadowKnown_ = false; }

  // The row Show leaves out of the model's 25, for the screen as it is now.
  int RowLeftOut() const;

  // Whether the model is the whole screen: an ESC[2J since the last child.
  bool ScreenIsModel() const { return screenIsModel_; }

  // The AX screen the program has written.
  const console::Screen& screen() const { return model_; }

 private:
  console::Parser parser_;
  console::Screen model_;
  int (*terminalRows_)();
  bool toTerminal_ = true;
  bool colKnown_ = false;         // the terminal's cursor column is the model's
  bool rowKnown_ = false;         // ... and its row (only with the column)
  bool screenIsModel_ = false;    // ESC[2J since the last child: the model is the screen
  bool savedKnown_ = true;        // the saved position was known when it was saved
  console::Pen terminalPen_;      // the terminal's SGR state ...
  bool terminalPenKnown_ = true;  // ... when known (the terminal starts with its own)
  // Show's 24 rows: whether they are in effect (the program's bytes go only
  // into the model), and what the terminal shows (when known).
  static constexpr int kShownRows = 24;
  bool squeezed_ = false;
  bool shadowKnown_ = false;
  console::Cell shadow_[kShownRows][console::kCols];

  void Act(const console::Action& a, std::string* out);
  void Character(const console::Action& a, std::string* out);
  void Cells(int width, const console::Action* a, uint32_t code, std::string* out);
  void Tab(int fromCol, const console::Cell* before, std::string* out);
  void BlankLeftHalf(const console::Cell& lead, std::string* out);
  void BlankRightHalf(const console::Cell& trail, int col, std::string* out);
  void Erased(const console::Action& a, int lines, std::string* out);
  void BelowRow25(const console::Action& a, int lines, std::string* out);
  void SetPen(const console::Pen& pen, std::string* out);
  void MoveTo(int row, int col, std::string* out) const;
  void BackToModelCursor(std::string* out);
  void PaintCells(int row, int from, int to, std::string* out);
  int LastShown(int row) const;
  int TerminalRows() const;
  void PaintSqueezed(std::string* out);
};

}  // namespace posix
