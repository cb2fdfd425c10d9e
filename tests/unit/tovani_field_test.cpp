// The one-line text field of every kind, the number field and the byte
// position prompt: what the user sees in the field, what the caller gets.
#include <string>
#include <vector>

#include "tovani_fixture.h"

namespace tovani_test {
namespace {

struct FieldCase {
  const char* what;
  char kind;
  int width;
  std::string keys;
  // -1 marks a case whose keys run out while the field is still open. InputField does not return
  // then, so buffer is not compared and the screen alone is checked.
  int returned;
  std::string buffer;
  std::string shown;  // row 1 from column 32
  int cursorColumn;   // 0: not checked
};

// The field at row 1, column 32, as the file field stands.
Reported RunField(char kind, int width, const std::string& keys, const std::string& start = "") {
  sim::Setup s;
  s.keys = keys;
  return RunReported(s, [kind, width, start] {
    // All zeros, so the copied start text stays terminated. The start text must be shorter than
    // this array, which is also larger than any width used here.
    char buffer[300] = {0};
    for (size_t i = 0; i < start.size(); ++i) buffer[i] = start[i];
    const int n = tovani::InputField(1, 32, static_cast<tovani::FieldKind>(kind), buffer, width);
    Report(std::to_string(n) + "|" + buffer);
  });
}

// Column 32 is index 31. The row text ends at its last visible character, so with an empty field
// it can be shorter than that, and substr would throw without the size check.
std::string FieldText(const sim::Screen& screen) {
  const std::string row = screen.Row(1);
  return row.size() > 31 ? row.substr(31) : "";
}

// A full field keeps the cursor on its last cell, and CR then returns the width less one although
// the buffer holds every character: 14 typed give 13. After Del on the last cell, 13 is the true
// length. Callers must not take the returned number as the exact length of a full field.
TEST(TovaniField, KindsAndEditing) {
  // The cursor of a full field stands on the 14th cell, so thirteen steps take it to the first.
  // The code 08h moves left just as the Left key does.
  const std::string left13(13, '\x08');
  // Edits depend on where the cursor is. After "ABCDE" it stands behind the E; four steps left put
  // it on B in column 33, and the space removes BCDE. After "ACD" two steps left reach C, so the
  // inserted B gives ABCD with the cursor in column 34. In the file field a backslash that is not
  // a second byte opens the directory prefix entry and is not stored, which is why that case needs
  // ESC before its A.
  const std::vector<FieldCase> cases = {
      // The file field shows capitals and keeps the name as typed, to be
      // looked for so (a Linux folder may hold both a.txt and A.TXT).
      {"file field capitals", 'F', 14, "a.txt" + kCr, 5, "a.txt", "A.TXT", 0},
      {"file field capitals after Del and insert", 'F', 14,
       "ab.txt" + kLeft + kLeft + kLeft + kLeft + kLeft + kLeft + kDel + kIns + "xy" + kCr, 7,
       "xyb.txt", "XYB.TXT", 0},
      {"search text kept", 'N', 32, "a.txt" + kCr, 5, "a.txt", "a.txt", 0},
      {"other kinds capitals", 'C', 32, "sub" + kCr, 3, "SUB", "SUB", 0},
      // ソフト.TXT: フ and ト end in the letters t and g, ソ in a backslash
      {"second bytes as typed", 'F', 14, "\x83\\\x83\x74\x83\x67.txt" + kCr, 10,
       "\x83\\\x83\x74\x83\x67.txt", "\x83\\\x83\x74\x83\x67.TXT", 0},
      {"a letter after a character", 'C', 32,
       "\x83\x61"
       "a" +
           kCr,
       3,
       "\x83\x61"
       "A",
       "\x83\x61"
       "A",
       0},
      {"a backslash after a whole character", 'F', 14, "\x83\\\\" + kEsc + "A" + kCr, 3, "\x83\\A",
       "\x83\\A", 0},
      {"space deletes to the end", 'F', 14, "ABCDE" + kLeft + kLeft + kLeft + kLeft + " " + kCr, 1,
       "A", "A", 33},
      {"space in a search text", 'N', 32, "a b" + kCr, 3, "a b", "a b", 0},
      {"14 characters: the cursor on the 14th", 'F', 14, "ABCDEFGHIJKLMN", -1, "", "ABCDEFGHIJKLMN",
       45},
      {"CR on a full field returns 13", 'F', 14, "ABCDEFGHIJKLMN" + kCr, 13, "ABCDEFGHIJKLMN",
       "ABCDEFGHIJKLMN", 0},
      {"a 15th key replaces the 14th", 'F', 14, "ABCDEFGHIJKLMNO" + kCr, 13, "ABCDEFGHIJKLMO",
       "ABCDEFGHIJKLMO", 0},
      {"insert in a full field drops the last", 'F', 14,
       "ABCDEFGHIJKLMN" + left13 + kIns + "X" + kCr, 13, "XABCDEFGHIJKLM", "XABCDEFGHIJKLM", 0},
      {"insert moves the rest right", 'C', 10, "ACD" + kLeft + kLeft + kIns + "B" + kCr, 4, "ABCD",
       "ABCD", 34},
      {"Backspace never deletes", 'F', 14, "AB\x08" + kCr, 2, "AB", "AB", 0},
      {"Backspace then typing overwrites", 'F', 14, "AB\x08X" + kCr, 2, "AX", "AX", 0},
      {"Del at the end does nothing", 'F', 14, "AB" + kDel + kCr, 2, "AB", "AB", 0},
      {"Del under the cursor", 'F', 14, "ABC" + kLeft + kLeft + kLeft + kDel + kCr, 2, "BC", "BC",
       32},
      {"Del on the last of a full field", 'F', 14, "ABCDEFGHIJKLMN" + kDel + kCr, 13,
       "ABCDEFGHIJKLM", "ABCDEFGHIJKLM", 0},
      {"Del inside a full field", 'C', 10, "ABCDEFGHIJ" + std::string(4, '\x08') + kDel + kCr, 9,
       "ABCDEGHIJ", "ABCDEGHIJ", 0},
      {"up arrow recalls the last specification", 'F', 14, kUp + kCr, 3, "*.*", "*.*", 0},
      {"up arrow means nothing in other kinds", 'C', 14, kUp + "A" + kCr, 1, "A", "A", 0},
      {"a function key means nothing", 'F', 14, kF1 + "A" + kF1 + kCr, 1, "A", "A", 0},
      {"ESC returns 0 and keeps the text", 'F', 14, "AB" + kEsc, 0, "AB", "AB", 0},
      {"CR on an empty field returns 0", 'F', 14, kCr, 0, "", "", 0},
  };
  for (const FieldCase& c : cases) {
    const Reported r = RunField(c.kind, c.width, c.keys);
    EXPECT_EQ(FieldText(r.screen), c.shown) << c.what << "\n" << r.screen.Dump();
    if (c.returned >= 0) {
      EXPECT_EQ(r.report, std::to_string(c.returned) + "|" + c.buffer) << c.what;
    } else {
      // With no key left the run ends inside the field, which leaves the cursor where it waits for
      // the next key: column 45 for the 14th cell.
      EXPECT_EQ(r.result.failure, "keys exhausted") << c.what;
    }
    if (c.cursorColumn > 0) {
      EXPECT_EQ(r.screen.CursorCol(), c.cursorColumn) << c.what;
      EXPECT_EQ(r.screen.CursorRow(), 1) << c.what;
    }
  }
}

// Typing overwrites and does not clear the old text, so X replaces the A and the length stays 3.
// The first 19 bytes compared are two cursor sequences of 8 bytes with the 3 letters between them.
TEST(TovaniField, StartsWithItsTextShownAndTheCursorOnItsFirstCharacter) {
  const Reported r = RunField('F', 14, "X" + kCr, "ABC");
  EXPECT_EQ(r.report, "3|XBC");
  EXPECT_EQ(Visible(r.console.substr(0, 19)), Visible(Locate(1, 32) + "ABC" + Locate(1, 32)));
}

TEST(TovaniField, TheRecallFillsAFullFieldAndCutsItsLength) {
  sim::Setup s;
  s.keys = kUp + kCr;
  const Reported r = RunReported(s, [] {
    const char last[] = "ABCDEFGHIJKLMN";
    // Index 14 is included to copy the closing zero behind the 14 characters.
    for (int i = 0; i <= 14; ++i) tovani::LastFileSpec[i] = last[i];
    // One byte more than the width, for the zero behind a full field. The recall replaces XYZ and
    // does not append to it.
    char buffer[15] = "XYZ";
    const int n = tovani::InputField(1, 32, tovani::FieldKind::kFile, buffer, 14);
    Report(std::to_string(n) + "|" + buffer);
  });
  EXPECT_EQ(r.report, "13|ABCDEFGHIJKLMN");
  EXPECT_EQ(FieldText(r.screen), "ABCDEFGHIJKLMN");
}

// The backslash in the file field: "PATH = " at row 2, column 25, the
// prefix typed at row 2, column 32; it gets its backslash; the file field
// goes on where it was.
TEST(TovaniField, TheDirectoryPrefixEntry) {
  // The prefix is stored in capitals with one backslash at its end: "sub" and "sub\" both give
  // "SUB\". The whole prefix takes at most 32 characters, so after 32 letters the last one gives
  // way to the backslash. With Del on the 32nd, 31 letters remain and the backslash fits behind
  // them.
  struct Case {
    std::string typed;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"sub" + kCr, "SUB\\"},
      {"sub\\" + kCr, "SUB\\"},
      {"sub" + kEsc, ""},
      {kCr, ""},
      {"\x95\\" + kCr, "\x95\\\\"},  // 表 ends in the byte 5Ch, which is not a backslash
      {std::string(32, 'A') + kCr, std::string(31, 'A') + "\\"},
      // Del on the last of 32: the 31 left are the prefix, with its backslash.
      {std::string(31, 'A') + "B" + kDel + kCr, std::string(31, 'A') + "\\"},
  };
  for (const Case& c : cases) {
    sim::Setup s;
    // AB is typed before the prefix entry and C after it. A result of ABC with length 3 proves
    // that the file field kept its text and cursor and did not store the backslash.
    s.keys = "AB\\" + c.typed + "C" + kCr;
    const Reported r = RunReported(s, [] {
      char buffer[15] = {0};
      const int n = tovani::InputField(1, 32, tovani::FieldKind::kFile, buffer, 14);
      const auto& p = tovani::DirectoryPrefix;
      Report(std::to_string(n) + "|" + buffer + "|" + p.text + "|" + std::to_string(p.length));
    });
    // The stored length counts bytes, including the added backslash but not the closing zero:
    // "SUB\" has 4, and a prefix that was given up has 0.
    EXPECT_EQ(r.report, "3|ABC|" + c.prefix + "|" + std::to_string(c.prefix.size()))
        << Visible(c.typed);
    EXPECT_NE(r.console.find(Locate(2, 25) + "PATH = " + Locate(2, 32)), std::string::npos)
        << Visible(r.console);
    EXPECT_EQ(r.screen.Row(2), "") << "the prefix line goes when the entry ends";
    EXPECT_EQ(FieldText(r.screen), "ABC");
  }
}

TEST(TovaniField, TheDirectoryPrefixFieldStartsWithThePrefix) {
  sim::Setup s;
  s.keys = "\\" + kEsc + kCr;
  const Reported r = RunReported(s, [] {
    const char old[] = "OLD\\";
    // Five bytes are copied, four characters and the zero, while the length set below counts the
    // four alone. Text and length have to agree.
    for (int i = 0; i < 5; ++i) tovani::DirectoryPrefix.text[i] = old[i];
    tovani::DirectoryPrefix.length = 4;
    char buffer[15] = {0};
    tovani::InputField(1, 32, tovani::FieldKind::kFile, buffer, 14);
    Report(tovani::DirectoryPrefix.text);
  });
  EXPECT_NE(r.console.find(Locate(2, 32) + "OLD\\" + Locate(2, 32)), std::string::npos);
  // This differs from ESC in the file field itself, which returns 0 but leaves the text in the
  // buffer.
  EXPECT_EQ(r.report, "") << "ESC there empties the prefix";
}

// A prefix of 32 characters (31 typed and its backslash) entered again: it
// starts as a full field, so Ins and a character drop its last character;
// the prefix stays 32 characters with its backslash, and CR alone keeps it.
TEST(TovaniField, AFullPrefixEnteredAgain) {
  // Ins and X push the old backslash out, leaving X and 31 letters in a full field. At CR the last
  // letter gives way to a new backslash, so X, 30 letters and the backslash make 32 again.
  struct Case {
    std::string typed;
    std::string prefix;
  };
  const std::string full = std::string(31, 'A') + "\\";
  const std::vector<Case> cases = {
      {kCr, full},
      {kIns + "X" + kCr, "X" + std::string(30, 'A') + "\\"},
      {kIns + "XY" + kCr, "XY" + std::string(29, 'A') + "\\"},
  };
  for (const Case& c : cases) {
    sim::Setup s;
    // The first backslash and CR enclose the first entry, the second pair encloses the repeat, and
    // the last CR ends the file field. Without that one InputField would not return.
    s.keys = "\\" + std::string(31, 'a') + kCr + "\\" + c.typed + kCr;
    const Reported r = RunReported(s, [] {
      char buffer[15] = {0};
      tovani::InputField(1, 32, tovani::FieldKind::kFile, buffer, 14);
      const auto& p = tovani::DirectoryPrefix;
      Report(std::string(p.text) + "|" + std::to_string(p.length));
    });
    EXPECT_EQ(r.report, c.prefix + "|32") << Visible(c.typed);
  }
}

// ---- NumberField ---------------------------------------------------------------

TEST(TovaniNumberField, Kinds) {
  // Kind X ends by itself at the second hex digit, so "41" needs no CR. Kinds D and B take five
  // digits, and a sixth replaces the fifth: 123456 becomes 12346. X and D report an empty field or
  // ESC as -1, but B reports 0, and so turns a typed 0 into 1 to keep the two apart. B also stops
  // at 32767. The 65536 case matters because that number would wrap to 0 in 16 bits and escape the
  // limit.
  struct Case {
    char kind;
    std::string keys;
    int value;
    std::string shown;  // row 1 from column 56
  };
  const std::vector<Case> cases = {
      {'X', "41", 0x41, "41"},
      {'X', "7" + kCr, 0x07, "7"},
      {'X', "af", 0xAF, "AF"},
      {'X', "g" + kCr, -1, ""},
      {'X', kEsc, -1, ""},
      {'D', "123456" + kCr, 12346, "12346"},
      {'D',
       "123\x08\x08"
       "9" +
           kCr,
       193, "193"},
      {'D', "123" + kLeft + kLeft + kLeft + kDel + kCr, 23, "23"},
      {'D', kCr, -1, ""},
      {'D', kEsc, -1, ""},
      {'D', "40000" + kCr, 40000, "40000"},
      {'B', "12" + kCr, 12, "12"},
      {'B', kCr, 0, ""},
      {'B', "12" + kEsc, 0, ""},
      {'B', "32767" + kCr, 32767, "32767"},
      {'B', "32768" + kCr, 32767, "32768"},
      {'B', "99999" + kCr, 32767, "99999"},
      {'B', "65536" + kCr, 32767, "65536"},
      {'B', "0" + kCr, 1, "0"},
      {'B', "a1" + kCr, 1, "1"},
      // Del in a full field: what stays shown is the number taken.
      {'D', "12345" + kDel + kCr, 1234, "1234"},
      {'D', "12345" + std::string(4, '\x08') + kDel + kDel + kDel + kDel + kCr, 5, "5"},
      {'B', "12345" + std::string(4, '\x08') + kDel + kDel + kDel + kDel + kCr, 5, "5"},
  };
  for (const Case& c : cases) {
    sim::Setup s;
    s.keys = c.keys;
    const Reported r = RunReported(s, [&c] {
      Report(std::to_string(tovani::NumberField(1, 56, static_cast<tovani::NumberKind>(c.kind))));
    });
    EXPECT_EQ(r.report, std::to_string(c.value)) << c.kind << " " << Visible(c.keys);
    const std::string row = r.screen.Row(1);
    // The field shows the digits as typed, even where the value was limited: 32768 stays on the
    // screen while 32767 is returned.
    EXPECT_EQ(row.size() > 55 ? row.substr(55) : "", c.shown) << c.kind << " " << Visible(c.keys);
  }
}

TEST(TovaniNumberField, StartsWithItsCellsBlank) {
  sim::Setup s;
  s.keys = "1" + kCr;
  const Reported r = RunReported(s, [] { tovani::NumberField(1, 56, tovani::NumberKind::kBlock); });
  // One blank for each of the five digit cells. The 21 bytes are 8 for the first cursor sequence,
  // 5 blanks and 8 for the second.
  EXPECT_EQ(Visible(r.console.substr(0, 21)), Visible(Locate(1, 56) + "     " + Locate(1, 56)));
}

// ---- PositionSelector ------------------------------------------------------------

struct Position {
  // -1 after ESC, while the selected position below still holds the byte last moved to.
  int returned;
  int selected;
  // The key that ended the prompt, or 0 when that was CR or ESC.
  int key;
  int next;  // the next GetKey, -1 when none was asked
};

Reported RunSelector(const std::string& keys, int start, bool readNext) {
  sim::Setup s;
  s.keys = keys;
  return RunReported(s, [start, readNext] {
    // A null label shows "START POSITION". A start of -1 goes on from the last selected position.
    const int p = tovani::PositionSelector(22, 1, nullptr, start);
    // Read on request, because a GetKey after the last key would end the run before Report is
    // reached.
    const int next = readNext ? tovani::GetKey() : -1;
    Report(std::to_string(p) + " " + std::to_string(tovani::SelectedPosition) + " " +
           std::to_string(tovani::PositionKey) + " " + std::to_string(next));
  });
}

// Positions stay within one block of 256 bytes. Up from 05h keeps the column and lands on F5h, Tab
// from FAh passes the end and lands on 00h, and of the start value 105h the low byte counts. PgUp
// moves a row down and PgDn a row up, as GetKey gives them the codes of Down and Up.
TEST(TovaniPositionSelector, MovesWrapAround) {
  struct Case {
    int start;
    std::string keys;
    int shown;
  };
  const std::vector<Case> cases = {
      {0x00, kRight, 0x01}, {0x05, kUp, 0xF5},   {0xF5, kDown, 0x05},  {0x0B, "\t", 0x10},
      {0xFA, "\t", 0x00},   {0x00, kLeft, 0xFF}, {0xFF, kRight, 0x00}, {0x17, kPgUp, 0x27},
      {0x17, kPgDn, 0x07},  {0x105, "", 0x05},
  };
  for (const Case& c : cases) {
    const Reported r = RunSelector(c.keys + kCr, c.start, false);
    EXPECT_EQ(r.report, std::to_string(c.shown) + " " + std::to_string(c.shown) + " 0 -1")
        << c.start << " " << Visible(c.keys);
    char hex[3];
    snprintf(hex, sizeof hex, "%02X", c.shown);
    EXPECT_EQ(r.screen.Row(22), std::string("START POSITION:") + hex);
    // The cursor stands on the byte's first hex digit in the dump.
    const int row = c.shown / 16, col = c.shown % 16;
    // The dump starts at row 3 and leaves one line free after every fourth row. A byte takes three
    // columns from column 6 on, with one more after the eighth. For F5h that gives row 15 + 3 + 3
    // = 21 and column 15 + 0 + 6 = 21.
    EXPECT_EQ(r.screen.CursorRow(), row + row / 4 + 3);
    EXPECT_EQ(r.screen.CursorCol(), 3 * col + col / 8 + 6);
  }
}

// An ordinary key or Ctrl-Z ends the prompt, is noted in PositionKey and is still there for the
// next GetKey, so the caller can act on it. CR and ESC are used up, and the next key read is the z
// behind them.
TEST(TovaniPositionSelector, EndsAndTheKeyHandedOn) {
  struct Case {
    std::string keys;
    int start;
    Position expected;
  };
  const std::vector<Case> cases = {
      {kRight + "a", 0x10, {0x11, 0x11, 'a', 'a'}},
      {"\x1a", 0x20, {0x20, 0x20, 0x1A, 0x1A}},
      {kRight + kCr + "z", 0x10, {0x11, 0x11, 0, 'z'}},
      {kRight + kEsc + "z", 0x10, {-1, 0x11, 0, 'z'}},
      {"\x88"
       "\x02" +
           kIns + "q",
       0x30,
       {0x30, 0x30, 'q', 'q'}},                        // 80h-FFh and other controls mean nothing
      {kRight + kCr + "z", -1, {0x01, 0x01, 0, 'z'}},  // continues from the last one (0)
  };
  for (const Case& c : cases) {
    const Reported r = RunSelector(c.keys, c.start, true);
    const Position& e = c.expected;
    EXPECT_EQ(r.report, std::to_string(e.returned) + " " + std::to_string(e.selected) + " " +
                            std::to_string(e.key) + " " + std::to_string(e.next))
        << Visible(c.keys);
  }
}

TEST(TovaniPositionSelector, ALabelPutsTheValueAfterIt) {
  sim::Setup s;
  s.keys = kCr;
  const Reported r = RunReported(s, [] { tovani::PositionSelector(23, 20, "END POSITION", 0x3C); });
  EXPECT_EQ(r.screen.Row(23).substr(19), "END POSITION:3C");
  // The label takes columns 20 to 31 and the colon column 32, so the value belongs in 33. It has
  // to be placed from the label's length, not at a fixed column.
  EXPECT_NE(r.console.find(Locate(23, 33) + "3C"), std::string::npos);
}

}  // namespace
}  // namespace tovani_test
