#include "terminal_writer.h"

#include <stdio.h>

#include "charset.h"

namespace posix {

namespace {

using console::Action;
using console::Cell;
using console::kCols;
using console::kRows;
using console::Op;
using console::Pen;

// DECSC and DECRC, ESC 7 and ESC 8 (every VT100 terminal has them; libvterm
// 0.1.4 lacks CSI s and CSI u).
constexpr char kSaveCursor[] = "\0337";
constexpr char kRestoreCursor[] = "\0338";

// PC attribute colours as ANSI colour numbers.
constexpr char kPcToAnsi[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

void Csi(int n, char final, std::string* out) {
  char sequence[32];
  snprintf(sequence, sizeof sequence, "\x1b[%d%c", n, final);
  out->append(sequence);
}

// The SGR sequence that sets the terminal to `pen` from any state. The AX's
// normal colours, white on black, are the terminal's own; conceal is SGR 8
// and also the background colour as the foreground (without bold), as the AX
// shows it.
void AppendPen(const Pen& pen, std::string* out) {
  out->append("\x1b[0");
  if ((pen.attr & 0x08) && !pen.conceal) out->append(";1");
  if (pen.attr & 0x80) out->append(";5");
  if (pen.reverse) out->append(";7");
  if (pen.conceal) out->append(";8");
  const int bg = (pen.attr >> 4) & 0x07;
  const int fg = pen.conceal ? bg : pen.attr & 0x07;
  if (fg != 7 || pen.conceal) {
    out->append(";3");
    out->push_back(kPcToAnsi[fg]);
  }
  if (bg != 0) {
    out->append(";4");
    out->push_back(kPcToAnsi[bg]);
  }
  out->push_back('m');
}

// The pen a cell was written with, as far as the cell shows it.
Pen PenOf(const Cell& cell) {
  Pen pen;
  const uint8_t a = cell.attr;
  pen.reverse = cell.reverse;
  pen.attr =
      cell.reverse ? static_cast<uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a >> 4) & 0x07)) : a;
  return pen;
}

bool IsPlainBlank(const Cell& cell) {
  return cell.ch == ' ' && cell.wide == 0 && cell.attr == 0x07 && !cell.reverse;
}

}  // namespace

int TerminalWriter::TerminalRows() const { return terminalRows_ ? terminalRows_() : kRows; }

void TerminalWriter::Write(const char* bytes, size_t count, std::string* out) {
  Action actions[console::Parser::kMaxActions];
  for (size_t i = 0; i < count; ++i) {
    const int n = parser_.Put(static_cast<uint8_t>(bytes[i]), actions);
    for (int k = 0; k < n; ++k) {
      if (squeezed_) {  // the model only; Show paints it (a bell rings at once)
        model_.Apply(actions[k]);
        if (actions[k].op == Op::kBell) out->push_back('\a');
        continue;
      }
      Act(actions[k], out);
      // Output that is no terminal has no cursor to keep in step: nothing
      // is added for one (no CR LF at column 80, no repainted blanks).
      if (!toTerminal_) colKnown_ = rowKnown_ = false;
    }
  }
}

void TerminalWriter::ChildStarts() {
  model_.Erase();
  colKnown_ = rowKnown_ = false;
  screenIsModel_ = false;
  squeezed_ = shadowKnown_ = false;
  terminalPenKnown_ = false;
}

void TerminalWriter::SetPen(const Pen& pen, std::string* out) {
  if (terminalPenKnown_ && terminalPen_ == pen) return;
  AppendPen(pen, out);
  terminalPen_ = pen;
  terminalPenKnown_ = true;
}

void TerminalWriter::MoveTo(int row, int col, std::string* out) const {
  char sequence[32];
  snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, col);
  out->append(sequence);
}

void TerminalWriter::BackToModelCursor(std::string* out) {
  MoveTo(model_.CursorRow(), model_.CursorCol(), out);
  SetPen(model_.pen(), out);
}

void TerminalWriter::Act(const Action& a, std::string* out) {
  const int row = model_.CursorRow(), col = model_.CursorCol();
  const int scrolls = model_.Scrolls();
  switch (a.op) {
    case Op::kChar:
    case Op::kGlyph:
    case Op::kLoneLead:
    case Op::kPair: Character(a, out); break;
    case Op::kLead:
      // The AX moves a two-byte character that would start in column 80 to
      // the next line when its first byte arrives.
      model_.Apply(a);
      if (col == kCols && colKnown_) out->append("\r\n");
      break;
    case Op::kCr:
      model_.Apply(a);
      out->push_back('\r');
      colKnown_ = true;
      break;
    case Op::kLf:
      model_.Apply(a);
      out->push_back('\n');
      break;
    case Op::kBackspace:
      model_.Apply(a);
      out->push_back('\b');
      break;
    case Op::kBell:
      model_.Apply(a);
      out->push_back('\a');
      break;
    case Op::kRight:
      model_.Apply(a);
      // In column 80 the AX stays; a wider terminal would not.
      if (!colKnown_ || model_.CursorCol() != col) out->append("\x1b[C");
      break;
    case Op::kTab: {
      Cell before[kCols];
      for (int c = 1; c <= kCols; ++c) before[c - 1] = model_.At(row, c);
      if (colKnown_ && col > 1 && before[col - 1].wide == 2) BlankLeftHalf(before[col - 2], out);
      SetPen(model_.pen(), out);
      model_.Apply(a);
      Tab(col, before, out);
      break;
    }
    case Op::kCursorTo:
      model_.Apply(a);
      MoveTo(model_.CursorRow(), model_.CursorCol(), out);
      colKnown_ = rowKnown_ = true;
      break;
    case Op::kUp:
    case Op::kDown:
    case Op::kForward:
    case Op::kBack: {
      model_.Apply(a);
      // The distance the AX moved, where the position is known: the AX stops
      // at its 80x25 and a larger terminal would not.
      int n = a.n;
      if (a.op == Op::kUp && rowKnown_) n = row - model_.CursorRow();
      if (a.op == Op::kDown && rowKnown_) n = model_.CursorRow() - row;
      if (a.op == Op::kForward && colKnown_) n = model_.CursorCol() - col;
      if (a.op == Op::kBack && colKnown_) n = col - model_.CursorCol();
      static constexpr char kFinal[] = {'A', 'B', 'C', 'D'};
      if (n > 0) Csi(n, kFinal[static_cast<int>(a.op) - static_cast<int>(Op::kUp)], out);
      break;
    }
    case Op::kEraseDisplay:
    case Op::kEraseLine: {
      // An erase that starts on the second half of a two-byte character, or
      // ends on the first half of one, blanks the whole character on the AX.
      const bool leftHalf = colKnown_ && a.n == 0 && col > 1 && model_.At(row, col).wide == 2;
      const bool rightHalf = colKnown_ && a.n == 1 && col < kCols && model_.At(row, col).wide == 1;
      const Cell lead = model_.At(row, col - 1), trail = model_.At(row, col + 1);
      SetPen(model_.pen(), out);
      model_.Apply(a);
      Csi(a.n, a.op == Op::kEraseDisplay ? 'J' : 'K', out);
      if (a.op == Op::kEraseDisplay && a.n == 2) {
        out->append("\x1b[H");
        colKnown_ = rowKnown_ = true;
        screenIsModel_ = true;
      }
      Erased(a, 0, out);
      if (leftHalf) BlankLeftHalf(lead, out);
      if (rightHalf) {
        out->append("\x1b[C");
        BlankRightHalf(trail, col + 1, out);
        out->push_back('\b');
      }
      break;
    }
    case Op::kInsertLines:
    case Op::kDeleteLines: {
      SetPen(model_.pen(), out);
      // The number of lines the AX moves: no more than there are below.
      const int lines = rowKnown_ && a.n > kRows - row + 1 ? kRows - row + 1 : a.n;
      model_.Apply(a);
      Csi(lines, a.op == Op::kInsertLines ? 'L' : 'M', out);
      out->push_back('\r');
      colKnown_ = true;
      BelowRow25(a, lines, out);
      Erased(a, lines, out);
      break;
    }
    case Op::kGraphics:
      model_.Apply(a);
      SetPen(model_.pen(), out);
      break;
    case Op::kSave:
      model_.Apply(a);
      // A known position is the model's to keep; otherwise the terminal's.
      savedKnown_ = rowKnown_;
      if (!savedKnown_) out->append(kSaveCursor);
      break;
    case Op::kRestore:
      model_.Apply(a);
      if (savedKnown_) {
        MoveTo(model_.CursorRow(), model_.CursorCol(), out);
        colKnown_ = rowKnown_ = true;
      } else {
        // ESC 8 brings the SGR state of ESC 7 back too: the pen follows.
        out->append(kRestoreCursor);
        terminalPenKnown_ = false;
        SetPen(model_.pen(), out);
        colKnown_ = rowKnown_ = false;
      }
      break;
    case Op::kIgnored: break;
  }
  // On a terminal of another height the AX's scrolling row is not the
  // terminal's; on a shorter one the AX's row 25 is past the terminal's end.
  if (rowKnown_ && (model_.Scrolls() != scrolls || model_.CursorRow() > kShownRows) &&
      TerminalRows() != kRows)
    rowKnown_ = false;
}

void TerminalWriter::Character(const Action& a, std::string* out) {
  Cells(a.op == Op::kPair ? 2 : 1, &a, 0, out);
}

void TerminalWriter::WriteUnicode(uint32_t code, int cells, std::string* out) {
  if (squeezed_) {
    model_.PutUnicode(code, cells);
    return;
  }
  // The AX moves a wide character that would start in column 80 to the next
  // line, as a two-byte one.
  if (cells == 2 && model_.CursorCol() == kCols) {
    Action cr, lf;
    cr.op = Op::kCr;
    lf.op = Op::kLf;
    model_.Apply(cr);
    model_.Apply(lf);
    if (colKnown_) out->append("\r\n");
  }
  Cells(cells, nullptr, code, out);
  if (!toTerminal_) colKnown_ = rowKnown_ = false;
}

// A character of `width` cells: the action `a` of the AX's language, or
// (without one) the Unicode character `code`.
void TerminalWriter::Cells(int width, const Action* a, uint32_t code, std::string* out) {
  const int row = model_.CursorRow(), col = model_.CursorCol();
  // Written over half of a two-byte character, the AX blanks its other half.
  const bool leftHalf = colKnown_ && col > 1 && model_.At(row, col).wide == 2;
  const bool rightHalf =
      colKnown_ && col + width <= kCols && model_.At(row, col + width - 1).wide == 1;
  const Cell lead = model_.At(row, col - 1), trail = model_.At(row, col + width);
  if (leftHalf) BlankLeftHalf(lead, out);
  SetPen(model_.pen(), out);
  if (a == nullptr) {
    model_.PutUnicode(code, width);
    AppendUnicode(code, width, out);
  } else {
    model_.Apply(*a);
    if (a->op == Op::kPair)
      AppendTwoByte(a->byte, a->trail, out);
    else
      AppendOneCell(a->byte, out);
  }
  if (rightHalf) BlankRightHalf(trail, col + width, out);
  // The AX's cursor went on to the next line as the character filled column
  // 80; an xterm's waits in column 80 for the next character.
  const bool wrapped = model_.CursorCol() <= col;
  if (wrapped && colKnown_) out->append("\r\n");
}

// The first half of a two-byte character left of the terminal's cursor, as
// a blank; the cursor ends where it was.
void TerminalWriter::BlankLeftHalf(const Cell& lead, std::string* out) {
  out->push_back('\b');
  SetPen(PenOf(lead), out);
  out->push_back(' ');
}

// The second half of a two-byte character under the terminal's cursor, in
// column `col`, as a blank; the cursor ends where it was.
void TerminalWriter::BlankRightHalf(const Cell& trail, int col, std::string* out) {
  SetPen(PenOf(trail), out);
  out->push_back(' ');
  if (col < kCols) {
    out->push_back('\b');
  } else {
    // A space in column 80 leaves an xterm's cursor waiting to wrap; CR and
    // CUF bring it back without one.
    out->push_back('\r');
    Csi(kCols - 1, 'C', out);
  }
}

void TerminalWriter::Tab(int fromCol, const Cell* before, std::string* out) {
  const int toCol = model_.CursorCol();
  if (toCol > fromCol) {
    out->append(static_cast<size_t>(toCol - fromCol), ' ');
    if (colKnown_ && before[toCol - 2].wide == 1) BlankRightHalf(before[toCol - 1], toCol, out);
    return;
  }
  // The spaces reached column 80 and the AX wrapped.
  out->append(static_cast<size_t>(kCols - fromCol + 1), ' ');
  if (colKnown_) out->append("\r\n");
}

// After an erase in reverse video: an xterm erases to the background colour
// and drops reverse video, the AX erases to the reverse colours. The cells
// the AX erased are painted over from the model.
void TerminalWriter::Erased(const Action& a, int lines, std::string* out) {
  if (!model_.pen().reverse || !rowKnown_) return;
  const int row = model_.CursorRow(), col = model_.CursorCol();
  auto paint = [&](int r, int from, int to) {
    MoveTo(r, from, out);
    PaintCells(r, from, to, out);
  };
  auto paintRows = [&](int from, int to) {
    for (int r = from; r <= to; ++r) paint(r, 1, kCols);
  };
  switch (a.op) {
    case Op::kEraseDisplay:
      if (a.n == 0) {
        paint(row, col, kCols);
        paintRows(row + 1, kRows);
      } else if (a.n == 1) {
        paintRows(1, row - 1);
        paint(row, 1, col);
      } else {
        paintRows(1, kRows);
      }
      break;
    case Op::kEraseLine:
      if (a.n == 0) {
        paint(row, col, kCols);
      } else if (a.n == 1) {
        paint(row, 1, col);
      } else {
        paint(row, 1, kCols);
      }
      break;
    case Op::kInsertLines: paintRows(row, row + lines - 1); break;
    case Op::kDeleteLines: paintRows(kRows - lines + 1, kRows); break;
    default: return;
  }
  BackToModelCursor(out);
}

// IL and DL on a terminal taller than 25 rows: the AX has nothing below row
// 25, so IL's lines pushed past it are gone, and DL brings up blank lines, not
// what the terminal has below.
void TerminalWriter::BelowRow25(const Action& a, int lines, std::string* out) {
  if (!rowKnown_ || TerminalRows() <= kRows) return;
  if (a.op == Op::kInsertLines) {
    SetPen(Pen(), out);
    MoveTo(kRows + 1, 1, out);
  } else {
    MoveTo(kRows - lines + 1, 1, out);
  }
  out->append("\x1b[J");
  BackToModelCursor(out);
}

// Row `row`, columns from..to (1-based) as the model has them, from the
// terminal's cursor on; a two-byte character cut off at `to` is painted
// whole, the second half of one cut off at `from` as a blank.
void TerminalWriter::PaintCells(int row, int from, int to, std::string* out) {
  for (int c = from; c <= to; ++c) {
    const Cell& cell = model_.At(row, c);
    SetPen(PenOf(cell), out);
    if (cell.wide == 2) {
      out->push_back(' ');  // the second half of a character cut off at `from`
    } else if (cell.unicode != 0) {
      AppendUnicode(cell.unicode, cell.wide == 1 ? 2 : 1, out);
      if (cell.wide == 1) ++c;
    } else if (cell.wide == 1) {
      AppendTwoByte(cell.ch, model_.At(row, c + 1).ch, out);
      ++c;
    } else {
      AppendOneCell(cell.ch, out);
    }
  }
}

int TerminalWriter::LastShown(int row) const {
  for (int c = kCols; c > 0; --c)
    if (!IsPlainBlank(model_.At(row, c))) return c;
  return 0;
}

void TerminalWriter::RepaintScreen(std::string* out) {
  squeezed_ = false;
  // The terminal's colours are whatever the time away left.
  terminalPenKnown_ = false;
  SetPen(Pen(), out);
  out->append("\x1b[2J");
  // A terminal of fewer than 25 rows gets as many, down to the cursor's
  // (text that scrolled on the AX, rekoma's help pages, is at its bottom).
  const int rows = TerminalRows() < kRows ? TerminalRows() : kRows;
  const int top = model_.CursorRow() > rows ? model_.CursorRow() - rows + 1 : 1;
  for (int r = top; r < top + rows; ++r) {
    const int last = LastShown(r);
    if (last == 0) continue;
    MoveTo(r - top + 1, 1, out);
    PaintCells(r, 1, last, out);
  }
  colKnown_ = true;
  rowKnown_ = top == 1;
  screenIsModel_ = true;
  MoveTo(model_.CursorRow() - top + 1, model_.CursorCol(), out);
  SetPen(model_.pen(), out);
}

namespace {

bool SameCell(const Cell& a, const Cell& b) {
  return a.ch == b.ch && a.attr == b.attr && a.wide == b.wide && a.reverse == b.reverse &&
         a.unicode == b.unicode;
}

}  // namespace

int TerminalWriter::RowLeftOut() const {
  // The empty row between the dump's rows B0 and C0 first, which the other
  // screens of tovani leave empty too but for a long file list, whose
  // screen leaves row 25 empty; then the dump's other empty rows, then any.
  for (int r : {17, 25, 12, 7})
    if (LastShown(r) == 0) return r;
  for (int r = kRows - 1; r > 1; --r)
    if (LastShown(r) == 0) return r;
  return kRows;  // every row holds something: the last one goes
}

void TerminalWriter::Show(bool squeeze, std::string* out) {
  if (!squeeze) {
    if (squeezed_) RepaintScreen(out);  // back to the rows one for one
    return;
  }
  if (!squeezed_) {
    squeezed_ = true;
    shadowKnown_ = false;
  }
  PaintSqueezed(out);
}

// The model's rows but RowLeftOut on the terminal's 24, where they differ
// from what it shows; every character whole.
void TerminalWriter::PaintSqueezed(std::string* out) {
  if (!shadowKnown_) {
    terminalPenKnown_ = false;
    SetPen(Pen(), out);
    out->append("\x1b[2J");
    for (auto& row : shadow_)
      for (Cell& c : row) c = Cell();
    shadowKnown_ = true;
  }
  const int leftOut = RowLeftOut();
  for (int t = 1; t <= kShownRows; ++t) {
    const int r = t < leftOut ? t : t + 1;
    Cell* shown = shadow_[t - 1];
    int from = 1, to = kCols;
    while (from <= kCols && SameCell(model_.At(r, from), shown[from - 1])) ++from;
    if (from > kCols) continue;
    while (SameCell(model_.At(r, to), shown[to - 1])) --to;
    if (from > 1 && (model_.At(r, from).wide == 2 || shown[from - 1].wide == 2)) --from;
    if (to < kCols && (model_.At(r, to).wide == 1 || shown[to - 1].wide == 1)) ++to;
    const int last = LastShown(r);
    if (from <= last) {
      MoveTo(t, from, out);
      PaintCells(r, from, to < last ? to : last, out);
    }
    if (to > last) {  // blank from there on: erased in the terminal's own colours
      MoveTo(t, from > last ? from : last + 1, out);
      SetPen(Pen(), out);
      out->append("\x1b[K");
    }
    for (int c = 1; c <= kCols; ++c) shown[c - 1] = model_.At(r, c);
  }
  const int row = model_.CursorRow();
  MoveTo(row <= leftOut ? (row < kShownRows ? row : kShownRows) : row - 1, model_.CursorCol(), out);
  SetPen(model_.pen(), out);
}

void TerminalWriter::Repaint(std::string* out) {
  if (screenIsModel_) {
    RepaintScreen(out);
    return;
  }
  // The terminal's colours are whatever the time away left.
  terminalPenKnown_ = false;
  // The cursor's row, on whatever row the terminal's cursor is now.
  const int row = model_.CursorRow(), col = model_.CursorCol();
  const int last = LastShown(row);
  out->push_back('\r');
  PaintCells(row, 1, last, out);
  if (last < kCols) {
    // (In column 80 the terminal's cursor still stands on the last cell.)
    SetPen(Pen(), out);
    out->append("\x1b[K");
  }
  out->push_back('\r');
  if (col > 1) Csi(col - 1, 'C', out);
  colKnown_ = true;
  rowKnown_ = false;
  SetPen(model_.pen(), out);
}

}  // namespace posix
