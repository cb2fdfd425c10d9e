#include "mender.h"

#include "sjis.h"

namespace console {
namespace {

constexpr char kEsc = 0x1B;

// The bytes of a rewritten sequence, gathered and sent in pieces. One at a
// time: the mender is the only writer, and nothing it calls writes.
struct Out {
  Mender::Sink sink;
  char buffer[48];
  uint8_t length;
};
Out out;

void Send() {
  if (out.length > 0) out.sink(out.buffer, out.length);
  out.length = 0;
}

void Put(char c) {
  if (out.length == sizeof out.buffer) Send();
  out.buffer[out.length++] = c;
}

void Put(const char* s) {
  while (*s != 0) Put(*s++);
}

void PutNumber(int16_t n) {
  if (n >= 10) PutNumber(static_cast<int16_t>(n / 10));
  Put(static_cast<char>('0' + n % 10));
}

// ESC[n and the final byte.
void PutSequence(int16_t n, char final) {
  Put("\x1b[");
  PutNumber(n);
  Put(final);
}

void PutMoveTo(int16_t row, int16_t column) {
  PutSequence(static_cast<int16_t>(row + 1), ';');
  PutNumber(static_cast<int16_t>(column + 1));
  Put('H');
}

// The AX's erases and line insert in sequences every console honours.

// ESC[0J: this row from the cursor on through the console, then the rows
// below it in the colours the console erased with.
void EraseBelow(int16_t row, int16_t column, int16_t rows) {
  Put("\x1b[K");
  Send();
  if (row + 1 < rows) device::EraseRows(static_cast<int16_t>(row + 1), row, column);
}

// ESC[1J: each row above the cursor, then this row up to and with the
// cursor's cell: spaces in the current colours are what an erase leaves, and
// ESC[K where the spaces would reach the last column (writing that would
// move the cursor on, and on the last row scroll the screen).
void EraseAbove(int16_t row, int16_t column, int16_t columns) {
  PutMoveTo(0, 0);
  for (int16_t r = 0; r < row; ++r) Put("\x1b[K\x1b[B");
  if (column >= columns - 1) {
    Put("\x1b[K");
  } else {
    for (int16_t c = 0; c <= column; ++c) Put(' ');
  }
  PutMoveTo(row, column);
}

// ESC[2K: from the start of the row, and back to the cursor's column.
void EraseLineAsAx(int16_t column) {
  Put("\r\x1b[K");
  if (column > 0) PutSequence(column, 'C');
}

// ESC[nL: the rows move down by n and the n rows from the cursor's are
// erased, with the cursor left in the first column, as the AX does it.
void InsertLinesAsAx(int16_t row, int16_t lines) {
  device::ScrollDown(row, lines);
  Put("\r\x1b[K");
  for (int16_t i = 1; i < lines; ++i) Put("\x1b[B\x1b[K");
  if (lines > 1) PutSequence(static_cast<int16_t>(lines - 1), 'A');
}

using sjis::IsLead;
using sjis::IsTrail;

// Cells of the row from `from` up to `to` whose colours are not white on
// black.
int16_t ColouredCells(int16_t row, int16_t from, int16_t to) {
  int16_t coloured = 0;
  for (int16_t c = from; c < to; ++c) coloured += (device::Cell(row, c) >> 8) != 0x07;
  return coloured;
}

}  // namespace

void Mender::Write(const char* bytes, uint16_t count, Sink sink) {
  uint16_t run = 0;  // the first byte of text not sent yet
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (state_ == State::kText) {
      if (b != kEsc) continue;
      // An ESC opens a sequence: the text before it goes out, the ESC waits.
      if (i > run) SendText(bytes + run, static_cast<uint16_t>(i - run), sink);
      SendLead(sink);
      run = static_cast<uint16_t>(i + 1);
      state_ = State::kEscape;
      passing_ = false;
      held_[0] = kEsc;
      heldLength_ = 1;
      continue;
    }
    // A byte of the open sequence: where does it leave it?
    bool final = false;
    if (state_ == State::kEscape) {
      state_ = b == '[' ? State::kSequence : b == kEsc ? State::kEscape : State::kText;
    } else if (b >= 0x40 && b <= 0x7E) {
      final = true;
      state_ = State::kText;
    } else if (b < 0x20 || b > 0x3F) {
      state_ = State::kText;  // breaks the sequence off
    }
    if (passing_) {
      // Too long to be one of ours: its bytes go out with the text.
      if (state_ == State::kText) passing_ = false;
      continue;
    }
    if (heldLength_ == kHeldBytes) {
      SendHeld(sink);
      run = i;
      passing_ = state_ != State::kText;
      continue;
    }
    held_[heldLength_++] = static_cast<char>(b);
    run = static_cast<uint16_t>(i + 1);
    if (state_ != State::kText) continue;
    if (final) {
      Complete(sink);
    } else {
      SendHeld(sink);
    }
  }
  if (run < count) SendText(bytes + run, static_cast<uint16_t>(count - run), sink);
}

// Text goes out as it is, unless the console's colours after ESC[0m are
// still in question and would matter now (Watching): then its characters
// are watched, runs of them (one-byte characters and whole two-byte ones)
// at a time, and the rest (controls) goes out as it is. A lead byte at the
// end waits for its second byte, so that a two-byte character written a
// byte at a time is watched whole too.
void Mender::SendText(const char* bytes, uint16_t count, Sink sink) {
  uint16_t i = 0;
  if (lead_ != 0 && count > 0) {
    const char pair[2] = {static_cast<char>(lead_), bytes[0]};
    const bool whole = IsTrail(static_cast<uint8_t>(bytes[0]));
    lead_ = 0;
    if (whole) {
      SendWatched(pair, 2, sink);
      i = 1;
    } else {
      sink(pair, 1);
    }
  }
  while (i < count) {
    if (!Watching()) return sink(bytes + i, static_cast<uint16_t>(count - i));
    uint16_t end = i;
    while (end < count) {
      const uint8_t b = static_cast<uint8_t>(bytes[end]);
      if (IsLead(b)) {
        if (end + 1 == count || !IsTrail(static_cast<uint8_t>(bytes[end + 1]))) break;
        end = static_cast<uint16_t>(end + 2);
      } else if (b >= 0x20 && b != 0x7F) {
        ++end;
      } else {
        break;
      }
    }
    if (end > i) {
      SendWatched(bytes + i, static_cast<uint16_t>(end - i), sink);
      i = end;
    } else if (IsLead(static_cast<uint8_t>(bytes[i])) && i + 1 == count) {
      lead_ = static_cast<uint8_t>(bytes[i]);  // waits for its second byte
      return;
    } else {
      sink(bytes + i++, 1);
    }
  }
}

void Mender::SendLead(Sink sink) {
  if (lead_ == 0) return;
  const char lone = static_cast<char>(lead_);
  lead_ = 0;
  sink(&lone, 1);
}

// Characters after ESC[0m (or before any SGR): the AX writes them white on
// black (07h). Cells that held other colours and have them still show a
// console that writes without colours: they get 07h here, and the console
// gets ESC[37m, which makes it write in colours again (white on black, as
// after ESC[0m); from then on every such SGR is sent with ";37" after it.
// Cells that were white on black already tell nothing. The characters are
// watched a row at a time; a two-byte character that would not fit in the
// rest of the row goes out unwatched (consoles break the row differently
// there).
void Mender::SendWatched(const char* bytes, uint16_t count, Sink sink) {
  while (count > 0 && Watching()) {
    int16_t rows, columns, row, column;
    device::Size(&rows, &columns);
    device::Cursor(&row, &column);
    uint16_t n = 0;  // bytes that fit in the row
    int16_t end = column;
    while (n < count) {
      const int16_t width = IsLead(static_cast<uint8_t>(bytes[n])) ? 2 : 1;
      if (end + width > columns) break;
      end = static_cast<int16_t>(end + width);
      n = static_cast<uint16_t>(n + width);
    }
    if (n == 0) n = count < 2 ? count : 2;  // the row is full: on, unwatched
    const int16_t coloured = ColouredCells(row, column, end);
    sink(bytes, n);
    bytes += n;
    count = static_cast<uint16_t>(count - n);
    if (coloured == 0) continue;
    if (ColouredCells(row, column, end) == 0) {
      plainText_ = AnswerOf::kHonoured;
    } else {
      for (int16_t c = column; c < end; ++c)
        device::SetCell(row, c, static_cast<uint16_t>((device::Cell(row, c) & 0xFF) | 0x0700));
      sink("\x1b[37m", 5);
      plainText_ = AnswerOf::kMended;
    }
  }
  if (count > 0) sink(bytes, count);
}

void Mender::Flush(Sink sink) {
  SendLead(sink);
  if (heldLength_ > 0) SendHeld(sink);
  // The rest of an open sequence follows as it comes.
  passing_ = state_ != State::kText;
}

void Mender::SendHeld(Sink sink) {
  sink(held_, heldLength_);
  heldLength_ = 0;
}

// A sequence is complete: ESC[J, ESC[0J, ESC[1J, ESC[2K and ESC[nL are
// answered, and an SGR (ESC[...m) is followed for the colours of the text
// after it; anything else (other parameters, a doubled ESC) goes out as it
// was written.
void Mender::Complete(Sink sink) {
  const char final = held_[heldLength_ - 1];
  bool digits = held_[1] == '[';  // only digits and, between values, ";"
  bool separated = false, given = false;
  int16_t value = 0;  // the last value
  for (uint8_t i = 2; i + 1 < heldLength_ && digits; ++i) {
    const char c = held_[i];
    if (c == ';') {
      separated = true;
      given = false;
      value = 0;
    } else if (c >= '0' && c <= '9') {
      if (value < 1000) value = static_cast<int16_t>(value * 10 + (c - '0'));
      given = true;
    } else {
      digits = false;
    }
  }
  const bool single = digits && !separated;
  out.sink = sink;
  if (digits && final == 'm') {
    // An SGR whose last value is 0 (or empty) is where a console that gets
    // ESC[0m wrong starts writing without colours.
    afterReset_ = value == 0;
    if (afterReset_ && plainText_ == AnswerOf::kMended) {
      held_[heldLength_ - 1] = ';';
      SendHeld(sink);
      Put("37m");
      afterReset_ = false;
    } else {
      SendHeld(sink);
    }
  } else if (single && final == 'J' && value <= 1) {
    Answer(value == 0 ? Kind::kEraseBelow : Kind::kEraseAbove, 0, sink);
  } else if (single && final == 'K' && value == 2) {
    Answer(Kind::kEraseLine, 0, sink);
  } else if (single && final == 'L') {
    Answer(Kind::kInsertLines, given && value > 0 ? value : 1, sink);
  } else {
    SendHeld(sink);
  }
  Send();
}

// The first time a console gets one of the three sequences, the cells the
// AX's meaning says it keeps or moves (before the cursor for 0J, after it
// for 1J, left of the cursor for 2K, the cursor's row and the next for nL)
// are copied aside, and the sequence goes out as written. Then:
//   - 0J and 1J: a console that gets them wrong erases the whole screen and
//     homes the cursor. A cursor that moved or a kept cell that changed
//     shows that: the cells are written back and the erase done in the
//     rewritten form. A cursor in the top left corner that stays there with
//     nothing changed tells nothing.
//   - 2K: one that gets it wrong erases from the cursor on only; nL: one that
//     gets it wrong does nothing. Cells that changed (or, for nL, a cursor
//     that went to the first column) show a console that did what the AX
//     does. Nothing changed where the AX's meaning would have shown (a cell
//     left of the cursor that is not a blank in the erased cursor cell's
//     colours; a cursor not in the first column, a row holding characters,
//     or two rows that differ) shows one that did not: the rest is done in
//     the rewritten form. Otherwise both look the same and nothing is told.
// So the program's bytes reach a console that honours a sequence unchanged,
// and one that does not shows the AX's screen from the first time on.
void Mender::Answer(Kind kind, int16_t lines, Sink sink) {
  int16_t rows, columns, row, column;
  device::Size(&rows, &columns);
  device::Cursor(&row, &column);
  const int16_t cursor = static_cast<int16_t>(row * columns + column);
  AnswerOf& answer = kind == Kind::kEraseLine     ? eraseLine_
                     : kind == Kind::kInsertLines ? insertLines_
                                                  : eraseDisplay_;
  if (kind == Kind::kInsertLines && lines > rows - row) lines = static_cast<int16_t>(rows - row);
  // From the first column 2K erases as 0K does, on every console.
  if (answer == AnswerOf::kHonoured || (kind == Kind::kEraseLine && column == 0)) {
    return SendHeld(sink);
  }
  if (answer == AnswerOf::kUnknown) {
    int16_t first = static_cast<int16_t>(row * columns), count = column;
    if (kind == Kind::kEraseBelow) {
      first = 0;
      count = cursor;
    } else if (kind == Kind::kEraseAbove) {
      first = static_cast<int16_t>(cursor + 1);
      count = static_cast<int16_t>(rows * columns - first);
    } else if (kind == Kind::kInsertLines) {
      count = static_cast<int16_t>(row + 1 < rows ? 2 * columns : columns);
    }
    // Without room for the copy, the rewritten form, which has the AX's
    // meaning on any console; the question stays open.
    if (device::SaveCells(first, count)) {
      SendHeld(sink);
      int16_t afterRow, afterColumn;
      device::Cursor(&afterRow, &afterColumn);
      const bool same = afterRow == row && afterColumn == column && device::ChangedCells() == 0;
      const bool erasesAll = kind == Kind::kEraseBelow || kind == Kind::kEraseAbove;
      if (same == erasesAll) {
        device::ForgetCells();
        if (!erasesAll || cursor != 0) answer = AnswerOf::kHonoured;
        return;
      }
      if (erasesAll) {
        device::RestoreCells();
        PutMoveTo(row, column);
      } else {
        device::ForgetCells();
        if (!WouldShow(kind, row, column, columns)) return;
      }
      answer = AnswerOf::kMended;
    }
  }
  heldLength_ = 0;
  if (kind == Kind::kEraseBelow) return EraseBelow(row, column, rows);
  if (kind == Kind::kEraseAbove) return EraseAbove(row, column, columns);
  if (kind == Kind::kEraseLine) return EraseLineAsAx(column);
  InsertLinesAsAx(row, lines);
}

// Would the AX's 2K or nL have changed this screen, which the console left
// as it was?
bool Mender::WouldShow(Kind kind, int16_t row, int16_t column, int16_t columns) {
  if (kind == Kind::kEraseLine) {
    const uint16_t blank = static_cast<uint16_t>((device::Cell(row, column) & 0xFF00) | ' ');
    for (int16_t c = 0; c < column; ++c)
      if (device::Cell(row, c) != blank) return true;
    return false;
  }
  int16_t rows, unused;
  device::Size(&rows, &unused);
  if (column != 0) return true;
  for (int16_t c = 0; c < columns; ++c) {
    const uint16_t cell = device::Cell(row, c);
    if ((cell & 0xFF) != ' ' || (row + 1 < rows && cell != device::Cell(row + 1, c))) return true;
  }
  return false;
}

}  // namespace console
