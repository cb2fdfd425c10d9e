// The history list: filtered, paged, full-screen, with a bar to run, take
// out or leave an entry.
#include <string>
#include <vector>

#include "rekoma_fixture.h"

namespace rekoma_test {
namespace {

using namespace sim::key;

// Cursor to column 1 of a row; rows count from 1.
std::string At(int row) { return "\x1b[" + std::to_string(row) + ";1H"; }
const std::string kRev = "\x1b[7m", kOff = "\x1b[0m", kEl = "\x1b[0K";

// Runs rekoma over a history file, with the keys; the run ends when the
// keys run out unless they end the program.
sim::Result Browse(const DriveC& c, const std::string& history, const std::string& keys) {
  c.SetHistory(history);
  return sim::Run(c.Setup(keys));
}

// Both ends are included, and a range with to below from gives an empty list.
std::vector<std::string> Rows(const sim::Result& r, int from, int to) {
  std::vector<std::string> rows;
  for (int i = from; i <= to; ++i) rows.push_back(r.screen.Row(i));
  return rows;
}

// The bytes of a freshly drawn list: each entry with the rest of its row erased, everything below
// the last one cleared, then the first entry written again in reverse with the cursor left on its
// row. There must be at least one entry, because entries[0] is read without a check.
std::string Listed(const std::vector<std::string>& entries) {
  std::string bytes = At(1);
  for (const auto& e : entries) bytes += e + kEl + "\r\n";
  return bytes + "\x1b[0J" + At(1) + kRev + entries[0] + kOff + At(1);
}

// dir is in here twice so that the cases can show which of two equal entries is kept; kMulti
// repeats a line with a ";" for the same reason.
const std::string kFour = "dir\r\ncd \\work\r\ndir\r\nver\r\n";
const std::string kMulti = "copy a b;dir\r\nver\r\ncopy x y;type x\r\ncopy a b;dir\r\n";

TEST(RekomaBrowser, ModesAndFilters) {
  struct Case {
    std::string history;
    std::string request;
    std::vector<std::string> listed;  // empty: the message instead
    std::string message;
  };
  const std::vector<Case> cases = {
      {kFour, "!", {"dir", "cd \\work", "ver"}, ""},
      {kFour, "  !", {"dir", "cd \\work", "ver"}, ""},
      {kFour, "#", {"ver", "dir", "cd \\work"}, ""},
      {kFour, "!d", {"dir", "cd \\work"}, ""},
      {kFour, "#d", {"dir"}, ""},
      {kFour, "! ", {"cd \\work"}, ""},
      {kFour, "!DIR", {}, "一致する部分のあるコマンドは登録されていません"},
      {kFour + "  dir x\r\n", "#dir", {"dir"}, ""},
      {kFour, "#zz", {}, "それで始まるコマンドは登録されていません"},
      {kMulti, "$", {"copy a b;dir", "copy x y;type x"}, ""},
      {kMulti, "$type", {"copy x y;type x"}, ""},
      {kMulti, "!copy", {"copy a b;dir", "copy x y;type x"}, ""},
      {kFour, "$", {}, "それを含む複数コマンドは登録されていません"},
      {kFour, "!verylongfilter", {}, "一致する部分のあるコマンドは登録されていません"},
  };
  for (const Case& k : cases) {
    DriveC c;
    const sim::Result r = Browse(c, k.history, k.request + kCr);
    const std::string head = Banner() + "C:\\>" + k.request + "\x1b[2J";
    ASSERT_EQ(Visible(r.console.substr(0, head.size())), Visible(head)) << k.request;
    const std::string rest = r.console.substr(head.size());
    if (k.listed.empty()) {
      const std::string fresh = "\x1b[" + std::to_string(4 + k.request.size()) + "D\x1b[2K\x1b[80DC:\\>";
      EXPECT_EQ(Visible(rest), Visible(k.message + "\r\n\r\n" + fresh)) << k.request;
    } else {
      EXPECT_EQ(Visible(rest), Visible(Listed(k.listed))) << k.request;
      EXPECT_EQ(Rows(r, 1, static_cast<int>(k.listed.size())), k.listed) << r.screen.Dump();
      EXPECT_TRUE(r.screen.Reverse(1, 1)) << "the bar is on the first entry";
      EXPECT_FALSE(r.screen.Reverse(2, 1));
    }
  }
}

TEST(RekomaBrowser, AnEmptyHistory) {
  for (const std::string request : {"!", "#x", "$"}) {
    DriveC c;
    const sim::Result r = sim::Run(c.Setup(request + kCr + "ver" + kCr));
    const std::string expected = "\x1b[2Jコマンドはまだ登録されていません\r\n\r\n";
    EXPECT_NE(r.console.find(expected), std::string::npos) << request;
    EXPECT_EQ(RanText(r, 0), "ver") << "back at a working prompt";
  }
}

// Thirty different entries of equal width, more than the 23 rows a page holds. None repeats, so
// the list drops none and entry i is always E(i).
std::string Thirty() {
  std::string h;
  for (int i = 1; i <= 30; ++i) h += (i < 10 ? "e0" : "e") + std::to_string(i) + "\r\n";
  return h;
}
std::string E(int i) { return (i < 10 ? "e0" : "e") + std::to_string(i); }

TEST(RekomaBrowser, ScrollsOneRowAtTheBottom) {
  DriveC c;
  std::string down22;
  for (int i = 0; i < 22; ++i) down22 += kDown;
  const sim::Result before = Browse(c, Thirty(), "!" + kCr + down22);
  const sim::Result r = Browse(c, Thirty(), "!" + kCr + down22 + kDown);
  ASSERT_EQ(r.console.substr(0, before.console.size()), before.console);
  const std::string scroll = kOff + E(23) + At(1) + "\x1b[1M" + At(23) + kRev + E(24) + kOff + At(23);
  EXPECT_EQ(Visible(r.console.substr(before.console.size())), Visible(scroll));
  EXPECT_EQ(r.screen.Row(1), E(2)) << r.screen.Dump();
  EXPECT_EQ(r.screen.Row(22), E(23));
  EXPECT_EQ(r.screen.Row(23), E(24));
  EXPECT_TRUE(r.screen.Reverse(23, 1));
  EXPECT_FALSE(r.screen.Reverse(22, 1));
  EXPECT_EQ(r.screen.Row(24), "");
}

TEST(RekomaBrowser, ScrollsOneRowAtTheTop) {
  DriveC c;
  const sim::Result before = Browse(c, Thirty(), "!" + kCr + "z");
  const sim::Result r = Browse(c, Thirty(), "!" + kCr + "z" + kUp);
  const std::string scroll =
      kOff + E(24) + At(23) + "\x1b[2K\x1b[80D" + At(1) + "\x1b[1L" + At(1) + kRev + E(23) + kOff + At(1);
  EXPECT_EQ(Visible(r.console.substr(before.console.size())), Visible(scroll));
  EXPECT_EQ(r.screen.Row(1), E(23)) << r.screen.Dump();
  EXPECT_TRUE(r.screen.Reverse(1, 1));
  EXPECT_EQ(r.screen.Row(8), E(30));
}

TEST(RekomaBrowser, PagingWithZAndQ) {
  struct Case {
    const char* name;
    std::string keys;     // after "!" CR
    int barPosition;      // 1-based entry under the bar, on row barRow
    int barRow;
    std::string topRow;
  };
  const std::vector<Case> cases = {
      {"Z shows the next page", "z", 24, 1, E(24)},
      {"Z then Q comes back", "zq", 1, 1, E(1)},
      {"Z on the last page does nothing", "zZ", 24, 1, E(24)},
      {"Q from position 5 does nothing", std::string(5, '\0'), 6, 6, E(1)},
  };
  for (const Case& k : cases) {
    std::string keys = k.keys;
    if (keys[0] == '\0') {
      keys.clear();
      for (int i = 0; i < 5; ++i) keys += kDown;
      keys += "Q";
    }
    DriveC c;
    const sim::Result r = Browse(c, Thirty(), "!" + kCr + keys);
    EXPECT_EQ(r.screen.Row(1), k.topRow) << k.name << "\n" << r.screen.Dump();
    EXPECT_EQ(r.screen.Row(k.barRow), E(k.barPosition)) << k.name;
    EXPECT_TRUE(r.screen.Reverse(k.barRow, 1)) << k.name;
    EXPECT_EQ(r.screen.CursorRow(), k.barRow) << k.name;
  }
}

TEST(RekomaBrowser, NothingHappensBeyondTheEnds) {
  struct Case {
    std::string moves;
    std::string extra;  // the same moves and one more that must write nothing
  };
  std::string down29;
  for (int i = 0; i < 29; ++i) down29 += kDown;
  const std::vector<Case> cases = {
      {"", kUp}, {down29, kDown}, {"", "q"}, {"", kPgDn + kF1 + "x"}, {"z", "z"},
  };
  for (const Case& k : cases) {
    DriveC c;
    const sim::Result a = Browse(c, Thirty(), "!" + kCr + k.moves);
    const sim::Result b = Browse(c, Thirty(), "!" + kCr + k.moves + k.extra);
    EXPECT_EQ(Visible(b.console), Visible(a.console)) << Visible(k.extra);
  }
}

// A two-byte character is one key, which means nothing here: its second
// byte is never taken for a key of its own (セ is 83h 5Ah, and 5Ah is Z;
// ゲ is 83h 51h, and 51h is Q), and the key after it acts as usual. A
// one-byte kana is a key of its own and takes nothing with it.
TEST(RekomaBrowser, ATwoByteCharacterIsOneKeyThatDoesNothing) {
  struct Case {
    std::string moves;  // after "!" CR
    std::string character;
  };
  const std::vector<Case> cases = {{"", "セ"}, {"z", "ゲ"}, {"", "ｾ"}};
  for (const Case& k : cases) {
    DriveC c;
    const sim::Result a = Browse(c, Thirty(), "!" + kCr + k.moves + kDown);
    const sim::Result b = Browse(c, Thirty(), "!" + kCr + k.moves + k.character + kDown);
    EXPECT_EQ(Visible(b.console), Visible(a.console)) << Visible(k.character);
  }
}

// The list and the help pages are laid out for 80x25. A screen with fewer
// rows or columns gets two lines instead (Japanese and English, the size
// needed and the size found), nothing of them is drawn, and the prompt goes
// on working; a screen of 80x25 or more gets them.
TEST(RekomaFullScreen, ASmallerScreenIsRefusedWithTheSizes) {
  struct Size {
    uint8_t rows, columns;
    bool fits;
  };
  const std::vector<Size> sizes = {
      {24, 80, false}, {25, 79, false}, {25, 80, true}, {50, 132, true}};
  for (const Size& z : sizes) {
    for (const std::string request : {"!", "#", "$", "HIST"}) {
      const std::string found = std::to_string(z.columns) + "x" + std::to_string(z.rows);
      const std::string label = found + " " + request;
      const std::string message = "画面が 80桁25行 より小さいため表示できません (いまは " +
                                  std::to_string(z.columns) + "桁" + std::to_string(z.rows) +
                                  "行)\r\nrekoma needs a terminal of at least 80x25; this one is " +
                                  found + "\r\n";
      DriveC c;
      c.SetHistory("copy a b;dir\r\nver\r\n");
      // abc ESC: ignored by the list, then ESC leaves it; four help pages turned;
      // typed into the line after a refusal (ESC means nothing there), Ctrl-Y drops them.
      sim::Setup s = c.Setup(request + kCr + "abc" + kEsc + Ctrl('Y') + "echo x" + kCr);
      s.screenRows = z.rows;
      s.screenColumns = z.columns;
      const sim::Result r = RunKeys(s);
      EXPECT_EQ(r.failure, "") << label;
      EXPECT_EQ(RanTexts(r), std::vector<std::string>{"echo x"}) << label << ": the prompt works";
      const bool help = request == "HIST";
      const std::string refused = request + "\r\n" + message + (help ? "\r\n" : "") +
                                  FreshPrompt(static_cast<int>(request.size()));
      const bool drawn = help ? r.console.find("１．ヒストリー機能") != std::string::npos
                              : r.console.find("\x1b[2J") != std::string::npos;
      if (z.fits) {
        EXPECT_TRUE(drawn) << label << "\n" << Visible(r.console);
        EXPECT_EQ(r.console.find("より小さいため"), std::string::npos) << label;
      } else {
        EXPECT_FALSE(drawn) << label << "\n" << Visible(r.console);
        EXPECT_NE(r.console.find(refused), std::string::npos) << label << "\n"
                                                              << Visible(r.console);
      }
    }
  }
}

TEST(RekomaBrowser, EnterRunsASingleCommandWithoutAnEchoAndStoresIt) {
  DriveC c;
  c.SetHistory("dir\r\nver\r\n");
  const sim::Result r = sim::Run(c.Setup("!" + kCr + kCr + "LO" + kCr));
  ASSERT_EQ(r.execs.size(), 1u);
  EXPECT_EQ(RanText(r, 0), "dir");
  const std::string after = "\x1b[2J\r\n\r\n\x1b[7D\x1b[2K\x1b[80DC:\\>";
  EXPECT_NE(r.console.find(after), std::string::npos) << Visible(r.console);
  EXPECT_EQ(c.History(), "dir\r\nver\r\ndir\r\n");
}

TEST(RekomaBrowser, EnterRunsThePiecesOfAMultiCommandLineWithTheirPrompts) {
  DriveC c;
  c.SetHistory("echo a;echo b\r\n");
  const sim::Result r = RunKeys(c.Setup("$" + kCr + kCr));
  ASSERT_EQ(r.execs.size(), 2u);
  EXPECT_EQ(RanText(r, 0), "echo a");
  EXPECT_EQ(RanText(r, 1), "echo b");
  EXPECT_NE(r.console.find("\x1b[2J\x1b[2K\x1b[80DC:\\>echo a\r\n\r\n"), std::string::npos) << Visible(r.console);
  EXPECT_EQ(r.screen.Row(1), "C:\\>echo a") << r.screen.Dump();
}

TEST(RekomaBrowser, SpaceTakesTheEntryOutForEditing) {
  DriveC c;
  const sim::Result r = Browse(c, kFour, "!" + kCr + kDown + " ");
  const std::string tail = "\x1b[2JC:\\>cd \\work";
  EXPECT_EQ(Visible(r.console.substr(r.console.size() - tail.size())), Visible(tail));
  EXPECT_EQ(r.screen.Row(1), "C:\\>cd \\work") << r.screen.Dump();
  EXPECT_EQ(r.screen.Row(2), "");
  EXPECT_EQ(r.screen.CursorCol(), 13);

  const sim::Result edited = RunKeys(c.Setup("!" + kCr + kDown + " " + "x" + kCr));
  EXPECT_EQ(RanText(edited, 0), "cd \\workx");

  const sim::Result dropped = sim::Run(c.Setup("!" + kCr + kDown + " " + Ctrl('Y') + kUp));
  EXPECT_NE(dropped.console.find("\x1b[2JC:\\>cd \\work\x1b[12D\x1b[2K\x1b[80DC:\\>\x1b[4D\x1b[2K\x1b[80DC:\\>ver"),
            std::string::npos)
      << "Ctrl-Y empties the line; the recall starts again at the newest entry\n"
      << Visible(dropped.console);
}

TEST(RekomaBrowser, EscLeavesWithAClearedScreenAndStoresNothing) {
  DriveC c;
  const sim::Result r = Browse(c, kFour, "!" + kCr + kDown + kEsc + "LO" + kCr);
  EXPECT_NE(r.console.find(kOff + "dir" + At(2) + kRev + "cd \\work" + kOff + At(2) + "\x1b[2J\x1b[5D\x1b[2K\x1b[80DC:\\>"),
            std::string::npos)
      << Visible(r.console);
  EXPECT_TRUE(r.execs.empty());
  EXPECT_EQ(c.History(), kFour);
}

TEST(RekomaBrowser, AListRequestFromAnEditedHistoryFileRunsNothing) {
  DriveC c;
  c.SetHistory("dir\r\n  !x\r\n");
  const sim::Result run = RunKeys(c.Setup("#" + kCr + kCr + "ver" + kCr));
  ASSERT_EQ(run.execs.size(), 1u);
  EXPECT_EQ(RanText(run, 0), "ver") << "the prompt after it works";
  EXPECT_NE(run.console.find("\x1b[2J\x1b[8D\x1b[2K\x1b[80DC:\\>ver"), std::string::npos) << Visible(run.console);
}

// Marked bytes take two columns each: an entry that would fill column 80
// (and move the AX's cursor to the next row) shows its start and "…" in
// 79 columns, so every entry keeps its row; Space takes it out whole.
TEST(RekomaBrowser, AnEntryWiderThanARowEndsInAnEllipsis) {
  DriveC c;
  const std::string wide = "echo " + std::string(37, '\x07') + "x";  // 5 + 74 + 1 columns
  const sim::Result r = Browse(c, wide + "\r\nver\r\n", "!" + kCr + kDown + kUp);
  std::string shown = "echo ";
  for (int i = 0; i < 36; ++i) shown += "^G";
  EXPECT_EQ(r.screen.Row(1), "echo " + std::string(shown.begin() + 5, shown.end()) + "\x81\x63")
      << r.screen.Dump();
  EXPECT_EQ(r.screen.Row(2), "ver") << r.screen.Dump();
  EXPECT_TRUE(r.screen.Reverse(1, 1));
  const sim::Result taken = sim::Run(c.Setup("!" + kCr + " " + kCr));
  EXPECT_EQ(RanText(taken, 0), wide) << "the whole entry ran";
}

}  // namespace
}  // namespace rekoma_test
