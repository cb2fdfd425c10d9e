// What a terminal (an xterm, as libvterm emulates it) shows for the bytes a
// Linux program sends it: rows of text, the cursor, each cell's look. The
// host tests read the programs' screens through it, and the writer's unit
// test compares it with the AX screen model. Where libvterm 0.1.4 and xterm
// differ in a way that matters here (an erase in reverse video), it follows
// xterm.
#pragma once

#include <stdint.h>

#include <string>

struct VTerm;

namespace host_test {

// One cell as the user sees it.
struct TerminalCell {
  std::string text;  // UTF-8; " " for an empty cell, "" for the second half of a wide one
  // A PC attribute as displayed (reverse video swapped in): foreground in
  // bits 0-2 with bold as bit 3, background in bits 4-6, blink as bit 7; the
  // terminal's own colours count as white on black.
  uint8_t attr = 0x07;
  bool reverse = false;
  bool otherLook = false;  // underline, italic, strike-through, another font or an RGB colour
};

class TerminalScreen {
 public:
  explicit TerminalScreen(int rows = 25, int columns = 80);
  ~TerminalScreen();
  TerminalScreen(TerminalScreen&& other) noexcept;
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  void Feed(const std::string& bytes);
  // A new size, as a terminal window resized by the user: what the terminal
  // keeps of its rows is libvterm's choice (it keeps the top left and the
  // cursor's row).
  void Resize(int rows, int columns);
  // Row r (from 1) in Shift-JIS, as the AX screen model's rows read
  // (characters without a Shift-JIS form dropped), trailing blanks removed.
  std::string Row(int r) const;
  // Row r in UTF-8, trailing blanks removed.
  std::string Text(int r) const;
  TerminalCell At(int row, int col) const;  // from 1
  int CursorRow() const;
  int CursorCol() const;
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // The window title last set (OSC 0 or 2), "" when none was.
  const std::string& Title() const { return title_; }
  int Bells() const { return bells_; }
  // All rows, numbered, and the cursor, for failure messages.
  std::string Dump() const;

 private:
  VTerm* vt_;
  int rows_, columns_;
  std::string title_;
  int bells_ = 0;
  void Connect();
  void Write(const std::string& bytes);
};

// The screen the bytes leave on a fresh terminal of that size.
TerminalScreen ScreenOf(const std::string& terminalOutput, int rows = 25, int columns = 80);

// A terminal that follows a program's output as it comes and is resized
// along with the program's terminal: Follow takes the whole output so far
// and feeds what it has not seen yet.
class FollowingScreen {
 public:
  explicit FollowingScreen(int rows = 25, int columns = 80) : screen_(rows, columns) {}
  const TerminalScreen& Follow(const std::string& output) {
    if (output.size() > fed_) {
      screen_.Feed(output.substr(fed_));
      fed_ = output.size();
    }
    return screen_;
  }
  void Resize(int rows, int columns) { screen_.Resize(rows, columns); }
  const TerminalScreen& screen() const { return screen_; }

 private:
  TerminalScreen screen_;
  size_t fed_ = 0;
};

// Checks that `bytes` hold only what the posix home sends a terminal: text
// (ASCII, UTF-8 without C1 controls), CR, LF, BS, BEL, and the sequences its
// writer emits (CSI with numbers and one of H A B C D J K L M m; ESC 7, ESC
// 8). With `terminalModes`, also those of the terminal layer: cursor shapes
// (CSI n SP q), cursor visibility (CSI ?25h/l), the alternate screen of a
// full-screen program (CSI ?1049h/l) and the default character set at the
// end (SI, ESC ( B). Returns "" or what the first foreign byte
// was and where.
std::string ForeignBytes(const std::string& bytes, bool terminalModes);

}  // namespace host_test
