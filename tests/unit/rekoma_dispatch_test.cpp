// Finished lines: how they are sorted, the start-up options, and the
// dispatcher's rules for built-in words, pieces of multi-command lines and
// commands handed to the interpreter.
#include <string>
#include <vector>

#include "rekoma_fixture.h"

namespace rekoma_test {
namespace {

using namespace sim::key;

TEST(RekomaStartup, BannerPromptAndTheCursorShape) {
  // Even with no keys the console ends in a typed QUIT and its message, so RunKeys supplies the
  // closing QUIT itself. Tests that leave the program by their own keys, or look at the console
  // when the keys run out, call sim::Run instead.
  const sim::Result r = RunKeys("");
  EXPECT_EQ(r.console, Banner() + "C:\\>" + "QUIT\r\n" + kQuitMessage);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.screen.Row(2), "ＲＥＫＯＭＡ Ｖｅｒ１．３５（ＡＸ版）") << r.screen.Dump();
  // The first prompt stands on row 5, below the banner; the row numbers in the later screen checks
  // count from here.
  EXPECT_EQ(r.screen.Row(5), "C:\\>QUIT");
  // The first pair is the overwrite cursor set at start-up, the second the insert cursor set
  // before the exit, though no key switched modes.
  const std::vector<std::pair<int, int>> shapes = {{1, 5}, {5, 6}};
  EXPECT_EQ(r.cursorShapes, shapes);
}

TEST(RekomaStartup, LineEndsAfterACommandAndAFreshPrompt) {
  const sim::Result r = RunKeys("ver" + kCr);
  // The argument of FreshPrompt is the number of columns typed behind the prompt, here 3 for
  // "ver". A wrong count shows up as a different cursor-left sequence.
  EXPECT_EQ(Visible(Between(r)), Visible("ver\r\n\r\n" + FreshPrompt(3)));
  ASSERT_EQ(r.execs.size(), 1u);
  EXPECT_EQ(r.execs[0].program, kComspec);
  EXPECT_EQ(r.execs[0].tail, " /C ver");
}

TEST(RekomaStartup, CtrlCDropsTheLine) {
  // Up and Enter after the Ctrl-C are the probe for storing: had "dir" reached the history, they
  // would recall it and leave one exec.
  const sim::Result r = RunKeys("dir" + Ctrl('C') + kUp + kCr);
  const std::string out = Between(r);
  const std::string expected = "dir^C\r\n\r\n" + FreshPrompt(3);
  EXPECT_EQ(Visible(out.substr(0, expected.size())), Visible(expected));
  EXPECT_TRUE(r.execs.empty()) << "neither run nor stored";
}

// Lines are sorted by their first byte after the leading spaces, and only
// then by a ";" anywhere.
TEST(RekomaClassify, RecallRequestsNeverReachTheInterpreter) {
  struct Case {
    std::string line;
    std::vector<std::string> ran;
  };
  // "a;b" is split, but "!x;y" is not: its first byte makes it a recall request before the ";" is
  // looked at, so no "y" runs. Leading spaces are skipped for sorting alone, since "  dir "
  // reaches the interpreter with its spaces.
  const std::vector<Case> cases = {
      {"a;b", {"a", "b"}},
      {"!x;y", {}},
      {"#x;y", {}},
      {"$x", {}},
      {"  ?x;y", {}},
      {"  dir ", {"  dir "}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) {
    const sim::Result r = RunKeys(c.line + kCr);
    EXPECT_EQ(RanTexts(r), c.ran) << "line [" << c.line << "]";
    EXPECT_EQ(r.exitCode, 0) << c.line;
  }
}

TEST(RekomaClassify, PrefixRecallAfterLeadingSpacesWithoutAMatch) {
  const sim::Result r = RunKeys("  ?dir" + kCr);
  // The message names the text after the "?" without the leading spaces, while the fresh prompt
  // counts all 6 typed columns of "  ?dir".
  EXPECT_EQ(Visible(Between(r)),
            Visible("  ?dir\r\n[dir]で始まるコマンドは登録されていません\r\n" + FreshPrompt(6)));
}

TEST(RekomaClassify, BlankLineGivesOneLineEndAndAFreshPrompt) {
  const sim::Result r = RunKeys("  " + kCr + kUp + kCr);
  const std::string expected = "  \r\n" + FreshPrompt(2);
  EXPECT_EQ(Visible(Between(r).substr(0, expected.size())), Visible(expected));
  EXPECT_TRUE(r.execs.empty()) << "nothing stored, so Up recalls nothing";
}

// The duplicate window set by option C, seen through what Up recalls: after
// k different lines, the first of them again is stored only when the window
// is smaller than k.
std::string NewestAfterRepeat(const std::vector<std::string>& args, int k) {
  std::string keys;
  // For k = 3 the keys run c0, c1, c2 and then c0 again. A window of 3 still covers the first c0,
  // so the repeat is not stored and Up brings c2; a window of 2 lets it be stored and Up brings
  // c0.
  for (int i = 0; i < k; ++i) keys += "c" + std::to_string(i) + kCr;
  keys += "c0" + kCr + kUp + kCr;
  sim::Setup s = BaseSetup(keys);
  s.args = args;
  const sim::Result r = RunKeys(s);
  // The k lines and the repeat take execs 0 to k, whether or not the repeat is stored, so the
  // recalled line is exec k + 1.
  return RanText(r, k + 1);
}

TEST(RekomaOptions, DuplicateWindow) {
  struct Case {
    std::vector<std::string> args;
    int window;
  };
  // The expected windows are the number without its sign, modulo 21: 25 gives 4, 40 gives 19, 21
  // gives 0 and -2 gives 2. A bare C gives 0, the later of two C options wins, and either case of
  // the letter and either "-" or "/" will do.
  const std::vector<Case> cases = {
      {{}, 1},           {{"-C3"}, 3},          {{"-C25"}, 4},  {{"-C-2"}, 2},
      {{"-C"}, 0},       {{"-c40"}, 19},        {{"-C21"}, 0},  {{"/C2"}, 2},
      {{"-C3", "-X", "-"}, 3},                  {{"-C5", "-C2"}, 2},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    // A window of 0 has no lower bound to check, as k = 0 would ask for a line "c-1". The check
    // below then shows that even an immediate repeat is stored.
    if (c.window > 0) {
      EXPECT_EQ(NewestAfterRepeat(c.args, c.window), "c" + std::to_string(c.window - 1)) << label;
    }
    // One line more than the window holds pushes c0 out of it. Together the two checks pin the
    // size from both sides.
    EXPECT_EQ(NewestAfterRepeat(c.args, c.window + 1), "c0") << label;
  }
}

TEST(RekomaOptions, OptionDEnablesAliasesWhateverItsFirstCharacter) {
  // With aliases enabled an "@" line is the alias table's, not the interpreter's.
  struct Case {
    std::vector<std::string> args;
    bool aliases;
  };
  // The second character picks the option, so "xDfile" counts and a lone "-" has nothing to pick.
  // Text after the D does not stop it from working.
  const std::vector<Case> cases = {
      {{"xDfile"}, true}, {{"/dfile"}, true}, {{"-D"}, true}, {{"-X"}, false}, {{"-"}, false}, {{}, false},
  };
  for (const Case& c : cases) {
    sim::Setup s = BaseSetup("@dr" + kCr);
    s.args = c.args;
    const sim::Result r = RunKeys(s);
    // RunKeys' own QUIT is no exec, so an empty list means the "@dr" line stayed inside rekoma.
    EXPECT_EQ(r.execs.empty(), c.aliases) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(RekomaDispatch, QuitInAnyCaseEndsWithoutRunning) {
  for (const std::string line : {"quit", "Quit", "  QUIT  "}) {
    sim::Setup s = BaseSetup(line + kCr);
    // The line itself must end the program, so no further QUIT is added that could hide a failure
    // to stop.
    const sim::Result r = sim::Run(s);
    EXPECT_EQ(r.failure, "") << line;
    EXPECT_EQ(r.exitCode, 0) << line;
    EXPECT_TRUE(r.execs.empty()) << line;
    EXPECT_EQ(r.console.substr(r.console.size() - kQuitMessage.size() - 2), "\r\n" + kQuitMessage) << line;
    ASSERT_FALSE(r.cursorShapes.empty());
    EXPECT_EQ(r.cursorShapes.back(), std::make_pair(5, 6)) << "insert shape before the exit";
  }
}

// Spaces around QUIT are ignored, as the test above shows, but further text makes the line an
// ordinary command: "QUIT NOW" must not end the program, or the lines after it would not run.
TEST(RekomaDispatch, WordsAreWholeLinesOnly) {
  const sim::Result r = RunKeys("QUITE" + kCr + "QUIT NOW" + kCr + "HIST X" + kCr + "@x" + kCr);
  ASSERT_EQ(r.execs.size(), 4u);
  EXPECT_EQ(RanText(r, 0), "QUITE");
  EXPECT_EQ(RanText(r, 1), "QUIT NOW");
  EXPECT_EQ(RanText(r, 2), "HIST X");
  EXPECT_EQ(RanText(r, 3), "@x") << "without option D an @ line goes to the interpreter unchanged";
}

TEST(RekomaDispatch, AliasListOnAnEmptyTableIsNotStored) {
  // The "@@" list answers without option D, unlike the "@x" line above. Up and Enter then find an
  // empty history, so they run nothing.
  const sim::Result r = RunKeys("@@" + kCr + kUp + kCr);
  const std::string out = Between(r);
  EXPECT_EQ(out.substr(0, std::string("@@\r\n別名定義はされていません。\r\n").size()),
            "@@\r\n別名定義はされていません。\r\n");
  EXPECT_TRUE(r.execs.empty()) << "Up found nothing to recall";
}

TEST(RekomaDispatch, StoredLinesAreRecalledAsTyped) {
  // hist (its four page keys follow it) and a command are stored; @@ is not.
  const sim::Result r = sim::Run(BaseSetup("hist" + kCr + "1234" + " ver " + kCr + "@@" + kCr + kUp + kCr + kUp + kUp));
  ASSERT_EQ(r.execs.size(), 2u);
  EXPECT_EQ(RanText(r, 0), " ver ");
  EXPECT_EQ(RanText(r, 1), " ver ") << "Up recalls the newest entry, spaces kept";
  const std::string end = "\x1b[2K\x1b[80DC:\\>hist";
  EXPECT_EQ(Visible(r.console.substr(r.console.size() - end.size())), Visible(end))
      << "the repeat of ' ver ' was not stored again, so two Ups reach hist";
}

TEST(RekomaDispatch, WithoutComspecNothingRunsButTheLineIsStored) {
  sim::Setup s = BaseSetup("dir" + kCr + kUp);
  // Without the variable there is no interpreter to start, yet the console output is the same as
  // for a command that ran and printed nothing. The final Up proves the line was stored.
  s.env.clear();
  const sim::Result r = sim::Run(s);
  EXPECT_TRUE(r.execs.empty());
  // The Up redraw moves left only 4 columns, the width of "C:\>", because nothing has been typed
  // behind the new prompt.
  EXPECT_EQ(r.console.substr(Banner().size() + 4), "dir\r\n\r\n" + FreshPrompt(3) + "\x1b[4D\x1b[2K\x1b[80DC:\\>dir");
}

TEST(RekomaDispatch, AChildThatCannotStartIsSilent) {
  sim::Setup s = BaseSetup("dir" + kCr);
  s.failExec = 2;
  const sim::Result r = RunKeys(s);
  EXPECT_EQ(Visible(Between(r)), Visible("dir\r\n\r\n" + FreshPrompt(3)));
}

TEST(RekomaDispatch, ThePromptFollowsADirectoryChange) {
  sim::Setup s = BaseSetup("cd \\dos" + kCr + "b:" + kCr);
  // Scripts are taken in the order of the execs: the first child leaves the current directory at
  // C:\DOS, the second the drive at B:. The prompt has to be read anew after each.
  s.children = {{0, "", "C:\\DOS"}, {0, "", "B:"}};
  TempDir c, b;
  s.drives['C'] = c.path();
  s.drives['B'] = b.path();
  const sim::Result r = RunKeys(s);
  const std::string out = Between(r);
  EXPECT_NE(out.find("cd \\dos\r\n\r\n" + FreshPrompt(7, "C:\\DOS>")), std::string::npos) << Visible(out);
  EXPECT_NE(out.find("b:\r\n\r\n" + FreshPrompt(2, "B:\\>")), std::string::npos) << Visible(out);
}

TEST(RekomaDispatch, ADirectoryTooDeepForThePromptShowsItsEnd) {
  TempDir c;
  const std::string deep = "DIR00001\\DIR00002\\DIR00003\\DIR00004\\DIR00005\\DIR00006";
  std::string host = deep;
  // The simulated drive is a host directory, so the DOS path needs host separators before its
  // directories can be made there.
  for (char& ch : host) ch = ch == '\\' ? '/' : ch;
  ASSERT_EQ(system(("mkdir -p '" + c.path() + "/" + host + "'").c_str()), 0);
  sim::Setup s = BaseSetup("");
  s.drives['C'] = c.path();
  s.directory = "\\" + deep;
  const sim::Result r = RunKeys(s);
  // In full the prompt would take 57 columns: 3 for "C:\", 53 for the path and 1 for ">". Dropping
  // the first directory for "...\" leaves 52, and whole directory names are kept.
  const std::string prompt = "C:\\...\\DIR00002\\DIR00003\\DIR00004\\DIR00005\\DIR00006>";
  EXPECT_EQ(r.console.substr(Banner().size(), prompt.size()), prompt);
  EXPECT_EQ(prompt.size(), 52u) << "the longest prompt there is";
}

// Multi-command lines: stored once, each piece echoed behind the prompt
// that is current when it starts, then handled like a typed line.
std::string Piece(const std::string& prompt, const std::string& piece) {
  // Erasing the row first lets the piece replace what stands there: the typed line for the first
  // piece, the fresh prompt for a later one.
  return "\x1b[2K\x1b[80D" + prompt + piece + "\r\n\r\n";
}

TEST(RekomaMultiCommand, EchoesEachPieceAndStoresTheLineOnce) {
  // The second Enter reruns both pieces, making four execs. A second stored copy would be reached
  // by the last two Ups and add two more.
  const sim::Result r = RunKeys("dir ; ver" + kCr + kUp + kCr + kUp + kUp + kCr);
  const std::string out = Between(r);
  // FreshPrompt counts the piece just run, not the whole line: "dir " and " ver" are 4 columns
  // each, their spaces included.
  const std::string expected = "dir ; ver" + Piece("C:\\>", "dir ") + "\r\n" + FreshPrompt(4) +
                               Piece("C:\\>", " ver") + "\r\n" + FreshPrompt(4);
  EXPECT_EQ(Visible(out.substr(0, expected.size())), Visible(expected));
  ASSERT_EQ(r.execs.size(), 4u) << "Up Up after the repeat found nothing but the one entry";
  EXPECT_EQ(RanText(r, 0), "dir ");
  EXPECT_EQ(RanText(r, 1), " ver");
  EXPECT_EQ(RanText(r, 2), "dir ") << "Up recalled the whole line";
  EXPECT_EQ(RanText(r, 3), " ver");
}

TEST(RekomaMultiCommand, APieceSeesTheDirectoryAnEarlierPieceChanged) {
  sim::Setup s = BaseSetup("cd \\dos ; dir" + kCr);
  s.children = {{0, "", "C:\\DOS"}};
  const sim::Result r = RunKeys(s);
  const std::string out = Between(r);
  EXPECT_NE(out.find(Piece("C:\\DOS>", " dir")), std::string::npos) << Visible(out);
  // The first echo is on row 5, its two line ends lead to row 7, and the line end after the silent
  // child leads to row 8.
  EXPECT_EQ(r.screen.Row(8), "C:\\DOS> dir") << r.screen.Dump();
  EXPECT_EQ(r.screen.Row(11), "C:\\DOS>QUIT");
}

TEST(RekomaMultiCommand, EmptyPiecesRunNothing) {
  struct Case {
    std::string line;
    std::vector<std::string> ran;
  };
  // A piece is not sorted as a whole line is: " !x" behind a ";" goes to the interpreter instead
  // of opening the list. Empty pieces are skipped without ending the line.
  const std::vector<Case> cases = {
      {"dir;;ver", {"dir", "ver"}},
      {"dir;", {"dir"}},
      {";", {}},
      {"dir ; !x", {"dir ", " !x"}},
      {"@x;@y", {"@x", "@y"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RanTexts(RunKeys(c.line + kCr)), c.ran) << c.line;
  }
}

// A piece the user broke with Ctrl-C ends the line; a piece that fails in
// any other way does not. The line is stored either way: Up brings it back
// whole (and its pieces, ending normally now, all run).
TEST(RekomaMultiCommand, APieceBrokenWithCtrlCEndsTheLine) {
  struct Case {
    std::string line;
    std::vector<sim::ChildScript> children;
    std::vector<std::string> ran;  // the line, then the recalled line
  };
  // Both scripts exit with a nonzero code, so the broken flag, not the code, has to be what ends
  // the line.
  sim::ChildScript broken, failed;
  broken.broken = true;
  broken.exitCode = 3;
  failed.exitCode = 1;
  // In "a;b;c" the empty script lets a end normally and b is broken, so c is left out. The scripts
  // are then used up, and the recalled line runs all three.
  const std::vector<Case> cases = {
      {"sleep 30;echo after", {broken}, {"sleep 30", "sleep 30", "echo after"}},
      {"false;echo after", {failed}, {"false", "echo after", "false", "echo after"}},
      {"a;b;c", {{}, broken}, {"a", "b", "a", "b", "c"}},
  };
  for (const Case& k : cases) {
    sim::Setup s = BaseSetup(k.line + kCr + kUp + kCr);
    s.children = k.children;
    EXPECT_EQ(RanTexts(RunKeys(s)), k.ran) << k.line;
  }
}

TEST(RekomaMultiCommand, QuitInAPieceEndsAtOnce) {
  // The spaces around the QUIT piece do not matter, and " ver" must not run after it.
  const sim::Result r = sim::Run(BaseSetup("dir ; QUIT ; ver" + kCr));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.failure, "");
  ASSERT_EQ(r.execs.size(), 1u);
  EXPECT_EQ(RanText(r, 0), "dir ");
}

TEST(RekomaMultiCommand, ChildOutputAppearsBetweenTheEchoes) {
  sim::Setup s = BaseSetup("echo a;echo b" + kCr);
  // Each output ends its own row, and rekoma's line end then leaves a blank row: "a" on row 7 puts
  // the next echo on row 9.
  s.children = {{0, "a\r\n", ""}, {0, "b\r\n", ""}};
  const sim::Result r = RunKeys(s);
  EXPECT_EQ(r.screen.Row(5), "C:\\>echo a") << r.screen.Dump();
  EXPECT_EQ(r.screen.Row(6), "");
  EXPECT_EQ(r.screen.Row(7), "a");
  EXPECT_EQ(r.screen.Row(8), "");
  EXPECT_EQ(r.screen.Row(9), "C:\\>echo b");
  EXPECT_EQ(r.screen.Row(11), "b");
  EXPECT_EQ(r.screen.Row(13), "C:\\>QUIT");
}

}  // namespace
}  // namespace rekoma_test
