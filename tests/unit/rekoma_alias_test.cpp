// Aliases: the user's file read with option D, "@name" expanded and run,
// "@@" listing the table.
#include <string>
#include <vector>

#include "rekoma_fixture.h"

namespace rekoma_test {
namespace {

using namespace sim::key;

// The example file of the help screen.
const std::string kLoginFile = "dr                                          dir /p /w\r\n"
                               "comlink                                     cl /J -Zp -Zi -Od\r\n";

// Runs one session on a C: drive of its own. The constructor writes the alias file before the run,
// because the program reads it at startup through the -D argument. The host file is LOGIN.COM and
// the argument says login.com, so every such run also needs the name found regardless of case.
struct AliasRun {
  DriveC c;
  sim::Result r;
  AliasRun(const std::string& file, const std::string& keys, std::vector<std::string> args = {"-Dc:\\login.com"}) {
    WriteHostFile(c.dir.path() + "/LOGIN.COM", file);
    sim::Setup s = c.Setup(keys);
    s.args = args;
    r = RunKeys(s);
  }
  std::vector<std::string> Ran() const { return RanTexts(r); }
};

TEST(RekomaAlias, ExpandsWithTheRestOfTheLine) {
  struct Case {
    std::string line;
    std::vector<std::string> ran;
  };
  // A name must match whole, so @drx finds nothing although dr exists, but case does not matter.
  // What follows the name is appended with its blanks: "@comlink   a.c" keeps all three before
  // a.c, while blanks at the end of the line vanish. A semicolon splits the line first and each
  // part expands by itself. Without the @, dr runs as typed.
  const std::vector<Case> cases = {
      {"@dr", {"dir /p /w"}},
      {"@comlink test.c", {"cl /J -Zp -Zi -Od test.c"}},
      {"@ comlink test.c", {"cl /J -Zp -Zi -Od test.c"}},
      {"  @COMLINK  ", {"cl /J -Zp -Zi -Od"}},
      {"@comlink   a.c", {"cl /J -Zp -Zi -Od   a.c"}},
      {"@dr;@comlink x.c", {"dir /p /w", "cl /J -Zp -Zi -Od x.c"}},
      {"@nosuch", {}},
      {"@", {}},
      {"@drx", {}},
      {"dr", {"dr"}},
  };
  for (const Case& k : cases) {
    AliasRun run(kLoginFile, k.line + kCr);
    EXPECT_EQ(run.Ran(), k.ran) << k.line;
    // An unknown or empty name is no error either: the exit code stays 0.
    EXPECT_EQ(run.r.exitCode, 0) << k.line;
  }
}

TEST(RekomaAlias, AnUnknownNameIsStoredAndShowsNothing) {
  DriveC c;
  WriteHostFile(c.dir.path() + "/LOGIN.COM", kLoginFile);
  sim::Setup s = c.Setup("@nosuch" + kCr + kUp);
  s.args = {"-Dc:\\login.com"};
  const sim::Result r = sim::Run(s);  // ends when the keys run out
  EXPECT_TRUE(r.execs.empty());
  // Each redraw moves left by the length of the line it replaces: 11 for the prompt's 4 characters
  // plus the 7 of @nosuch, then 4 when Up replaces a bare prompt. The stored line comes back with
  // its @, unexpanded.
  const std::string expected = "C:\\>@nosuch\r\n\r\n\x1b[11D\x1b[2K\x1b[80DC:\\>\x1b[4D\x1b[2K\x1b[80DC:\\>@nosuch";
  EXPECT_EQ(Visible(r.console.substr(Banner().size())), Visible(expected));
}

TEST(RekomaAlias, ListShowsNamesPaddedTo16) {
  AliasRun run(kLoginFile, "@@" + kCr);
  const std::string expected = "@@\r\n現在の別名定義は次の通りです。\r\n"
                               "dr              :== dir /p /w\r\n"
                               "comlink         :== cl /J -Zp -Zi -Od\r\n"
                               "\x1b[6D\x1b[2K\x1b[80DC:\\>";
  EXPECT_EQ(Visible(Between(run.r)), Visible(expected));
  EXPECT_EQ(run.r.screen.Row(7), "dr              :== dir /p /w") << run.r.screen.Dump();
  // 16 columns of name and the 4 of ":== " put the definition in column 21, counted from 1.
  EXPECT_EQ(run.r.screen.At(7, 21).ch, 'd') << "definitions start in column 21";
}

TEST(RekomaAlias, OnlyTheFirst64LinesAreUsed) {
  std::string file;
  for (int i = 1; i <= 70; ++i) file += "a" + std::to_string(i) + " run" + std::to_string(i) + "\r\n";
  AliasRun run(file, "@a64" + kCr + "@a65" + kCr + "@@" + kCr);
  EXPECT_EQ(run.Ran(), std::vector<std::string>{"run64"});
  const std::string out = Between(run.r);
  EXPECT_NE(out.find("a64             :== run64\r\n"), std::string::npos);
  // The blank after a65 matters: the typed @a65 is echoed in this output too, but only a listed
  // name would be padded.
  EXPECT_EQ(out.find("a65 "), std::string::npos);
  size_t listed = 0;
  for (size_t p = out.find(":== "); p != std::string::npos; p = out.find(":== ", p + 1)) ++listed;
  EXPECT_EQ(listed, 64u);
}

TEST(RekomaAlias, TwoFilesLoadOneAfterTheOther) {
  DriveC c;
  // The two files also differ in line ends, CR LF and bare LF, and the arguments below in switch
  // character and case; all must load.
  WriteHostFile(c.dir.path() + "/ONE.ALI", "x first-x\r\ny first-y\r\n");
  WriteHostFile(c.dir.path() + "/TWO.ALI", "x second-x\nz second-z\n");
  sim::Setup s = c.Setup("@x" + kCr + "@z" + kCr + "@@" + kCr);
  s.args = {"-Done.ali", "/dTWO.ALI"};
  const sim::Result r = RunKeys(s);
  ASSERT_EQ(r.execs.size(), 2u);
  EXPECT_EQ(RanText(r, 0), "first-x") << "the first of two equal names is the one found";
  EXPECT_EQ(RanText(r, 1), "second-z");
  const std::string out = Between(r);
  const std::string list = "x               :== first-x\r\ny               :== first-y\r\n"
                           "x               :== second-x\r\nz               :== second-z\r\n";
  EXPECT_NE(out.find(list), std::string::npos) << Visible(out);
}

TEST(RekomaAlias, AMissingFileIsNamedAsWritten) {
  struct Case {
    std::string arg;
    std::string message;
  };
  // The message comes before the banner. With a bare -D the name is empty, which leaves two blanks
  // in a row in the text.
  const std::vector<Case> cases = {
      {"-Dc:\\none.ali", "\r\n別名ファイル c:\\none.ali はありません\r\n"},
      {"-D", "\r\n別名ファイル  はありません\r\n"},
  };
  for (const Case& k : cases) {
    DriveC c;
    sim::Setup s = c.Setup("@@" + kCr + "@dr" + kCr);
    s.args = {k.arg};
    const sim::Result r = RunKeys(s);
    EXPECT_EQ(r.console.substr(0, k.message.size() + Banner().size()), k.message + Banner()) << k.arg;
    EXPECT_NE(r.console.find("別名定義はされていません。"), std::string::npos) << k.arg;
    EXPECT_TRUE(r.execs.empty()) << "aliases stay enabled, so @dr does nothing";
  }
}

TEST(RekomaAlias, LinesThatBreakTheFormAreSkipped) {
  const std::string name17(17, 'n'), def65(65, 'd'), def64(64, 'e');
  const std::string file =
      "\r\n"                                      // empty: skipped
      "   \r\n"                                   // blank: skipped
      "nodef\r\n"                                 // name alone: empty definition
      + name17 + " too-long-name\r\n"             // skipped
      + "big " + def65 + "\r\n"                   // skipped
      + "fits " + def64 + "\r\n"                  // taken
      + "huge " + std::string(130, 'h') + "\r\n"  // over 127 bytes: skipped
      + "tab\tname x\r\n"                         // a tab belongs to the name, shown as ^I
      + "last  keep  spaces  \x1a";
  AliasRun run(file, "@@" + kCr + "@fits" + kCr + "@last" + kCr);
  const std::string out = Between(run.r);
  const std::string list =
      "nodef           :== \r\nfits            :== " + def64 +
      "\r\ntab\x1b[7m^I\x1b[0mname       :== x\r\nlast            :== keep  spaces  \r\n\x1b[6D";
  EXPECT_NE(out.find("現在の別名定義は次の通りです。\r\n" + list), std::string::npos) << Visible(out);
  EXPECT_EQ(run.Ran(), (std::vector<std::string>{def64, "keep  spaces  "}));
}

TEST(RekomaAlias, AnExpansionTooLongForTheInterpreterIsRefused) {
  const std::string def64(64, 'x');
  const std::string file = "long " + def64 + "\r\n";
  const std::string fits = " " + std::string(57, 'y');  // 64 + 58 = 122 bytes after " /C "
  AliasRun ok(file, "@long" + fits + kCr);
  EXPECT_EQ(ok.Ran(), std::vector<std::string>{def64 + fits});
  ASSERT_EQ(ok.r.execs.size(), 1u);
  EXPECT_EQ(ok.r.execs[0].tail.size(), 126u) << "the longest tail DOS carries";

  // One more y makes 64 + 59 = 123 bytes, just past the limit. Up and CR then submit the stored
  // line a second time.
  AliasRun refused(file, "@long" + fits + "y" + kCr + kUp + kCr);
  const std::string out = Between(refused.r);
  EXPECT_NE(out.find("別名 long を展開したコマンドが長すぎるため実行しません（122 バイトまで）\r\n"), std::string::npos)
      << Visible(out);
  EXPECT_TRUE(refused.r.execs.empty()) << "nothing cut off was run, also not after Up brought the stored line back";
}

}  // namespace
}  // namespace rekoma_test
