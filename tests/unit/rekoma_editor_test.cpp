// The line editor at the prompt: the bytes each key sends, the line that is
// finally run, and the screen they leave.
#include <string>
#include <vector>

#include "rekoma_fixture.h"

namespace rekoma_test {
namespace {

using namespace sim::key;

const std::string kA = "\x82\xA0";    // a two-byte character
const std::string kAa = "\x88\x9F";   // a two-byte character whose second byte is a first byte
const std::string kBs = "\b", kTab = "\t";

struct EditCase {
  const char* name;
  std::string keys;
  std::string bytes;  // what the keys write before CR
  std::string ran;    // the line handed to the interpreter
};

std::string Bs(int n) { return std::string(n, '\b'); }
const std::string kFwd = "\x1b[1C", kEl = "\x1b[0K";

const std::vector<EditCase> kEditCases = {
    {"append", "abc", "abc", "abc"},
    {"insert in the middle redraws only the tail", kIns + "abc" + kLeft + kLeft + "X",
     "abc" + Bs(2) + "Xbc" + Bs(2), "aXbc"},
    {"overwrite replaces one byte", "abc" + kLeft + kLeft + "X", "abc" + Bs(2) + "X", "aXc"},
    {"overwrite with a two-byte character replaces two bytes", "abc" + kLeft + kLeft + kA,
     "abc" + Bs(2) + kA, "a" + kA},
    {"overwriting the last byte with a two-byte character grows the line", "abc" + kLeft + kA,
     "abc" + Bs(1) + kA, "ab" + kA},
    {"moves step over a two-byte character with a lead-range second byte",
     "a" + kAa + kAa + kLeft + kLeft + kLeft + kRight + kRight + kDel,
     "a" + kAa + kAa + Bs(2) + Bs(2) + Bs(1) + kFwd + kFwd + kFwd + kEl, "a" + kAa},
    {"backspace deletes a two-byte character whole", "a" + kAa + kBs, "a" + kAa + Bs(2) + kEl, "a"},
    {"backspace in the middle shows the tail again", "abc" + kLeft + kBs,
     "abc" + Bs(1) + Bs(1) + kEl + "c" + Bs(1), "ac"},
    {"del in the middle", "abc" + kLeft + kLeft + kDel, "abc" + Bs(2) + kEl + "c" + Bs(1), "ac"},
    {"del on a two-byte character", "a" + kAa + "b" + kLeft + kLeft + kDel,
     "a" + kAa + "b" + Bs(1) + Bs(2) + kEl + "b" + Bs(1), "ab"},
    {"home works as backspace", "ab" + kHome, "ab" + Bs(1) + kEl, "a"},
    {"ctrl-g works as backspace", "ab" + Ctrl('G'), "ab" + Bs(1) + kEl, "a"},
    {"ctrl-t cuts from the cursor", "abcd" + kLeft + kLeft + Ctrl('T'), "abcd" + Bs(2) + "\x1b[0J",
     "ab"},
    {"ctrl-q blanks what is left of the cursor", "abc def" + kLeft + kLeft + kLeft + kLeft + Ctrl('Q'),
     "abc def" + Bs(4) + Bs(3) + "   ", "    def"},
    {"ctrl-b goes to the start, the end, the start", "abcd" + kLeft + kLeft + Ctrl('B') + Ctrl('B') + Ctrl('B') + "X",
     "abcd" + Bs(2) + Bs(2) + "abcd" + Bs(4) + "X", "Xbcd"},
    {"tab appends a space", "ab" + kTab + "c", "ab c", "ab c"},
    {"tab overwrites one byte", "ab" + kLeft + kTab, "ab" + Bs(1) + " ", "a "},
    {"tab is inserted in insert mode", kIns + "ab" + kLeft + kTab, "ab" + Bs(1) + " b" + Bs(1), "a b"},
    {"nothing to do at either end", kBs + kLeft + kDel + "a" + kRight + kDel, "a", "a"},
    {"keys without a meaning are dropped", "a" + kEsc + Ctrl('A') + "\n" + kF1 + kEnd + kPgUp + "\x7f" + "b",
     "ab", "ab"},
    {"half-width katakana is one character", "\xB1\xB2" + kLeft + kBs, "\xB1\xB2" + Bs(1) + Bs(1) + kEl + "\xB2" + Bs(1),
     "\xB2"},
};

class RekomaEditKeys : public ::testing::TestWithParam<EditCase> {};

TEST_P(RekomaEditKeys, WriteTheChangeAndRunTheLine) {
  const EditCase& c = GetParam();
  const sim::Result r = RunKeys(c.keys + kCr);
  ASSERT_EQ(r.failure, "");
  const std::string out = Between(r);
  EXPECT_EQ(Visible(out.substr(0, c.bytes.size())), Visible(c.bytes));
  EXPECT_EQ(out.substr(c.bytes.size(), 2), "\r\n") << Visible(out);
  EXPECT_EQ(RanText(r, 0), c.ran);
}

INSTANTIATE_TEST_SUITE_P(Editor, RekomaEditKeys, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p) n += isalnum(*p) ? *p : '_';
                           return n;
                         });

TEST(RekomaEditor, InsertInTheMiddleOfAFortyByteLineWritesTheTailAndComesBack) {
  const std::string line(40, 'a');
  std::string keys = kIns + line;
  for (int i = 0; i < 20; ++i) keys += kLeft;
  const sim::Result r = RunKeys(keys + "X" + kCr);
  const std::string out = Between(r);
  const std::string expected = line + Bs(20) + "X" + std::string(20, 'a') + Bs(20);
  EXPECT_EQ(Visible(out.substr(0, expected.size())), Visible(expected));
  EXPECT_EQ(RanText(r, 0), std::string(20, 'a') + "X" + std::string(20, 'a'));
}

TEST(RekomaEditor, ScreenShowsTheEditedLineAndTheCursor) {
  sim::Setup s = BaseSetup(kIns + "abc" + kLeft + kLeft + "X" + kA);
  const sim::Result r = sim::Run(s);  // the run ends when the keys are exhausted
  EXPECT_EQ(r.screen.Row(5), "C:\\>aX" + kA + "bc") << r.screen.Dump();
  EXPECT_EQ(r.screen.CursorRow(), 5);
  EXPECT_EQ(r.screen.CursorCol(), 9);
}

TEST(RekomaEditor, AfterCtrlTTheRestOfTheLineIsGoneFromTheScreen) {
  const sim::Result r = sim::Run(BaseSetup("abcdef" + kLeft + kLeft + kLeft + Ctrl('T')));
  EXPECT_EQ(r.screen.Row(5), "C:\\>abc") << r.screen.Dump();
  EXPECT_EQ(r.screen.CursorCol(), 8);
}

TEST(RekomaEditor, AfterCtrlQTheScreenShowsBlanks) {
  const sim::Result r = sim::Run(BaseSetup("abc def" + kLeft + kLeft + kLeft + kLeft + Ctrl('Q')));
  EXPECT_EQ(r.screen.Row(5), "C:\\>    def") << r.screen.Dump();
  EXPECT_EQ(r.screen.CursorCol(), 8);
}

TEST(RekomaEditor, InsertModeSwitchesTheCursorShapeAndLastsAcrossLines) {
  const sim::Result r = RunKeys(kIns + "ab" + kCr + "c" + kLeft + "d" + kCr);
  const std::vector<std::pair<int, int>> shapes = {{1, 5}, {5, 6}, {5, 6}};
  EXPECT_EQ(r.cursorShapes, shapes) << "overwrite at start, insert after Ins, insert at exit";
  EXPECT_EQ(RanText(r, 1), "dc") << "still inserting on the second line";
  EXPECT_EQ(r.exitCode, 0);
}

TEST(RekomaEditor, InsTwiceGoesBackToOverwrite) {
  const sim::Result r = RunKeys("ab" + kIns + kIns + kLeft + "X" + kCr);
  const std::vector<std::pair<int, int>> shapes = {{1, 5}, {5, 6}, {1, 5}, {5, 6}};
  EXPECT_EQ(r.cursorShapes, shapes);
  EXPECT_EQ(RanText(r, 0), "aX");
}

// The line and prompt never take more than 77 columns by typing. A key that
// does not fit rings the bell and is dropped; Enter on that line then only
// rings, and runs nothing until an editing key (here Backspace) has changed
// it. Typing that fits again (the y after a dropped kanji) does not count:
// the line would still lack what was dropped.
struct LimitCase {
  const char* name;
  char drive;
  std::string directory;
  std::string prompt;
  std::string keys;
  std::string held;  // the line when the first Enter comes
  int dropped;       // keys dropped, a bell each
};

class RekomaLengthLimit : public ::testing::TestWithParam<LimitCase> {};

const std::string kDeep = "\\DIR00001\\DIR00002\\DIR00003\\DIR00004\\DIR00005\\DIR00006";

TEST_P(RekomaLengthLimit, RingsForWhatDoesNotFitAndRunsOnlyAfterAnEdit) {
  const LimitCase& c = GetParam();
  TempDir root;
  std::string deep = kDeep;
  for (char& ch : deep) ch = ch == '\\' ? '/' : ch;
  ASSERT_EQ(system(("mkdir -p '" + root.path() + "/WORK/SUB' '" + root.path() + deep + "'").c_str()), 0);
  sim::Setup s = BaseSetup(c.keys + kCr + kBs + kCr);
  s.drives[c.drive] = root.path();
  s.drive = c.drive;
  s.directory = c.directory;
  const sim::Result r = RunKeys(s);
  ASSERT_EQ(r.failure, "");
  const std::string out = Between(r, c.prompt);
  EXPECT_EQ(r.screen.Bells(), c.dropped + 1) << "one for each dropped key, one for the Enter";
  const std::string cut = c.held.substr(0, c.held.size() - 1);
  EXPECT_EQ(RanTexts(r), std::vector<std::string>{cut}) << "the first Enter ran nothing";
  EXPECT_NE(out.find("\a\b"), std::string::npos) << "Enter rang and wrote nothing else: " << Visible(out);
}

const std::string x72(72, 'x'), x73(73, 'x'), x64(64, 'x'), x65(65, 'x');
INSTANTIATE_TEST_SUITE_P(
    Editor, RekomaLengthLimit,
    ::testing::Values(
        LimitCase{"RootTakes73", 'A', "\\", "A:\\>", x73 + "yz", x73, 2},
        LimitCase{"RootTwoByteAt72Dropped", 'A', "\\", "A:\\>", x72 + kA + "y", x72 + "y", 1},
        LimitCase{"RootInsertAt73Dropped", 'A', "\\", "A:\\>", kIns + x73 + kLeft + "y", x73, 1},
        LimitCase{"DeeperTakes65", 'C', "\\WORK\\SUB", "C:\\WORK\\SUB>", x65 + "y", x65, 1},
        LimitCase{"DeeperTwoByteAt64Dropped", 'C', "\\WORK\\SUB", "C:\\WORK\\SUB>", x64 + kA + "y",
                  x64 + "y", 1},
        // A path pasted behind the longest prompt there is (52 columns).
        LimitCase{"PastedBehindADeepPrompt", 'C', kDeep,
                  "C:\\...\\DIR00002\\DIR00003\\DIR00004\\DIR00005\\DIR00006>",
                  "cd gggggggg/hhhhhhhh/iiiiiiii", "cd gggggggg/hhhhhhhh/iiii", 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Editing keys clear the mark of a line that lost a key; moves and typing
// do not.
TEST(RekomaEditor, WhichKeysLetACutLineRun) {
  struct Case {
    const char* name;
    std::string keys;  // after the line lost its last key
    bool runs;
  };
  const std::vector<Case> cases = {
      {"Left and Right", kLeft + kRight, false},
      {"Ctrl-B twice", Ctrl('B') + Ctrl('B'), false},
      {"Ins", kIns + kIns, false},
      {"typing over a character", kLeft + "q", false},
      {"Del", kLeft + kDel, true},
      {"Ctrl-T", kLeft + Ctrl('T'), true},
      {"Ctrl-Q", kLeft + Ctrl('Q'), true},
      {"Home", kHome, true},
      {"Ctrl-G", Ctrl('G'), true},
  };
  for (const Case& k : cases) {
    const sim::Result r = RunKeys(x73 + "y" + k.keys + kCr);
    EXPECT_EQ(r.execs.size(), k.runs ? 1u : 0u) << k.name;
  }
  // Ctrl-Y and Up give a new line: it runs at once.
  for (const std::string& fresh : {x73 + "y" + Ctrl('Y') + "new", "new" + kCr + x73 + "y" + kUp}) {
    const sim::Result r = RunKeys(fresh + kCr);
    ASSERT_FALSE(r.execs.empty()) << Visible(fresh);
    EXPECT_EQ(RanText(r, r.execs.size() - 1), "new") << Visible(fresh);
  }
}

// A recalled line that holds bytes the console would act on shows them
// marked (a control byte as ^X, a first byte without its second byte as
// <96>, in reverse video), and the editing keys step over each as one
// character of the columns it takes: the screen keeps showing the line
// rekoma holds, and Enter runs that line.
TEST(RekomaEditor, MarkedBytesInARecalledLineAreEditedAsTheyShow) {
  struct Case {
    const char* name;
    std::string entry;  // the history file's line
    std::string keys;   // after Up
    std::string row;    // the prompt row then
    int cursorCol;
    std::string ran;
  };
  const std::string kMark = "\x1b[7m", kEnd = "\x1b[0m";
  const std::vector<Case> cases = {
      {"recalled",
       "a\x1b"
       "b",
       "", "C:\\>a^[b", 9,
       "a\x1b"
       "b"},
      {"left over it",
       "a\x1b"
       "b",
       kLeft + kLeft, "C:\\>a^[b", 6,
       "a\x1b"
       "b"},
      {"del on it",
       "a\x1b"
       "b",
       kLeft + kLeft + kDel, "C:\\>ab", 6, "ab"},
      {"backspace over it",
       "a\x1b"
       "b",
       kLeft + kBs, "C:\\>ab", 6, "ab"},
      {"typed over it",
       "a\x1b"
       "b",
       kLeft + kLeft + "X", "C:\\>aXb", 7, "aXb"},
      {"typed over the byte before it",
       "a\x1b"
       "b",
       Ctrl('B') + "Z", "C:\\>Z^[b", 6,
       "Z\x1b"
       "b"},
      {"a kanji typed over it",
       "a\x1b"
       "bc",
       kLeft + kLeft + kLeft + kA, "C:\\>a" + kA + "c", 8, "a" + kA + "c"},
      {"blanked",
       "a\x1b"
       "bc",
       kLeft + Ctrl('Q'), "C:\\>   c", 8, "   c"},
      {"right over it",
       "a\x1b"
       "b",
       Ctrl('B') + kRight + kRight, "C:\\>a^[b", 8,
       "a\x1b"
       "b"},
      {"a first byte alone", "a\x96=b", kLeft + kLeft, "C:\\>a<96>=b", 6, "a\x96=b"},
      {"deleted with the byte after it", "a\x96=b", kLeft + kLeft + kDel, "C:\\>ab", 6, "ab"},
      {"the end of a line", "ab\x96", kLeft, "C:\\>ab<96>", 7, "ab\x96"},
      {"ctrl-y after it",
       "a\x1b"
       "b",
       Ctrl('Y') + "ls", "C:\\>ls", 7, "ls"},
  };
  for (const Case& k : cases) {
    DriveC c;
    c.SetHistory(k.entry + "\r\n");
    const sim::Result shown = sim::Run(c.Setup(kUp + k.keys));
    EXPECT_EQ(shown.screen.Row(5), k.row) << k.name << "\n" << shown.screen.Dump();
    EXPECT_EQ(shown.screen.CursorCol(), k.cursorCol) << k.name;
    // One byte a column: the marks' columns are where "^X" and "<96>" stand.
    std::vector<bool> marked(81, false);
    for (size_t i = 0; i < k.row.size(); ++i) {
      const size_t n = k.row[i] == '^' ? 2 : k.row[i] == '<' ? 4 : 0;
      for (size_t j = 0; j < n; ++j) marked[i + 1 + j] = true;
      i += n > 0 ? n - 1 : 0;
    }
    for (int col = 1; col <= 80; ++col)
      EXPECT_EQ(shown.screen.Reverse(5, col), marked[col]) << k.name << " column " << col;
    const sim::Result ran = RunKeys(c.Setup(kUp + k.keys + kCr));
    EXPECT_EQ(RanText(ran, 0), k.ran) << k.name;
    const std::string mark = k.entry.find('\x1b') != std::string::npos ? "^[" : "<96>";
    EXPECT_NE(ran.console.find(kMark + mark + kEnd), std::string::npos)
        << k.name << ": the mark is written in reverse video\n"
        << Visible(ran.console);
  }
}

// DOS hands rekoma every byte as typed: a first byte of a two-byte
// character that no second byte follows, and the bytes that are no
// Shift-JIS letter at all (80h, FDh-FFh), are keys the line cannot hold.
// Each rings and marks the line, as a key dropped at a full line does; the
// byte after a lone first byte is a key of its own.
TEST(RekomaEditor, BytesThatAreNoShiftJisLetterRingAndMarkTheLine) {
  struct Case {
    const char* name;
    std::string keys;
    std::string row;  // the prompt row after them
    int bells;
  };
  const std::vector<Case> cases = {
      {"a pair typed whole", "a" + kA + "b", "C:\\>a" + kA + "b", 0},
      {"a first byte and then a letter that is no second byte",
       "a\x96"
       "=b",
       "C:\\>a=b", 1},
      {"a first byte and then an arrow", "ab\x96" + kLeft + "X", "C:\\>aX", 1},
      {"a first byte and then Enter",
       "ab\x96"
       "\r",
       "C:\\>ab", 2},
      {"80h and FDh-FFh",
       "a\x80\xfd\xfe\xff"
       "b",
       "C:\\>ab", 4},
  };
  for (const Case& k : cases) {
    const sim::Result r = sim::Run(BaseSetup(k.keys));
    EXPECT_EQ(r.screen.Row(5), k.row) << k.name << "\n" << r.screen.Dump();
    EXPECT_EQ(r.screen.Bells(), k.bells) << k.name;
    const sim::Result ran = RunKeys(k.keys + kCr);
    EXPECT_EQ(ran.execs.size(), k.bells == 0 ? 1u : 0u) << k.name << ": the marked line rang";
  }
}

// A recalled line too wide for one row (its marked bytes take two columns
// each) runs on into the next row; the next recall takes it away whole.
TEST(RekomaEditor, RecallOverAWrappedLineLeavesNothingOfIt) {
  DriveC c;
  c.SetHistory("echo " + std::string(40, '\x07') + "\r\nver\r\n");
  std::string bells;
  for (int i = 0; i < 40; ++i) bells += "^G";
  const sim::Result wide = sim::Run(c.Setup(kUp + kUp));
  EXPECT_EQ(wide.screen.Row(5) + wide.screen.Row(6), "C:\\>echo " + bells) << wide.screen.Dump();
  const sim::Result back = sim::Run(c.Setup(kUp + kUp + kDown));
  EXPECT_EQ(back.screen.Row(5), "C:\\>ver") << back.screen.Dump();
  EXPECT_EQ(back.screen.Row(6), "") << back.screen.Dump();
  EXPECT_EQ(back.screen.CursorRow(), 5);
}

}  // namespace
}  // namespace rekoma_test
