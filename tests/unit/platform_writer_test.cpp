// The posix home's terminal writer against the AX screen model: for bytes of
// the AX console's language, an 80x25 xterm (libvterm) fed with what the
// writer makes of them shows what the AX shows (characters, colours, bold,
// blink, reverse video as displayed, the cursor, the bells), and the writer
// sends nothing a terminal would act on beyond its own translations.
#include <gtest/gtest.h>
#include <locale.h>
#include <wchar.h>

#include <random>
#include <string>
#include <vector>

#include "screen.h"
#include "sjis_utf8.h"
#include "terminal_screen.h"
#include "terminal_writer.h"

namespace {

using console::Screen;
using host_test::ForeignBytes;
using host_test::TerminalScreen;

std::string Sjis(const std::string& utf8) { return sjis::FromUtf8(utf8); }

std::string At(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// All 25 rows written with text, 40 columns each.
std::string Filled() {
  std::string bytes;
  for (int r = 1; r <= 25; ++r) {
    char text[48];
    snprintf(text, sizeof text, "ROW%02d-%s", r, "abcdefghijklmnopqrstuvwxyz0123456789");
    bytes += At(r, 1) + text;
  }
  return bytes;
}

// What a user sees of an AX row on a terminal, in UTF-8: a control byte as
// its picture, a byte or character without a form as "?" or the geta mark,
// a two-byte character the terminal draws one column wide followed by a
// space. Trailing blanks removed.
std::string AxRowSeen(const Screen& ax, int row) {
  std::string out;
  for (int c = 1; c <= Screen::kCols; ++c) {
    const console::Cell& cell = ax.At(row, c);
    if (cell.wide == 2) continue;
    if (cell.wide == 1) {
      const std::string pair = {static_cast<char>(cell.ch),
                                static_cast<char>(ax.At(row, c + 1).ch)};
      const std::string utf8 = sjis::ToUtf8(pair);
      if (utf8.empty()) {
        out += "〓";
        continue;
      }
      wchar_t wc = 0;
      mbstate_t state{};
      mbrtowc(&wc, utf8.data(), utf8.size(), &state);
      out += utf8 + (wcwidth(wc) == 1 ? " " : "");
    } else if (console::ControlPicture(cell.ch) != 0) {
      const wchar_t wc = console::ControlPicture(cell.ch);
      out += {'\xE2', static_cast<char>(0x80 | (wc >> 6 & 0x3F)),
              static_cast<char>(0x80 | (wc & 0x3F))};
    } else if (cell.ch < 0x80) {
      out += static_cast<char>(cell.ch);
    } else {
      const std::string utf8 =
          console::IsLead(cell.ch) ? "" : sjis::ToUtf8(std::string(1, cell.ch));
      out += utf8.empty() ? "?" : utf8;
    }
  }
  const size_t end = out.find_last_not_of(' ');
  out.resize(end == std::string::npos ? 0 : end + 1);
  return out;
}

// Row `row` of both screens as the user sees them: the text, then for each
// cell its look (the colours, bold and blink of a character; of a blank only
// the background shows), where the two differ.
std::string Difference(const Screen& ax, const TerminalScreen& term, int row, int termRow) {
  std::string why;
  const std::string seen = AxRowSeen(ax, row), shown = term.Text(termRow);
  if (seen != shown) why += "text: AX \"" + seen + "\", terminal \"" + shown + "\"\n";
  for (int c = 1; c <= Screen::kCols; ++c) {
    const console::Cell& cell = ax.At(row, c);
    const host_test::TerminalCell t = term.At(termRow, c);
    const bool blank = cell.wide == 0 && cell.ch == ' ';
    const uint8_t mask = blank ? 0x70 : 0xFF;
    if ((cell.attr & mask) != (t.attr & mask) || t.otherLook) {
      char line[96];
      snprintf(line, sizeof line, "column %d: AX attribute %02X, terminal %02X%s\n", c, cell.attr,
               t.attr, t.otherLook ? " and another look" : "");
      why += line;
      break;
    }
  }
  return why;
}

// The writer, fed `bytes` in pieces of `chunk` bytes (0: all at once), and
// the terminal that shows its output.
struct Writing {
  posix::TerminalWriter writer;
  TerminalScreen term;
  std::string sent;
  explicit Writing(int (*rows)() = nullptr, int termRows = 25, int termColumns = 80)
      : writer(rows), term(termRows, termColumns) {}
  void Write(const std::string& bytes, size_t chunk = 0) {
    std::string out;
    const size_t step = chunk ? chunk : bytes.size();
    for (size_t at = 0; at < bytes.size(); at += step)
      writer.Write(bytes.data() + at, std::min(bytes.size() - at, step), &out);
    term.Feed(out);
    sent += out;
  }
};

// The terminal shows what the AX shows for `bytes`, and got nothing foreign.
void ExpectSameScreen(const std::string& bytes, size_t chunk = 0) {
  Screen ax;
  ax.Feed(bytes);
  Writing run;
  run.Write(bytes, chunk);
  std::string why;
  for (int r = 1; r <= Screen::kRows; ++r) {
    const std::string d = Difference(ax, run.term, r, r);
    if (!d.empty()) why += "row " + std::to_string(r) + ": " + d;
  }
  EXPECT_EQ(why, "") << "AX:\n" << ax.Dump() << "terminal:\n" << run.term.Dump();
  EXPECT_EQ(run.term.CursorRow(), ax.CursorRow());
  EXPECT_EQ(run.term.CursorCol(), ax.CursorCol());
  EXPECT_EQ(run.term.Bells(), ax.Bells());
  EXPECT_EQ(run.term.Title(), "");
  EXPECT_EQ(ForeignBytes(run.sent, false), "") << host_test::ForeignBytes(run.sent, false);
}

class TerminalWriter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setlocale(LC_ALL, "C.UTF-8"); }
};

struct Case {
  const char* name;
  std::string bytes;
  bool startKnown = true;  // the position is known from the start (a CUP first)
};

// Every sequence and control byte the AX understands, its wrap rules, and
// what it does not understand.
TEST_F(TerminalWriter, ShowsWhatTheAxShows) {
  const std::string a80(80, 'a');
  const std::string filled = Filled() + At(3, 11);
  std::string allControls;
  for (int b = 0; b < 0x20; ++b)
    if (b < 7 || (b >= 0x0E && b != 0x1B) || b == 0x0B) allControls += static_cast<char>(b);
  allControls += "\x7f";
  const std::vector<Case> cases = {
      // Text
      {"AsciiKanjiAndKana", "abc" + Sjis("日本語ｱｲ")},
      {"NarrowTwoByteCharactersKeepTwoColumns",
       "\x83\xbf\x84\x9f"
       "x"},
      {"NarrowTwoByteCharacterInColumn79", At(1, 79) + "\x83\xbf"
                                                       "x"},
      {"TwoByteCharacterWithoutAForm",
       "\x85\x40"
       "x"},
      {"SingleBytesWithoutAForm", "\x80\xa0\xfd\xfe\xff"},
      {"LeadByteWithoutItsSecondByte",
       "\x81\r\nx\x81\x1b[mY\x9b"
       "2J"},
      {"LeadByteAloneInColumn80", At(1, 80) + "\x81\rz"},
      {"OverwritingHalfATwoByteCharacter", Sjis("あい") + "\rx" + At(2, 1) + Sjis("あい") +
                                               "\r\x0cx" + At(3, 1) + Sjis("あい") + "\r\x0c" +
                                               Sjis("う")},
      // Control bytes
      {"CrLfBs", "abc\b\bX\r\nY\nZ\b\b\b\bW"},
      {"FormFeedMovesRight",
       "a\x0c\x0c"
       "b" +
           At(2, 79) + "\x0c\x0c\x0cx"},
      {"Bell",
       "a\x07"
       "b\x07"},
      {"Tab", "a\tb\tc" + At(2, 75) + "\tX" + At(25, 79) + "\t"},
      {"ControlBytesWithoutAnActionShowTheirGlyph", allControls + "x" + At(2, 80) + "\x01\bX"},
      // The AX wraps when column 80 is written
      {"WrapAtColumn80", a80 + "b"},
      {"WrapThenCr", a80 + "\rX"},
      {"WrapThenBs", a80 + "\bX"},
      {"WrapThenLf", a80 + "\nX"},
      {"TwoByteCharacterArrivingInColumn80", At(1, 80) + Sjis("あ") + "x"},
      {"TwoByteCharacterFillingColumn80", At(1, 79) + Sjis("あ") + "\bX"},
      {"WrapOnRow25Scrolls", Filled() + At(25, 1) + std::string(80, 'z') + "y"},
      {"LineFeedOnRow25Scrolls", Filled() + At(25, 3) + "\n\nq"},
      // Cursor
      {"CursorPositions", "\x1b[5;10Ha\x1b[6;10fb\x1b[;7Hc\x1b[99;99H\bd"},
      {"CursorMovesStopAtTheEdges",
       "\x1b[3;4H\x1b[9Aa\x1b[24;1H\x1b[5Bb\x1b[1;75H\x1b[99Cc\x1b[3;10H\x1b[40Dd\x1b[0Ce"},
      // Erasing
      {"EraseToTheEnd", filled + "\x1b[J"},
      {"EraseFromTheStart", filled + "\x1b[1J"},
      {"EraseAllHomesTheCursor", filled + "\x1b[2Jx"},
      {"EraseLine", filled + "\x1b[K" + At(5, 11) + "\x1b[1K" + At(7, 11) + "\x1b[2K"},
      {"InsertLines", filled + "\x1b[Lx" + At(10, 11) + "\x1b[2Ly"},
      {"DeleteLines", filled + "\x1b[Mx" + At(10, 11) + "\x1b[2My" + At(20, 1) + "\x1b[30M"},
      {"EraseWithABackground", filled + "\x1b[44m\x1b[K" + At(6, 5) + "\x1b[41m\x1b[1K"},
      {"EraseInReverseVideo", filled + "\x1b[7m\x1b[K" + At(5, 11) + "\x1b[1K" + At(7, 11) +
                                  "\x1b[2K" + At(9, 4) + "\x1b[7;31m\x1b[K"},
      {"EraseScreenInReverseVideo", filled + "\x1b[7m\x1b[J" + At(2, 2) + "\x1b[1J"},
      {"ClearScreenInReverseVideo", filled + "\x1b[7;34m\x1b[2Jx"},
      {"InsertAndDeleteLinesInReverseVideo", filled + "\x1b[7m\x1b[2Lx" + At(10, 1) + "\x1b[3M"},
      // Attributes
      {"ReverseAndColours",
       "\x1b[7mAB\x1b[0mC\x1b[1;31;44mD\x1b[mE\x1b[7;32mF\x1b[5;33;41mG\x1b[0;37;40mH"},
      {"ReverseWithBoldAndBlink", "\x1b[1;5;7;34;43mX\x1b[27mY"},
      {"UnderlineIsNotShown", "\x1b[4mU\x1b[0;4;1mV"},
      {"Conceal", "\x1b[8mhid\x1b[0m \x1b[1;8mbold\x1b[0m \x1b[8;44mblue\x1b[31mred"},
      {"ColoursBeyondTheAxsLeaveWhatItTakes", "\x1b[38;5;1mx\x1b[0;48;2;1;2;3my\x1b[0;91mz"},
      // Save and restore
      {"SaveAndRestore", "\x1b[5;5H\x1b[s\x1b[1;1HX\x1b[uY"},
      {"SaveWhileThePositionIsUnknown", "ab\x1b[s\x1b[7m\x1b[3;3Hx\x1b[uY", false},
      {"RestoreWithoutSave", "\x1b[3;3Hx\x1b[uY"},
      // Sequences the AX does not understand: dropped, the ESC with them
      {"CharacterSetDesignation", "\x1b(0qqq\x1b)0\x0eq"},
      {"WindowTitle", "\x1b]0;title\x07x\x1b]2;t2\x1b\\y"},
      {"CursorReport", "a\x1b[6nb"},
      {"AlternateScreenAndOtherPrivateModes", "a\x1b[?1049hb\x1b[>5hc\x1b[?25ld"},
      {"EraseScrollback", "ab\x1b[3Jc"},
      {"EraseWithAnUnknownMode", "ab\x1b[5J\x1b[9Kc"},
      {"CursorShape", "a\x1b[1 qb"},
      {"UnknownFinal", "a\x1b[5;5zb"},
      {"ControlByteBreaksASequenceOff", "\x1b[5\rA"},
      {"EscFollowedByText", "\x1bXA\x1b\x1b[2Cb"},
      {"DeviceControlString", "\x1bP1;2|data\x1b\\z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameScreen((c.startKnown ? "\x1b[H" : "") + c.bytes);
    ExpectSameScreen((c.startKnown ? "\x1b[H" : "") + c.bytes, 1);  // byte by byte
  }
}

// Random bytes of every kind (text, Shift-JIS, control bytes, sequences
// whole and broken) from a fixed seed, starting with a CUP.
std::string RandomStream(unsigned seed) {
  static const char kFinals[] = "HfABCDJKLMmsuJKmmHnhlqz";
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::string bytes = "\x1b[H";
  while (bytes.size() < 1500) {
    const int kind = pick(100);
    if (kind < 35) {
      bytes += static_cast<char>(0x20 + pick(0x5F));
    } else if (kind < 45) {
      const int b = pick(0x21);
      bytes += static_cast<char>(b == 0x20 ? 0x7F : b);
    } else if (kind < 60) {
      bytes += static_cast<char>(0x80 + pick(0x80));
    } else if (kind < 78) {
      bytes += "\x1b[";
      if (pick(8) == 0) bytes += "?";
      for (int n = pick(4); n > 0; --n) bytes += std::to_string(pick(30)) + (n > 1 ? ";" : "");
      bytes += kFinals[pick(sizeof kFinals - 1)];
    } else if (kind < 82) {
      bytes += "\x1b" + std::string(1, static_cast<char>(pick(0x100)));
    } else {
      bytes += pick(2) ? "\r\n" : "\n";
    }
  }
  return bytes;
}

// Random streams fed in random pieces.
TEST_F(TerminalWriter, RandomStreamsShowWhatTheAxShows) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ExpectSameScreen(RandomStream(seed), 1 + seed % 7);
  }
}

int TwentyFourRows() { return 24; }

// A full-screen program on a terminal of 24 rows: wherever the home waits
// for a key (Show), the terminal has the AX's 25 rows but the one the
// writer leaves out (an empty one where there is one), the cursor where the
// AX has it, whatever the bytes since did (random streams, Show after each
// of their pieces). On a terminal of 25 rows Show adds nothing: the bytes
// are those of the writer without it.
TEST_F(TerminalWriter, TwentyFourRowsShowTheAxRowsButOne) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string bytes = "\x1b[2J" + RandomStream(seed);
    Screen ax;
    Writing small(TwentyFourRows, 24, 80), plain, shown;
    const size_t step = 40 + seed * 13;
    for (size_t at = 0; at < bytes.size(); at += step) {
      const std::string piece = bytes.substr(at, step);
      ax.Feed(piece);
      small.Write(piece);
      plain.Write(piece);
      shown.Write(piece);
      std::string out;
      small.writer.Show(true, &out);
      small.term.Feed(out);
      small.sent += out;
      out.clear();
      shown.writer.Show(false, &out);
      shown.sent += out;
    }
    const int leftOut = small.writer.RowLeftOut();
    std::string why;
    for (int t = 1; t <= 24; ++t) {
      const std::string d = Difference(ax, small.term, t < leftOut ? t : t + 1, t);
      if (!d.empty()) why += "row " + std::to_string(t) + ": " + d;
    }
    EXPECT_EQ(why, "") << "row " << leftOut << " left out; AX:\n"
                       << ax.Dump() << "terminal:\n"
                       << small.term.Dump();
    if (ax.CursorRow() != leftOut) {
      EXPECT_EQ(small.term.CursorRow(), ax.CursorRow() - (ax.CursorRow() > leftOut ? 1 : 0));
      EXPECT_EQ(small.term.CursorCol(), ax.CursorCol());
    }
    EXPECT_EQ(small.term.Bells(), ax.Bells());
    EXPECT_EQ(ForeignBytes(small.sent, false), "");
    EXPECT_EQ(shown.sent, plain.sent) << "Show added bytes on 25 rows";
  }
}

// After a child program the position is not known: characters pass plainly,
// and the program's colours come back whatever the child left.
TEST_F(TerminalWriter, AfterAChildNothingIsAssumedOfTheTerminal) {
  Writing run;
  run.Write("\x1b[H\x1b[7mrev");
  run.writer.ChildStarts();
  run.term.Feed("child\x1b[0;31m");  // the child writes to the terminal itself
  const size_t before = run.sent.size();
  run.Write(std::string(5, 'x'));
  EXPECT_TRUE(run.term.At(1, 9).reverse) << "the program's pen again";
  EXPECT_EQ(run.term.At(1, 9).attr, 0x70);
  run.Write(std::string(66, 'y'));  // to column 80 of the terminal, a model's column unknown
  EXPECT_EQ(run.sent.substr(before).find("\r\n"), std::string::npos) << "no wrap of its own";
  run.Write("\rz" + std::string(79, 'w') + "v");
  EXPECT_EQ(run.term.Text(2), "v") << "the column is known again after CR\n" << run.term.Dump();
}

// Into a pipe or a file there is no cursor to keep in step: the text comes
// as it is (no CR LF after column 80, no repainted blanks), translated all
// the same.
TEST_F(TerminalWriter, IntoAPipeNothingIsAddedForACursor) {
  Writing run;
  run.writer.SetToTerminal(false);
  const std::string line(200, 'a');
  run.Write("\x1b[2J\r" + line + "\x1b[7m\x1b[K\x1b]0;title\x07\x01");
  EXPECT_EQ(run.sent, "\x1b[2J\x1b[H\r" + line + "\x1b[0;7m\x1b[0K]0;title\x07\xe2\x90\x81");
}

// On a terminal taller than the AX's 25 rows, IL and DL leave rows 1-25 as
// the AX has them, whatever the terminal had below.
TEST_F(TerminalWriter, InsertAndDeleteLinesOnATallerTerminal) {
  Writing run([] { return 40; }, 40);
  for (int r = 26; r <= 40; ++r) run.term.Feed(At(r, 1) + "older text " + std::to_string(r));
  const std::string bytes = Filled() + At(3, 1) + "\x1b[2M" + At(10, 1) + "\x1b[L" + At(1, 1) +
                            "\x1b[M" + At(20, 1) + "\x1b[3L";
  Screen ax;
  ax.Feed(bytes);
  run.Write(bytes);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(Difference(ax, run.term, r, r), "") << "row " << r;
  for (int r = 26; r <= 40; ++r) EXPECT_EQ(run.term.Text(r), "") << "row " << r;
}

// On a terminal wider than the AX's 80 columns the cursor still stops in
// column 80 and wraps after it.
TEST_F(TerminalWriter, OnAWiderTerminalTheAxStopsAtColumn80) {
  Writing run(nullptr, 25, 100);
  const std::string bytes = At(1, 75) + "\x1b[99Cx" + At(2, 79) + "\x0c\x0c\x0cy" + At(4, 1) +
                            std::string(85, 'z') + "\x1b[6;200Hw";
  Screen ax;
  ax.Feed(bytes);
  run.Write(bytes);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(Difference(ax, run.term, r, r), "") << "row " << r;
  for (int r = 1; r <= 25; ++r)
    EXPECT_EQ(run.term.At(r, 81).text, " ") << "row " << r << "\n" << run.term.Dump();
}

// The repaint after the program was stopped and continued, over what a
// shell wrote meanwhile.
TEST_F(TerminalWriter, RepaintAfterAStop) {
  const std::string shell = "\r\n[1]+  Stopped   rekoma\r\n$ fg\r\nrekoma\r\n\x1b[32m";
  {
    SCOPED_TRACE("after ESC[2J: the whole screen");
    const std::string bytes = "\x1b[2J" + Filled() + At(4, 1) + "\x1b[7m" + "selected" +
                              "\x1b[0;1;33;44m" + At(12, 7) + Sjis("漢字") + "\x1b[0m" + At(8, 3);
    Screen ax;
    ax.Feed(bytes);
    Writing run;
    run.Write(bytes);
    run.term.Feed(shell);
    std::string repaint;
    run.writer.Repaint(&repaint);
    run.term.Feed(repaint);
    EXPECT_EQ(ForeignBytes(repaint, false), "");
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(Difference(ax, run.term, r, r), "") << "row " << r;
    EXPECT_EQ(run.term.CursorRow(), 8);
    EXPECT_EQ(run.term.CursorCol(), 3);
    run.Write("Z");
    ax.Feed("Z");
    EXPECT_EQ(Difference(ax, run.term, 8, 8), "") << "goes on with the program's pen";
  }
  {
    SCOPED_TRACE("otherwise: the cursor's row");
    const std::string bytes = "\r\nC:\\>echo " + Sjis("日本") + "ab\b\b";
    Screen ax;
    ax.Feed(bytes);
    Writing run;
    run.Write(bytes);
    run.term.Feed(shell);
    const int row = run.term.CursorRow();
    std::string repaint;
    run.writer.Repaint(&repaint);
    run.term.Feed(repaint);
    EXPECT_EQ(ForeignBytes(repaint, false), "");
    EXPECT_EQ(run.term.CursorRow(), row) << "on the row the shell left the cursor in";
    EXPECT_EQ(Difference(ax, run.term, ax.CursorRow(), row), "") << run.term.Dump();
    EXPECT_EQ(run.term.CursorCol(), ax.CursorCol());
    run.Write("XY\x1b[K" + std::string(72, '.'));
    ax.Feed("XY\x1b[K" + std::string(72, '.'));
    EXPECT_EQ(Difference(ax, run.term, ax.CursorRow() - 1, row), "")
        << "typing goes on in the right columns\n"
        << run.term.Dump();
  }
}

// After a resize the whole screen comes back from the model, whatever the
// terminal kept: all 25 rows at the top left (row 1 too), colours, kanji
// and the cursor, also where the model was not known to be the screen (text
// written after a child, never cleared) and on a larger terminal; the
// program's next bytes land where the AX has them.
TEST_F(TerminalWriter, RepaintScreenAfterAResize) {
  struct Case {
    const char* name;
    bool afterChild;  // a child ran first: the writer knew neither the row nor the screen
    int rows, columns;
  };
  const std::vector<Case> cases = {
      {"cleared screen", false, 25, 80}, {"after a child", true, 25, 80}, {"larger", false, 30, 100}};
  const std::string screen = "\x1b[2J" + Filled() + At(1, 1) + "\x1b[1;33;44mTOP ROW" +
                             "\x1b[0m" + At(4, 1) + "\x1b[7m" + "selected" + "\x1b[0m" + At(12, 7) +
                             Sjis("漢字ｶﾅ") + At(22, 11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = c.afterChild ? Filled() + At(1, 1) + "TOP ROW" + At(22, 11) : screen;
    Screen ax;
    ax.Feed(bytes);
    Writing run(nullptr, c.rows, c.columns);
    if (c.afterChild) {
      run.writer.ChildStarts();
      run.term.Feed("$ child output\r\n");
    }
    run.Write(bytes);
    // What a shrink and a regrow leave: rows wrapped and scrolled away.
    run.term.Feed("\x1b[H\x1b[3L\x1b[1;40r\x1b[r\x1b[5;1Hwrapped text\x1b[32m");
    std::string repaint;
    run.writer.RepaintScreen(&repaint);
    run.term.Feed(repaint);
    EXPECT_EQ(ForeignBytes(repaint, false), "");
    for (int r = 1; r <= 25; ++r)
      EXPECT_EQ(Difference(ax, run.term, r, r), "") << "row " << r << "\n" << run.term.Dump();
    for (int r = 26; r <= c.rows; ++r) EXPECT_EQ(run.term.Text(r), "") << "row " << r;
    EXPECT_EQ(run.term.CursorRow(), 22);
    EXPECT_EQ(run.term.CursorCol(), 11);
    run.Write("typed\r\nnext");
    ax.Feed("typed\r\nnext");
    EXPECT_EQ(Difference(ax, run.term, 22, 22), "") << run.term.Dump();
    EXPECT_EQ(Difference(ax, run.term, 23, 23), "") << run.term.Dump();
  }
}

}  // namespace
