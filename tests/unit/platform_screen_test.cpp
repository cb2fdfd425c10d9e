// The screen model: what the AX console shows for the bytes programs write.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "screen.h"

namespace {

using sim::Screen;

// Row and column count from 1 and the row comes first, so At(3, 11) is ESC[3;11H.
std::string At(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// A screen whose rows 1..25 read "ROW01 ...", "ROW02 ...", 40 characters each.
Screen Filled() {
  Screen s;
  for (int r = 1; r <= Screen::kRows; ++r) {
    // The text is 6 characters of "ROWnn-" and 36 letters and digits, 42 in all, so it fits the
    // buffer with its terminator and ends well short of column 80, where it would wrap.
    char text[48];
    snprintf(text, sizeof text, "ROW%02d-%s", r, "abcdefghijklmnopqrstuvwxyz0123456789");
    // Each row is placed by a cursor position and not by line ends, since a line feed after row 25
    // would scroll row 1 away.
    s.Feed(At(r, 1) + text);
  }
  return s;
}
// Gives what Row(r) must return for an untouched row of Filled(); the two format strings have to
// stay the same.
std::string FilledRow(int r) {
  char text[48];
  snprintf(text, sizeof text, "ROW%02d-%s", r, "abcdefghijklmnopqrstuvwxyz0123456789");
  return text;
}

TEST(Screen, TextLineEndsAndCursor) {
  Screen s;
  s.Feed("AB\r\nC");
  EXPECT_EQ(s.Row(1), "AB");
  EXPECT_EQ(s.Row(2), "C");
  EXPECT_EQ(s.CursorRow(), 2);
  EXPECT_EQ(s.CursorCol(), 2);
  s.Feed("\nD");  // LF alone goes down, not back to column 1
  EXPECT_EQ(s.Row(3), " D");
}

TEST(Screen, CursorMovesAndControlBytes) {
  // The bytes go to a fresh screen; row and col are where the cursor stands afterwards, row1 the
  // text of row 1 without its trailing blanks.
  struct Case {
    std::string bytes;
    int row, col;
    std::string row1;
  };
  // A missing parameter counts as 1, and so does the 0 of ESC[0C; moves stop at the screen's
  // edges, so 99;99 ends at 25;80. The tab in "A\tB" goes from column 2 to column 9, and B leaves
  // the cursor in column 10.
  const std::vector<Case> cases = {
      {"\x1b[5;10H", 5, 10, ""},
      {"\x1b[5;10f", 5, 10, ""},
      {"\x1b[3;4H\x1b[H", 1, 1, ""},
      {"\x1b[;7H", 1, 7, ""},
      {"\x1b[99;99H", 25, 80, ""},
      {"\x1b[3;4H\x1b[2A", 1, 4, ""},
      {"\x1b[3;4H\x1b[9A", 1, 4, ""},
      {"\x1b[3;4H\x1b[B", 4, 4, ""},
      {"\x1b[24;1H\x1b[5B", 25, 1, ""},
      {"\x1b[5C", 1, 6, ""},
      {"\x1b[0C", 1, 2, ""},
      {"\x1b[3;10H\x1b[4D", 3, 6, ""},
      {"ABCDE\x1b[80D", 1, 1, "ABCDE"},
      {"ABC\b\b", 1, 2, "ABC"},  // BS erases nothing
      {"ABC\b\bx", 1, 3, "AxC"},
      {"\b\b", 1, 1, ""},
      {"A\x0c\x0c"
       "B",
       1, 5, "A  B"},  // 0Ch moves right over what is there
      {"\x1b[1;80H\x0c", 1, 80, ""},
      {"A\tB", 1, 10, "A       B"},
      {"\x1b[>5hA\x1b[?25lB", 1, 3, "AB"},  // private modes change nothing
      {"\x1b[5;5zA", 1, 2, "A"},            // unknown sequences neither
      {"\x1b[5\rA", 1, 2, "A"},             // a control byte breaks a sequence off
      {"\x1bXA", 1, 3, "XA"},
      {"A\x07"
       "B",
       1, 3, "AB"},
  };
  for (const Case& c : cases) {
    Screen s;
    s.Feed(c.bytes);
    // substr(1) keeps a leading ESC out of the message; it would throw for an empty string, so
    // each case needs at least one byte.
    EXPECT_EQ(s.CursorRow(), c.row) << c.bytes.substr(1);
    EXPECT_EQ(s.CursorCol(), c.col) << c.bytes.substr(1);
    EXPECT_EQ(s.Row(1), c.row1) << c.bytes.substr(1);
  }
}

// 00h-06h, 0Bh, 0Eh-1Ah, 1Ch-1Fh and 7Fh take a cell each and show their
// glyph, as a PC console does.
TEST(Screen, ControlBytesWithoutAnActionShowTheirGlyph) {
  Screen s;
  // The length 9 is needed because the string holds a 00h, at which a plain literal would end. The
  // "b" is added apart, as "\x0bb" would be read as one longer hex escape.
  s.Feed(std::string("a\x00\x06\x0e\x1a\x1c\x1f\x7f\x0b", 9) + "b");
  EXPECT_EQ(s.Row(1), std::string("a\x00\x06\x0e\x1a\x1c\x1f\x7f\x0b", 9) + "b");
  EXPECT_EQ(s.CursorCol(), 11);
  EXPECT_NE(s.Dump().find(" 1|a␀␆␎␚␜␟␡␋b\n"), std::string::npos) << s.Dump();
  s.Feed("\x1b[1;80H\x01");
  EXPECT_EQ(s.CursorRow(), 2) << "a glyph in column 80 wraps like any character";
  EXPECT_EQ(s.CursorCol(), 1);
}

TEST(Screen, EraseAndLineSequences) {
  // Each sequence is sent with the cursor at row 3, column 11 of a filled screen. Rows 2 to 4 show
  // its effect near the cursor, rows 24 and 25 what moved at the bottom.
  struct Case {
    std::string sequence;
    std::vector<std::string> rows;  // rows 2, 3, 4, 24, 25 afterwards
    int col;                        // the cursor's column afterwards
  };
  const std::string r2 = FilledRow(2), r3 = FilledRow(3), r4 = FilledRow(4), r5 = FilledRow(5),
                    r23 = FilledRow(23), r24 = FilledRow(24), r25 = FilledRow(25);
  // The cursor's own cell is erased in both directions: ESC[K keeps columns 1-10, ESC[1K blanks
  // 1-11. Inserting and deleting lines also puts the cursor in column 1. With ESC[2M row 4 gets
  // the old row 6 and rows 24 and 25 come up blank; a count of 30 just empties everything from row
  // 3 down.
  const std::vector<Case> cases = {
      {"\x1b[K", {r2, r3.substr(0, 10), r4, r24, r25}, 11},
      {"\x1b[0K", {r2, r3.substr(0, 10), r4, r24, r25}, 11},
      {"\x1b[1K", {r2, std::string(11, ' ') + r3.substr(11), r4, r24, r25}, 11},
      {"\x1b[2K", {r2, "", r4, r24, r25}, 11},
      {"\x1b[J", {r2, r3.substr(0, 10), "", "", ""}, 11},
      {"\x1b[0J", {r2, r3.substr(0, 10), "", "", ""}, 11},
      {"\x1b[L", {r2, "", r3, r23, r24}, 1},
      {"\x1b[1L", {r2, "", r3, r23, r24}, 1},
      {"\x1b[M", {r2, r4, r5, r25, ""}, 1},
      {"\x1b[2M", {r2, r5, FilledRow(6), "", ""}, 1},
      {"\x1b[30M", {r2, "", "", "", ""}, 1},
  };
  for (const Case& c : cases) {
    Screen s = Filled();
    s.Feed(At(3, 11) + c.sequence);
    const std::vector<std::string> rows = {s.Row(2), s.Row(3), s.Row(4), s.Row(24), s.Row(25)};
    EXPECT_EQ(rows, c.rows) << c.sequence.substr(1) << "\n" << s.Dump();
    EXPECT_EQ(s.CursorRow(), 3) << c.sequence.substr(1);
    EXPECT_EQ(s.CursorCol(), c.col) << c.sequence.substr(1);
  }
}

TEST(Screen, ClearScreenHomesTheCursor) {
  Screen s = Filled();
  s.Feed(At(7, 9) + "\x1b[2J");
  for (int r = 1; r <= Screen::kRows; ++r) EXPECT_EQ(s.Row(r), "") << r;
  EXPECT_EQ(s.CursorRow(), 1);
  EXPECT_EQ(s.CursorCol(), 1);
}

TEST(Screen, SaveAndRestoreCursor) {
  Screen s;
  // X moves the cursor to column 2 of row 1, so Y lands in column 5 of row 5 only if ESC[u really
  // brings the saved position back.
  s.Feed("\x1b[5;5H\x1b[s\x1b[1;1HX\x1b[uY");
  EXPECT_EQ(s.Row(1), "X");
  EXPECT_EQ(s.Row(5), "    Y");
}

TEST(Screen, ReverseVideoAndColours) {
  Screen s;
  // The attribute byte has the background in its high half and the foreground in the low one.
  // 1;31;44 gives red 4 plus 8 for bright, on blue 1, thus 1Ch; green on black is 02h, and
  // reversed it becomes 20h.
  s.Feed("\x1b[7mAB\x1b[0mC\x1b[1;31;44mD\x1b[mE\x1b[7;32mF");
  EXPECT_TRUE(s.Reverse(1, 1));
  EXPECT_TRUE(s.Reverse(1, 2));
  EXPECT_FALSE(s.Reverse(1, 3));
  EXPECT_EQ(s.At(1, 1).attr, 0x70);
  EXPECT_EQ(s.At(1, 3).attr, 0x07);
  EXPECT_EQ(s.At(1, 4).attr, 0x1C) << "bright red on blue";
  EXPECT_EQ(s.At(1, 5).attr, 0x07) << "ESC[m resets";
  EXPECT_EQ(s.At(1, 6).attr, 0x20) << "reverse green: black on green";
  EXPECT_TRUE(s.Reverse(1, 6));
}

TEST(Screen, EraseUsesTheCurrentAttribute) {
  Screen s;
  // The reset comes after the erase, so it must not change the cells already blanked. Row(2) is
  // still empty because it gives text and not attributes.
  s.Feed("\x1b[2;1H\x1b[7m\x1b[2K\x1b[0m");
  EXPECT_TRUE(s.Reverse(2, 1));
  EXPECT_TRUE(s.Reverse(2, 80));
  EXPECT_FALSE(s.Reverse(1, 1));
  EXPECT_EQ(s.Row(2), "");
}

TEST(Screen, ShiftJisTakesTwoCells) {
  Screen s;
  // The last lead byte takes no cell until its second byte comes: two cells and one cell are
  // filled, and the cursor waits in column 4. In `wide`, 1 marks a left half, 2 a right half and 0
  // a single cell.
  s.Feed("\x82\xa0\xb1\x82");  // あ, half-width ｱ, and a lead byte whose second byte comes later
  EXPECT_EQ(s.CursorCol(), 4);
  s.Feed("\xa2");
  EXPECT_EQ(s.Row(1), "\x82\xa0\xb1\x82\xa2");
  EXPECT_EQ(s.CursorCol(), 6);
  EXPECT_EQ(s.At(1, 1).wide, 1);
  EXPECT_EQ(s.At(1, 2).wide, 2);
  EXPECT_EQ(s.At(1, 3).wide, 0);
  EXPECT_NE(s.Dump().find(" 1|あｱい\n"), std::string::npos) << s.Dump();
}

TEST(Screen, OverwritingHalfACharacterBlanksTheOtherHalf) {
  struct Case {
    std::string after;  // written over "あい" at column 1
    std::string row;
  };
  // CR and 0Ch put the cursor on column 2, the right half of あ, without erasing anything. In the
  // last case columns 1-3 are erased, and column 4 must go too, since its left half is gone.
  const std::vector<Case> cases = {
      {"\rx", "x \x82\xa2"},            // over the first half of あ
      {"\r\x0cx", " x\x82\xa2"},        // over its second half
      {"\r\x0c\x82\xa4", " \x82\xa4"},  // う across the two
      {"\r\x0c\x1b[K", ""},             // erased from its second half
      {"\x1b[1;3H\x1b[1K", ""},         // erased up to the first half of い
  };
  for (const Case& c : cases) {
    Screen s;
    s.Feed("\x82\xa0\x82\xa2" + c.after);
    EXPECT_EQ(s.Row(1), c.row) << s.Dump();
  }
}

TEST(Screen, WrapsAtColumn80AndATwoByteCharacterNeverSplits) {
  Screen s;
  s.Feed(std::string(80, 'a'));
  EXPECT_EQ(s.CursorRow(), 2) << "the cursor moves on as column 80 is written";
  EXPECT_EQ(s.CursorCol(), 1);
  // After 79 letters one cell is left in the row; the character needs two, so it goes to row 3
  // whole and column 80 stays blank.
  s.Feed(std::string(79, 'b') + "\x82\xa0" + "c");
  EXPECT_EQ(s.Row(2), std::string(79, 'b'));
  EXPECT_EQ(s.Row(3),
            "\x82\xa0"
            "c");
  s.Feed("\r" + std::string(78, 'd') + "\x82\xa0");
  EXPECT_EQ(s.Row(3), std::string(78, 'd') + "\x82\xa0") << "it fits in columns 79-80";
  EXPECT_EQ(s.CursorRow(), 4);
  EXPECT_EQ(s.CursorCol(), 1);
}

TEST(Screen, LineFeedOnTheLastRowScrolls) {
  Screen s = Filled();
  s.Feed(At(25, 1) + "\n");
  EXPECT_EQ(s.Row(1), FilledRow(2));
  EXPECT_EQ(s.Row(24), FilledRow(25));
  EXPECT_EQ(s.Row(25), "");
  EXPECT_EQ(s.CursorRow(), 25);
  // The first 80 fill row 25 and scroll it up to row 24, the last one starts the new row. With the
  // line feed before, that makes two scrolls, so row 1 now shows the old row 3.
  s.Feed(std::string(81, 'z'));  // wrapping on the last row scrolls as well
  EXPECT_EQ(s.Row(24), std::string(80, 'z'));
  EXPECT_EQ(s.Row(25), "z");
  EXPECT_EQ(s.Row(1), FilledRow(3));
}

TEST(Screen, BellsAreCountedAndClearResets) {
  Screen s;
  s.Feed("\x07\x07\x1b[7mA");
  EXPECT_EQ(s.Bells(), 2);
  // Clear resets the pen and the cursor as well as the cells and the count: B comes out in column
  // 1 and not reversed, though ESC[7m was still in force.
  s.Clear();
  s.Feed("B");
  EXPECT_EQ(s.Bells(), 0);
  EXPECT_EQ(s.Row(1), "B");
  EXPECT_FALSE(s.Reverse(1, 1));
}

}  // namespace
