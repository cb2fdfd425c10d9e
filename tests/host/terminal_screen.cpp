/*
 * Feeds a program's output to a libvterm terminal and reads back the cells, rows and cursor it
 * leaves; a separate scan checks raw output for bytes outside a fixed set. Feed cuts its input
 * around erase sequences and passes the pieces to Write, which hands them to libvterm. At
 * translates one cell, and Text, Row and Dump build on it. The title and the bell count arrive
 * through callbacks that Connect registers. Callers count rows and columns from 1, libvterm from
 * 0.
 */
#include "terminal_screen.h"

#include <stdio.h>
#include <string.h>
#include <vterm.h>

#include "sjis_utf8.h"

namespace host_test {

namespace {

// ANSI colour numbers as PC attribute colours.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The lead byte carries the top bits, each further byte six more: U+65E5 gives 0xE0|0x06,
// 0x80|0x17, 0x80|0x25, that is E6 97 A5.
void AppendUtf8(uint32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// A terminal colour as a PC colour (0-7); false for anything beyond the
// eight ANSI colours.
bool PcColour(const VTermColor& c, bool foreground, uint8_t* pc) {
  // Tested before the index: a default colour is marked by a flag of its own and may be stored as
  // RGB, which the next test would reject.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
    *pc = foreground ? 7 : 0;
    return true;
  }
  // On false *pc keeps what the caller put there. Index 1 (ANSI red) becomes PC colour 4.
  if (!VTERM_COLOR_IS_INDEXED(&c) || c.indexed.idx > 7) return false;
  *pc = kAnsiToPc[c.indexed.idx];
  return true;
}

int OnSetProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_TITLE && value->string) *static_cast<std::string*>(user) = value->string;
  return 1;
}

}  // namespace

TerminalScreen::TerminalScreen(int rows, int columns) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  // An xterm keeps the alternate screen of full-screen programs apart.
  vterm_screen_enable_altscreen(vterm_obtain_screen(vt_), 1);
  // libvterm needs a reset before first use; coming before Connect, it reports nothing to this
  // object.
  vterm_screen_reset(vterm_obtain_screen(vt_), 1);
  Connect();
}

TerminalScreen::TerminalScreen(TerminalScreen&& other) noexcept
    : vt_(other.vt_),
      rows_(other.rows_),
      columns_(other.columns_),
      title_(std::move(other.title_)),
      bells_(other.bells_) {
  // Leaves one owner of the terminal, so the moved-from object's destructor frees nothing.
  other.vt_ = nullptr;
  Connect();
}

TerminalScreen::~TerminalScreen() {
  if (vt_) vterm_free(vt_);
}

// The callbacks carry this object's address, so they follow a move.
void TerminalScreen::Connect() {
  // Static because libvterm keeps the pointer, not a copy. All screens share the table; only the
  // user pointer tells them apart.
  static VTermScreenCallbacks callbacks = {};
  callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
    return OnSetProp(prop, value, &static_cast<TerminalScreen*>(user)->title_);
  };
  callbacks.bell = [](void* user) {
    ++static_cast<TerminalScreen*>(user)->bells_;
    return 1;
  };
  vterm_screen_set_callbacks(vterm_obtain_screen(vt_), &callbacks, this);
}

// xterm erases (ED, EL, IL, DL, ICH, DCH, ECH) to the background colour and
// drops reverse video; libvterm 0.1.4 keeps reverse video in what it erases.
// The screen follows xterm: such a sequence is fed with reverse video off.
void TerminalScreen::Feed(const std::string& bytes) {
  // Everything before start has been written; other sequences stay in the pending piece.
  size_t start = 0;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
    size_t end = i + 2;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] < 0x40) ++end;
    if (end >= bytes.size()) break;
    if (strchr("JKLM@PX", bytes[end]) != nullptr) {
      // Written first, so that the pen read next is the one in force at the erase. For ESC[7m a b
      // ESC[K the first six bytes go out, reverse reads true, and the erase is sent as ESC[27m
      // ESC[K ESC[7m, leaving later text reversed.
      Write(bytes.substr(start, i - start));
      VTermValue reverse{};
      vterm_state_get_penattr(vterm_obtain_state(vt_), VTERM_ATTR_REVERSE, &reverse);
      const std::string erase = bytes.substr(i, end + 1 - i);
      Write(reverse.boolean ? "\x1b[27m" + erase + "\x1b[7m" : erase);
      start = end + 1;
    }
    i = end;
  }
  Write(bytes.substr(start));
}

void TerminalScreen::Resize(int rows, int columns) {
  // rows_ and columns_ must change along with libvterm's size, as At checks its range against
  // them.
  vterm_set_size(vt_, rows, columns);
  rows_ = rows;
  columns_ = columns;
}

void TerminalScreen::Write(const std::string& bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  // Answers to reports (ESC[6n and the like) would go back to the program;
  // nobody reads them here.
  char drain[256];
  while (vterm_output_read(vt_, drain, sizeof drain) > 0) {
  }
}

TerminalCell TerminalScreen::At(int row, int col) const {
  TerminalCell out;
  VTermScreenCell cell{};
  // A position outside the screen reads as a blank in the default look, not as an error.
  if (row < 1 || row > rows_ || col < 1 || col > columns_ ||
      !vterm_screen_get_cell(vterm_obtain_screen(vt_), VTermPos{row - 1, col - 1}, &cell)) {
    out.text = " ";
    return out;
  }
  if (cell.chars[0] == static_cast<uint32_t>(-1)) {
    // The second half of a wide character: it looks as its first half does.
    out = At(row, col - 1);
    out.text = "";
    return out;
  }
  // An empty cell still goes through the colour code below, since an erase may have left it a
  // background.
  if (cell.chars[0] == 0) {
    out.text = " ";
  } else {
    // A base character and its combining marks; a full array has no terminating 0, hence both
    // conditions.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
      AppendUtf8(cell.chars[i], &out.text);
  }
  uint8_t fg = 7, bg = 0;
  // If the foreground is no PC colour the background is not looked at and stays 0; otherLook then
  // tells that attr is incomplete.
  const bool plainColours = PcColour(cell.fg, true, &fg) && PcColour(cell.bg, false, &bg);
  out.reverse = cell.attrs.reverse;
  // Swapped before packing, so attr holds the colours as seen: red on the default background,
  // reversed, goes from 4 on 0 to 0 on 4, giving 0x40.
  if (out.reverse) {
    const uint8_t swap = fg;
    fg = bg;
    bg = swap;
  }
  out.attr = static_cast<uint8_t>(fg | (bg << 4) | (cell.attrs.bold ? 0x08 : 0) |
                                  (cell.attrs.blink ? 0x80 : 0));
  out.otherLook = !plainColours || cell.attrs.underline || cell.attrs.italic || cell.attrs.strike ||
                  cell.attrs.font != 0;
  return out;
}

std::string TerminalScreen::Text(int r) const {
  std::string out;
  for (int c = 1; c <= columns_; ++c) out += At(r, c).text;
  const size_t end = out.find_last_not_of(' ');
  out.resize(end == std::string::npos ? 0 : end + 1);
  return out;
}

std::string TerminalScreen::Row(int r) const { return sjis::FromUtf8(Text(r)); }

int TerminalScreen::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int TerminalScreen::CursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

std::string TerminalScreen::Dump() const {
  std::string out;
  char line[64];
  for (int r = 1; r <= rows_; ++r) {
    snprintf(line, sizeof line, "%2d|", r);
    out += line + Text(r) + "\n";
  }
  snprintf(line, sizeof line, "cursor at row %d, column %d\n", CursorRow(), CursorCol());
  return out + line;
}

TerminalScreen ScreenOf(const std::string& terminalOutput, int rows, int columns) {
  TerminalScreen screen(rows, columns);
  screen.Feed(terminalOutput);
  return screen;
}

std::string ForeignBytes(const std::string& bytes, bool terminalModes) {
  // Past the end it gives -1, which equals no byte, so the lookahead below needs no length checks.
  auto at = [&](size_t i) -> int { return i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : -1; };
  auto foreign = [&](size_t i, const char* what) {
    char where[96];
    snprintf(where, sizeof where, "%s at byte %zu: ", what, i);
    std::string context;
    for (size_t k = i; k < bytes.size() && k < i + 12; ++k) {
      char hex[4];
      snprintf(hex, sizeof hex, "%02X ", static_cast<uint8_t>(bytes[k]));
      context += hex;
    }
    return where + context;
  };
  // Each accepted sequence leaves i on its last byte, and the loop steps past it.
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int b = at(i);
    if (b == 0x1B) {
      const int next = at(i + 1);
      if (next == '7' || next == '8') {
        ++i;
        continue;
      }
      if (terminalModes && next == '(' && at(i + 2) == 'B') {
        i += 2;
        continue;
      }
      if (next != '[') return foreign(i, "ESC not starting a writer's sequence");
      size_t j = i + 2;
      // compare throws if j exceeds the size; the '[' found at i + 1 guarantees it does not.
      if (terminalModes && bytes.compare(j, 3, "?25") == 0 &&
          (at(j + 3) == 'h' || at(j + 3) == 'l')) {
        i = j + 3;
        continue;
      }
      if (terminalModes && bytes.compare(j, 5, "?1049") == 0 &&
          (at(j + 5) == 'h' || at(j + 5) == 'l')) {
        i = j + 5;
        continue;
      }
      while ((at(j) >= '0' && at(j) <= '9') || at(j) == ';') ++j;
      if (terminalModes && at(j) == ' ' && at(j + 1) == 'q') {
        i = j + 1;
        continue;
      }
      // strchr also finds the terminating 0, so a NUL byte, like the end of input (-1), is ruled
      // out first.
      if (at(j) <= 0 || !strchr("HABCDJKLMm", at(j)))
        return foreign(i, "a sequence of no writer's");
      i = j;
    } else if (b == 0x0F && terminalModes) {
      continue;
    } else if (b < 0x20) {
      if (b == 0 || !strchr("\r\n\b\a", b)) return foreign(i, "a control byte");
    } else if (b == 0x7F) {
      return foreign(i, "DEL");
    } else if (b >= 0x80) {
      // One UTF-8 character; C1 controls (U+0080..U+009F) a UTF-8 terminal may act on.
      const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
      if (length == 0) return foreign(i, "a byte that starts no UTF-8 character");
      // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. C2 9B
      // gives 2, then (2 << 6) | 0x1B = 0x9B, reported below as a C1 control.
      uint32_t c = static_cast<uint32_t>(b & (0x3F >> (length - 1)));
      for (int k = 1; k < length; ++k) {
        const int t = at(i + k);
        // Input that ends inside a character is caught here too, as -1 is below 0x80.
        if (t < 0x80 || t > 0xBF) return foreign(i, "broken UTF-8");
        c = (c << 6) | static_cast<uint32_t>(t & 0x3F);
      }
      if (c < 0xA0) return foreign(i, "a C1 control");
      i += static_cast<size_t>(length - 1);
    }
  }
  return "";
}

}  // namespace host_test
