// The history: what is stored, arrow and prefix recall, and the history file
// that carries it from one run to the next.
#include <sys/stat.h>
#include <time.h>
#include <utime.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/history_file.h"
#include "folder_names.h"
#include "input/history.h"
#include "rekoma_fixture.h"

namespace rekoma_test {
namespace {

using namespace sim::key;

const std::string kGoodbye = "御利用有難うございました\r\n\r\n";
const std::string kLogoutLine = "1991年 3月18日(月) 9時 5分 7秒ログアウト\r\n";

// Lines typed and then written out with LO: the file shows what was stored.
std::string StoredAfter(const std::vector<std::string>& lines, std::vector<std::string> args = {}) {
  DriveC c;
  std::string keys;
  for (const auto& l : lines) keys += l + kCr;
  sim::Setup s = c.Setup(keys + "LO" + kCr);
  s.args = args;
  const sim::Result r = sim::Run(s);
  EXPECT_EQ(r.exitCode, 0) << r.failure;
  return c.History();
}

TEST(RekomaHistoryTable, WhatIsStored) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> args;
    std::string file;
  };
  const std::vector<Case> cases = {
      {{"dir", "dir"}, {}, "dir\r\n"},
      {{"dir", "cd", "dir"}, {}, "dir\r\ncd\r\ndir\r\n"},
      {{"dir", "cd", "dir"}, {"-C2"}, "dir\r\ncd\r\n"},
      {{"dir", "dir"}, {"-C0"}, "dir\r\ndir\r\n"},
      {{"dir", "DIR"}, {}, "dir\r\n"},
      {{"dir", "  dir  "}, {}, "dir\r\n"},
      {{"  dir", "dir x"}, {}, "  dir\r\ndir x\r\n"},
      {{"dir", "", "   ", "@@", "?zz", "dir"}, {}, "dir\r\n"},
      {{"a ; b", "a ; b"}, {}, "a ; b\r\n"},
      {{"[x]", "{X}"}, {}, "[x]\r\n{X}\r\n"},  // only a..z fold, not the bytes around them
  };
  for (const Case& c : cases) {
    std::string label;
    for (const auto& l : c.lines) label += "[" + l + "]";
    EXPECT_EQ(StoredAfter(c.lines, c.args), c.file) << label;
  }
}

TEST(RekomaHistoryTable, TheOldestEntryGoesWhenTwoHundredAreHeld) {
  std::vector<std::string> lines;
  std::string expected;
  for (int i = 1; i <= 201; ++i) {
    lines.push_back("cmd" + std::to_string(i));
    if (i > 1) expected += "cmd" + std::to_string(i) + "\r\n";
  }
  EXPECT_EQ(StoredAfter(lines), expected);
  lines.push_back("last");
  expected = expected.substr(expected.find('\n') + 1) + "last\r\n";
  EXPECT_EQ(StoredAfter(lines), expected) << "the freed slot takes the next entry";
}

// Arrow recall, seen through what CR then runs.
TEST(RekomaRecall, UpAndDownStepThroughTheEntries) {
  struct Case {
    const char* name;
    std::string keys;
    std::string ran;  // what the final CR runs; empty: nothing
  };
  const std::vector<Case> cases = {
      {"up shows the newest", kUp, "c"},
      {"up twice shows an older one", kUp + kUp, "b"},
      {"up at the oldest gives an empty line", kUp + kUp + kUp + kUp, ""},
      {"down from before the oldest shows the oldest", kUp + kUp + kUp + kUp + kDown, "a"},
      {"down at the newest gives an empty line", kUp + kDown, ""},
      {"down on a fresh line gives an empty line", kDown, ""},
      {"a change to a recalled line is dropped by stepping away", kUp + "X" + kUp + kDown, "c"},
  };
  for (const Case& c : cases) {
    const sim::Result r = RunKeys("a" + kCr + "b" + kCr + "c" + kCr + c.keys + kCr);
    ASSERT_EQ(r.failure, "") << c.name;
    const std::string ran = r.execs.size() > 3 ? RanText(r, 3) : "";
    EXPECT_EQ(ran, c.ran) << c.name;
  }
}

TEST(RekomaRecall, TheBytesOfUpAndDown) {
  const sim::Result r = sim::Run(BaseSetup("ab" + kCr + "x" + kUp + kDown));
  const std::string after = r.console.substr(r.console.find("ab\r\n\r\n" + FreshPrompt(2)) + 6 + FreshPrompt(2).size());
  EXPECT_EQ(Visible(after), Visible("x\x1b[5D\x1b[2K\x1b[80DC:\\>ab"
                                    "\x1b[6D\x1b[2K\x1b[80DC:\\>"));
  EXPECT_EQ(r.screen.Row(7), "C:\\>") << r.screen.Dump();
}

TEST(RekomaRecall, AnEmptyTableGivesAnEmptyLine) {
  const sim::Result r = sim::Run(BaseSetup("x" + kUp + kDown));
  EXPECT_EQ(Visible(r.console.substr(Banner().size() + 4)),
            Visible("x\x1b[5D\x1b[2K\x1b[80DC:\\>\x1b[4D\x1b[2K\x1b[80DC:\\>"));
}

TEST(RekomaPrefixRecall, FindsTheNewestEntryThatBeginsWithTheText) {
  struct Case {
    std::string request;
    std::string ran;  // after CR on the recalled line; empty: nothing found
  };
  const std::vector<Case> cases = {
      {"?d", "dir /w"},      {"?dir /", "dir /w"}, {"?D", "DEL X"},  {"?  c", "  cd x"},
      {"?c", ""},            {"?dir /w ", ""},     {"?x", ""},
  };
  for (const Case& c : cases) {
    const sim::Result r = RunKeys("  cd x" + kCr + "DEL X" + kCr + "dir /a" + kCr + "dir /w" + kCr + c.request + kCr + kCr);
    const std::string ran = r.execs.size() > 4 ? RanText(r, 4) : "";
    EXPECT_EQ(ran, c.ran) << c.request;
  }
}

TEST(RekomaPrefixRecall, TheRecalledLineIsShownForEditing) {
  const sim::Result r = sim::Run(BaseSetup("dir /w" + kCr + "?di" + kCr));
  const std::string expected = "?di\x1b[2K\x1b[80DC:\\>dir /w";
  EXPECT_EQ(Visible(r.console.substr(r.console.size() - expected.size())), Visible(expected));
  EXPECT_EQ(r.screen.Row(7), "C:\\>dir /w") << r.screen.Dump();
}

TEST(RekomaPrefixRecall, UpAfterARecallShowsTheNewestEntry) {
  const sim::Result r = RunKeys("b1" + kCr + "a1" + kCr + "?b" + kCr + kUp + kCr);
  ASSERT_EQ(r.execs.size(), 3u);
  EXPECT_EQ(RanText(r, 2), "a1");
}

TEST(RekomaPrefixRecall, NoMatchAndAlone) {
  const sim::Result r = RunKeys("?" + kCr + "?x" + kCr);
  EXPECT_EQ(Visible(Between(r)), Visible("?\r\n" + FreshPrompt(1) + "?x\r\n[x]で始まるコマンドは登録されていません\r\n" +
                                         FreshPrompt(2)));
}

// ---- The history file -----------------------------------------------------

TEST(RekomaHistoryFile, LogoutWritesTheTableAndSaysGoodbye) {
  DriveC c;
  const sim::Result r = sim::Run(c.Setup("dir /w" + kCr + "cd \\work ; dir" + kCr + "lo" + kCr));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.failure, "");
  EXPECT_EQ(c.History(), "dir /w\r\ncd \\work ; dir\r\n");
  const std::string end = "lo\r\n" + kGoodbye + kLogoutLine;
  EXPECT_EQ(r.console.substr(r.console.size() - end.size()), end);
  EXPECT_EQ(r.cursorShapes.back(), std::make_pair(5, 6));
  EXPECT_FALSE(HostFileExists(c.dir.path() + "/REKOMA.$$T")) << "no scratch file left";
}

TEST(RekomaHistoryFile, TheLogoutLine) {
  struct Case {
    plat::Date date;
    plat::Time time;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{1991, 3, 18, 1}, {9, 5, 7, 0}, "1991年 3月18日(月) 9時 5分 7秒ログアウト\r\n"},
      {{1991, 3, 23, 6}, {23, 59, 9, 0}, "1991年 3月23日(土)23時59分 9秒ログアウト\r\n"},
      {{2026, 12, 20, 0}, {0, 0, 0, 0}, "2026年12月20日(日) 0時 0分 0秒ログアウト\r\n"},
      {{1999, 1, 5, 2}, {10, 10, 10, 0}, "1999年 1月 5日(火)10時10分10秒ログアウト\r\n"},
      {{1999, 1, 6, 3}, {1, 2, 3, 0}, "1999年 1月 6日(水) 1時 2分 3秒ログアウト\r\n"},
      {{1999, 1, 7, 4}, {1, 2, 3, 0}, "1999年 1月 7日(木) 1時 2分 3秒ログアウト\r\n"},
      {{1999, 1, 8, 5}, {1, 2, 3, 0}, "1999年 1月 8日(金) 1時 2分 3秒ログアウト\r\n"},
  };
  for (const Case& k : cases) {
    DriveC c;
    sim::Setup s = c.Setup("LO" + kCr);
    s.date = k.date;
    s.time = k.time;
    const sim::Result r = sim::Run(s);
    EXPECT_EQ(r.console.substr(r.console.size() - k.line.size()), k.line);
  }
}

// No history anywhere: LO makes an empty file. Into a file that another
// place's history fills (the table was read from elsewhere, empty), LO
// keeps what that file holds and adds the whole table: nothing here.
TEST(RekomaHistoryFile, AnEmptyTableWritesAnEmptyFile) {
  {
    DriveC c;
    const sim::Result r = sim::Run(c.Setup("LO" + kCr));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(test_common::NamesIn(c.dir.path()), std::vector<std::string>{u8"打鍵履歴.$$$"});
    EXPECT_EQ(c.History(), "");
  }
  DriveC c;
  c.SetHistory("old\r\n");
  sim::Setup s = c.Setup("LO" + kCr);
  TempDir elsewhere;
  s.drives['D'] = elsewhere.path();
  s.args = {"-LD:"};
  const sim::Result r = sim::Run(s);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(c.History(), "old\r\n");
}

TEST(RekomaHistoryFile, WhereLogoutWrites) {
  struct Case {
    std::string line;
    std::string hostDir;  // below the drive's folder
  };
  const std::vector<Case> cases = {
      {"LO F:", "F"},          {"LOF:", "F"},           {"lo e:\\log", "E/LOG"},
      {"LOE:\\LOG", "E/LOG"},  {"LO E:\\LOG\\", "E/LOG"}, {"LOG", "C/WORK/G"},
      {"login", "C/WORK/GIN"},
  };
  for (const Case& k : cases) {
    TempDir root;
    ASSERT_EQ(system(("mkdir -p '" + root.path() + "'/C/WORK/G '" + root.path() + "'/C/WORK/GIN '" + root.path() +
                      "'/E/LOG '" + root.path() + "'/F")
                         .c_str()),
              0);
    sim::Setup s = BaseSetup("x" + kCr + k.line + kCr);
    for (char d : {'C', 'E', 'F'}) s.drives[d] = root.path() + "/" + d;
    s.directory = "\\WORK";
    const sim::Result r = sim::Run(s);
    EXPECT_EQ(r.exitCode, 0) << k.line << " " << r.failure;
    EXPECT_EQ(ReadHostFile(HistoryFileIn(root.path() + "/" + k.hostDir)), "x\r\n") << k.line;
  }
}

// A line that begins with LO is a logout only when the rest names a
// directory that exists (or is empty); otherwise it is a command like any
// other, so that locale, LOADHIGH or losetup run.
TEST(RekomaHistoryFile, WhichLinesAreLogouts) {
  struct Case {
    std::string line;
    std::string folder;  // made below C:\WORK before the run; empty: none
    std::string wrote;   // where the history went, below the drives' folder; empty: a command
  };
  const std::vector<Case> cases = {
      {"locale", "", ""},
      {"LOADHIGH X", "", ""},
      {"local", "", ""},
      {"local", "CAL", "C/WORK/CAL"},
      {"LO", "", "C/WORK"},
      {"LOF:", "", "F"},
      {"LO SUB", "SUB", "C/WORK/SUB"},
      {"LO SUB", "", ""},
      {"LO  \\WORK\\SUB\\", "SUB", "C/WORK/SUB"},
      {"LOQ:", "", ""},  // no drive Q
  };
  for (const Case& k : cases) {
    TempDir root;
    ASSERT_EQ(system(("mkdir -p '" + root.path() + "/C/WORK/" + k.folder + "' '" + root.path() + "/F'").c_str()), 0);
    sim::Setup s = BaseSetup("x" + kCr + k.line + kCr + "QUIT" + kCr);
    for (char d : {'C', 'F'}) s.drives[d] = root.path() + "/" + d;
    s.directory = "\\WORK";
    const sim::Result r = sim::Run(s);
    EXPECT_EQ(r.failure, "") << k.line;
    EXPECT_EQ(r.exitCode, 0) << k.line;
    if (k.wrote.empty()) {
      EXPECT_EQ(RanTexts(r), (std::vector<std::string>{"x", k.line})) << k.line;
      EXPECT_NE(r.console.find(kQuitMessage), std::string::npos) << k.line << ": went on to QUIT";
    } else {
      EXPECT_EQ(RanTexts(r), (std::vector<std::string>{"x"})) << k.line;
      EXPECT_EQ(ReadHostFile(HistoryFileIn(root.path() + "/" + k.wrote)), "x\r\n") << k.line;
    }
  }
}

TEST(RekomaHistoryFile, LogoutIntoTheCurrentDirectoryOfTheMoment) {
  DriveC c;
  ASSERT_EQ(system(("mkdir '" + c.dir.path() + "/WORK'").c_str()), 0);
  sim::Setup s = c.Setup("cd work" + kCr + "LO" + kCr);
  s.children = {{0, "", "C:\\WORK"}};
  const sim::Result r = sim::Run(s);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadHostFile(HistoryFileIn(c.dir.path() + "/WORK")), "cd work\r\n");
  EXPECT_FALSE(HostFileExists(HistoryFileIn(c.dir.path())));
}

TEST(RekomaHistoryFile, ReadingAtStart) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> entries;  // oldest first
  };
  const std::string long80(80, 'L');
  const std::string kanji = "\x88\x9F";  // a two-byte character
  std::string kanjiLine = std::string(76, 'k') + kanji + "tail";
  const std::vector<Case> cases = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"LF alone", "a\nb\n", {"a", "b"}},
      {"CR anywhere is dropped", "a\rx\r\nb", {"ax", "b"}},
      {"Ctrl-Z at the end", "a\r\nb\r\n\x1a", {"a", "b"}},
      {"empty lines are entries", "a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"last line without a line end", "a\r\nb", {"a", "b"}},
      {"a long line keeps its first 77 bytes", long80 + "\r\nb\r\n", {long80.substr(0, 77), "b"}},
      {"a cut never splits a two-byte character", kanjiLine + "\r\n", {std::string(76, 'k')}},
  };
  for (const Case& k : cases) {
    DriveC c;
    c.SetHistory(k.file);
    sim::Setup s = c.Setup("");
    // Read back through a logout: the table written out is what was read.
    s.keys = "LO" + kCr;
    const sim::Result r = sim::Run(s);
    std::string expected;
    for (const auto& e : k.entries) expected += e + "\r\n";
    EXPECT_EQ(c.History(), expected) << k.name;
    EXPECT_EQ(r.exitCode, 0) << k.name;
  }
}

// A file of 250 lines (written by hand): the first 200 are read. LO keeps
// the newest 200 of the file and the new entries: here lines 52..250 and
// "new" (the repeat of the newest entry read was not stored).
TEST(RekomaHistoryFile, TwoHundredOfTwoHundredFiftyLinesAreRead) {
  DriveC c;
  std::string file, expected;
  for (int i = 1; i <= 250; ++i) {
    file += "line" + std::to_string(i) + "\r\n";
    if (i > 51) expected += "line" + std::to_string(i) + "\r\n";
  }
  c.SetHistory(file);
  const sim::Result r = sim::Run(c.Setup(kUp + kCr + "new" + kCr + "LO" + kCr));
  EXPECT_EQ(RanText(r, 0), "line200") << "the first Up shows the newest entry read";
  EXPECT_EQ(c.History(), expected + "new\r\n");
}

TEST(RekomaHistoryFile, RoundTrip) {
  DriveC c;
  const std::vector<std::string> lines = {"dir /w", "  cd \\work ; dir  ", "\x88\x9F\x82\xA0", "echo a;b;c"};
  std::string keys;
  for (const auto& l : lines) keys += l + kCr;
  ASSERT_EQ(sim::Run(c.Setup(keys + "LO" + kCr)).exitCode, 0);
  const std::string first = c.History();
  // The next start reads it back: Up walks the same entries newest first.
  const sim::Result r = RunKeys(c.Setup(kUp + kCr + kUp + kUp + kCr + kUp + kUp + kUp + kUp + kCr));
  EXPECT_EQ(RanText(r, 0), "echo a") << "the newest entry, a multi-command line";
  ASSERT_GE(r.execs.size(), 5u);
  EXPECT_EQ(RanText(r, 3), "\x88\x9F\x82\xA0");
  EXPECT_EQ(c.History(), first) << "QUIT left the file as the logout wrote it";
}

TEST(RekomaHistoryFile, QuitLeavesTheFileUntouched) {
  DriveC c;
  c.SetHistory("old one\r\nold two\r\n");
  const sim::Result r = RunKeys(c.Setup("new" + kCr));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(c.History(), "old one\r\nold two\r\n");
}

TEST(RekomaHistoryFile, OptionLReadsFromItsDirectory) {
  struct Case {
    std::string arg;
    std::string hostDir;  // where the file is, below the folder of drive C
    std::string message;  // when it cannot be opened
  };
  const std::vector<Case> cases = {
      {"-Lc:\\log", "LOG", ""},
      {"-Lc:\\log\\", "LOG", ""},
      {"/lC:", "", ""},
      {"-L", "", ""},
      {"-Lc:\\none", "LOG", "\r\nc:\\none\\打鍵履歴.$$$ をオープンできません\r\n"},
  };
  for (const Case& k : cases) {
    DriveC c;
    ASSERT_EQ(system(("mkdir -p '" + c.dir.path() + "/LOG' '" + c.dir.path() + "/WORK'").c_str()), 0);
    WriteHostFile(HistoryFileIn(c.dir.path() + (k.hostDir.empty() ? "" : "/" + k.hostDir)), "found\r\n");
    sim::Setup s = c.Setup(kUp + kCr);
    s.directory = "\\WORK";
    s.args = {k.arg};
    const sim::Result r = RunKeys(s);
    const std::string head = r.console.substr(0, r.console.size() < k.message.size() ? 0 : k.message.size());
    if (k.message.empty()) {
      EXPECT_EQ(RanText(r, 0), "found") << k.arg;
    } else {
      EXPECT_EQ(head, k.message) << k.arg;
      EXPECT_TRUE(r.execs.empty()) << k.arg;
    }
  }
}

TEST(RekomaHistoryFile, NoFileAndNoOptionIsSilent) {
  DriveC c;
  const sim::Result r = RunKeys(c.Setup(""));
  EXPECT_EQ(r.console.substr(0, Banner().size()), Banner());
}

using test_common::NamesIn;

// The scratch file of a logout is always one the logout creates: whatever
// already has a scratch name (in any case; a folder too) is passed over and
// left as it was, and the next name is tried. When every name is taken, or
// the write fails after a pass-over, the logout fails as any other: the
// message, the old history kept, no file of its own left behind.
TEST(RekomaHistoryFile, LogoutPassesOverScratchNamesThatAreTaken) {
  std::vector<std::string> allTen = {"REKOMA.$$T"};
  for (char d = '1'; d <= '9'; ++d) allTen.push_back(std::string("REKOMA") + d + ".$$T");
  struct Case {
    const char* name;
    std::vector<std::string> taken;  // plain files, holding "mine <name>"
    std::string folder;              // a folder of that name, or none
    long diskFullAfterBytes;
    bool written;
  };
  const std::vector<Case> cases = {
      {"the first name is a file", {"REKOMA.$$T"}, "", -1, true},
      {"in lower case", {"rekoma.$$t"}, "", -1, true},
      {"the first name is a folder", {}, "REKOMA.$$T", -1, true},
      {"nine are taken: the last name is used", {allTen.begin(), allTen.end() - 1}, "", -1, true},
      {"all ten are taken", allTen, "", -1, false},
      {"the disk is full after a pass-over", {"REKOMA.$$T"}, "", 8, false},
  };
  for (const Case& k : cases) {
    DriveC c;
    c.SetHistory("old\r\n");
    for (const std::string& t : k.taken) WriteHostFile(c.dir.path() + "/" + t, "mine " + t);
    if (!k.folder.empty()) {
      ASSERT_EQ(mkdir((c.dir.path() + "/" + k.folder).c_str(), 0755), 0);
    }
    const std::vector<std::string> before = NamesIn(c.dir.path());

    sim::Setup s = c.Setup("a new line" + kCr + "LO" + kCr);
    s.faults.diskFullAfterBytes = k.diskFullAfterBytes;
    const sim::Result r = k.written ? sim::Run(s) : RunKeys(s);
    EXPECT_EQ(r.failure, "") << k.name;
    EXPECT_EQ(r.exitCode, 0) << k.name;
    EXPECT_EQ(c.History(), k.written ? "old\r\na new line\r\n" : "old\r\n") << k.name;
    const std::string end = k.written ? "LO\r\n" + kGoodbye + kLogoutLine
                                      : "LO\r\n打鍵履歴.$$$ をオープンできません\r\n" +
                                            FreshPrompt(2) + "QUIT\r\n" + kQuitMessage;
    ASSERT_GE(r.console.size(), end.size()) << k.name;
    EXPECT_EQ(Visible(r.console.substr(r.console.size() - end.size())), Visible(end)) << k.name;
    for (const std::string& t : k.taken) {
      EXPECT_EQ(ReadHostFile(c.dir.path() + "/" + t), "mine " + t) << k.name << ": " << t;
    }
    EXPECT_EQ(NamesIn(c.dir.path()), before) << k.name << ": nothing added, nothing taken away";
  }
}

TEST(RekomaHistoryFile, AnOptionLLongerThanItsBufferIsNamedInFull) {
  // 150 bytes: more than a DOS command line holds, as a Linux argument can be.
  for (const size_t length : {70u, 150u}) {
    DriveC c;
    const std::string dir = "C:\\" + std::string(length - 3, 'L');
    sim::Setup s = c.Setup("x" + kCr);
    s.args = {"-L" + dir};
    const sim::Result r = RunKeys(s);
    const std::string message = "\r\n" + dir + "\\打鍵履歴.$$$ をオープンできません\r\n";
    EXPECT_EQ(r.console.substr(0, message.size()), message) << length;
    EXPECT_EQ(RanText(r, 0), "x") << length;
  }
}

TEST(RekomaHistoryFile, TooLongAPathIsRefused) {
  DriveC c;
  // A directory that exists (or LO and it would be a command), whose path
  // with the file's name is past 49 bytes.
  ASSERT_EQ(system(("mkdir -p '" + c.dir.path() + "/DDDDDDDD/DDDDDDDD/DDDDDDDD/DDDDDDDD/DDDD'").c_str()), 0);
  const std::string dir = "C:\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDD";
  sim::Setup s = c.Setup("x" + kCr + "LO " + dir + kCr + kUp + kUp + kCr);
  s.args = {"-L" + dir};
  const sim::Result r = RunKeys(s);
  const std::string name = "打鍵履歴.$$$";
  EXPECT_EQ(r.console.substr(0, 2 + dir.size() + 1 + name.size()), "\r\n" + dir + "\\" + name);
  EXPECT_NE(r.console.find("LO " + dir + "\r\n" + dir + "\\" + name + " をオープンできません\r\n"), std::string::npos);
  EXPECT_EQ(RanText(r, 1), "x") << "the refused logout was stored (Up Up passes it) and the program went on";
}

// A directory ending in a first byte without its second byte is refused:
// with the separator after it, it would be one two-byte character (96h 5Ch)
// and the history a file "AB..." in the current folder. Given with -L it is
// an error at the start, the byte shown for what it is; typed after LO, the
// first byte is refused as it comes (the bell; Enter only rings), so a line
// names such a directory only after an editing key: here Backspace, and the
// line "LO A" then names no directory and goes to the interpreter.
TEST(RekomaHistoryFile, ADirectoryEndingInALoneFirstByteIsRefused) {
  DriveC c;
  ASSERT_EQ(mkdir((c.dir.path() + "/AB").c_str(), 0755), 0);
  const std::string dir = "AB\x96";
  sim::Setup s = c.Setup("x" + kCr + "LO " + dir + kCr + "\b" + kCr + "LO" + kCr);
  s.args = {"-L" + dir};
  const sim::Result r = RunKeys(s);
  EXPECT_EQ(r.exitCode, 0) << r.failure;
  const std::string message = "AB\x1b[7m<96>\x1b[0m\\打鍵履歴.$$$ をオープンできません";
  EXPECT_EQ(r.console.substr(0, 2 + message.size() + 2), "\r\n" + message + "\r\n");
  EXPECT_EQ(RanTexts(r), (std::vector<std::string>{"x", "LO A"}));
  EXPECT_NE(r.console.find("LO AB\a\a"), std::string::npos)
      << "the first byte and then Enter ring\n"
      << Visible(r.console);
  EXPECT_EQ(test_common::NamesIn(c.dir.path()), (std::vector<std::string>{"AB", u8"打鍵履歴.$$$"}));
  EXPECT_EQ(c.History(), "x\r\nLO A\r\n");
}

// Several sessions share one history file: LO reads it again and keeps
// what it holds now, the lines another session's logout wrote since this
// one read it among them, then this session's new entries, the newest 200
// of all. Into another file than the one read at the start, the whole
// history goes after what that file holds. (The other session's logout is
// the file changed between the start and LO.)
TEST(RekomaHistoryFile, LogoutKeepsWhatOtherSessionsWroteSince) {
  auto lines = [](const char* stem, int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += stem + std::to_string(i) + "\r\n";
    return text;
  };
  struct Case {
    const char* name;
    std::string atStart;    // the file read at the start
    std::string meanwhile;  // what it holds when LO comes ("-": left alone)
    const char* into;       // LO's folder (null: the current one)
    std::string holds;      // the file LO writes, then
  };
  const std::vector<Case> cases = {
      {"nobody else wrote", "old\r\n", "-", nullptr, "old\r\nmine1\r\nmine2\r\n"},
      {"another session logged out", "old\r\n", "old\r\nother\r\n", nullptr,
       "old\r\nother\r\nmine1\r\nmine2\r\n"},
      {"the file was emptied", "old\r\n", "", nullptr, "mine1\r\nmine2\r\n"},
      {"the newest 200", "old\r\n", lines("o", 1, 200), nullptr,
       lines("o", 3, 200) + "mine1\r\nmine2\r\n"},
      {"into another folder", "old\r\n", "-", "SUB", "there\r\nold\r\nmine1\r\nmine2\r\n"},
  };
  for (const Case& k : cases) {
    DriveC c;
    c.SetHistory(k.atStart);
    ASSERT_EQ(mkdir((c.dir.path() + "/SUB").c_str(), 0755), 0);
    WriteHostFile(HistoryFileIn(c.dir.path() + "/SUB"), "there\r\n");
    const sim::Result r = sim::RunCode(c.Setup(""), [&] {
      rekoma::LoadHistoryFile();
      rekoma::AddEntry("mine1");
      rekoma::AddEntry("mine2");
      if (k.meanwhile != "-") c.SetHistory(k.meanwhile);
      rekoma::Logout(k.into);
    });
    EXPECT_EQ(r.exitCode, 0) << k.name << ": " << Visible(r.console);
    const std::string written =
        k.into == nullptr ? c.History() : ReadHostFile(HistoryFileIn(c.dir.path() + "/SUB"));
    EXPECT_EQ(written, k.holds) << k.name;
    if (k.into != nullptr) {
      EXPECT_EQ(c.History(), k.atStart) << k.name;
    }
  }
}

// The host file's time stamp set to a moment of the simulated clock
// (1991-03-18, 9:05:07 by default), in local time as DOS keeps it.
void StampAt(const std::string& path, int hour, int minute, int second) {
  tm local{};
  local.tm_year = 1991 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 18;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const utimbuf times{mktime(&local), mktime(&local)};
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// Scratch files a logout cut short left: on DOS, which has no lock to tell
// a living logout from a dead one, one older than a minute is removed and
// its name used again; a younger one (a logout that may still be writing)
// and a folder stay, and the next free name is taken.
TEST(RekomaHistoryFile, AScratchFileOlderThanAMinuteIsRemoved) {
  DriveC c;
  WriteHostFile(c.dir.path() + "/REKOMA.$$T", "cut short\r\n");
  StampAt(c.dir.path() + "/REKOMA.$$T", 9, 0, 0);
  WriteHostFile(c.dir.path() + "/REKOMA1.$$T", "still writing\r\n");
  StampAt(c.dir.path() + "/REKOMA1.$$T", 9, 4, 50);
  ASSERT_EQ(mkdir((c.dir.path() + "/REKOMA2.$$T").c_str(), 0755), 0);
  const sim::Result r = sim::Run(c.Setup("x" + kCr + "LO" + kCr));
  EXPECT_EQ(r.exitCode, 0) << Visible(r.console);
  EXPECT_EQ(c.History(), "x\r\n");
  EXPECT_EQ(test_common::NamesIn(c.dir.path()),
            (std::vector<std::string>{"REKOMA1.$$T", "REKOMA2.$$T", u8"打鍵履歴.$$$"}));
  EXPECT_EQ(ReadHostFile(c.dir.path() + "/REKOMA1.$$T"), "still writing\r\n");
}

// A logout whose file cannot be made or written leaves the old file as it
// was, no scratch file, the message, and the program at its prompt with the
// history intact.
TEST(RekomaHistoryFile, AFailedLogoutLosesNothing) {
  struct Case {
    const char* name;
    hostfs::FaultPlan faults;
  };
  std::vector<Case> cases(5);
  cases[0].name = "create refused";
  cases[0].faults.createRefused = true;
  cases[1].name = "disk full";
  cases[1].faults.diskFullAfterBytes = 8;
  cases[2].name = "write error";
  cases[2].faults.writeErrorAfterBytes = 8;
  cases[3].name = "close error";
  cases[3].faults.closeError = true;
  cases[4].name = "rename error";
  cases[4].faults.renameError = true;
  for (const Case& k : cases) {
    DriveC c;
    c.SetHistory("old\r\n");
    sim::Setup s = c.Setup("a new line" + kCr + "LO" + kCr + kUp + kUp + kCr);
    s.faults = k.faults;
    const sim::Result r = RunKeys(s);
    EXPECT_EQ(r.failure, "") << k.name;
    EXPECT_EQ(r.exitCode, 0) << k.name;
    EXPECT_EQ(c.History(), "old\r\n") << k.name;
    EXPECT_FALSE(HostFileExists(c.dir.path() + "/REKOMA.$$T")) << k.name;
    EXPECT_NE(r.console.find("LO\r\n打鍵履歴.$$$ をオープンできません\r\n" + FreshPrompt(2)), std::string::npos)
        << k.name << "\n" << Visible(r.console);
    EXPECT_EQ(RanText(r, 1), "a new line") << k.name << ": Up Up passes the stored LO and finds the line";
  }
}

}  // namespace
}  // namespace rekoma_test
