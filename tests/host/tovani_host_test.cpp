// build/host/tovani as a user runs it: in a terminal (a pseudo-terminal
// speaking UTF-8), its screens read as an xterm shows them (libvterm,
// terminal_screen.h).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "host_file.h"
#include "host_session.h"
#include "terminal_screen.h"

namespace host_test {
namespace {

const std::string kTovani = TOVANI_PROGRAM;
const std::string kDown = "\x1b[B", kEsc = "\x1b", kRight = "\x1b[C";
const std::string kAlternateScreen = "\x1b[?1049h", kUsersScreen = "\x1b[?1049l";

// A file as a DOS program keeps it: Shift-JIS text.
const std::string kText = "Tovani " + Sjis("日本語のテキスト ｶﾀｶﾅ") + "\r\n";

class Tovani {
 public:
  explicit Tovani(const Launch& launch) : session_(launch) {}
  PtySession& session() { return session_; }
  TerminalScreen screen() const { return ScreenOf(session_.output()); }
  // Sends keys and waits until the screen satisfies `done`.
  bool Type(const std::string& keys, const std::function<bool(const TerminalScreen&)>& done) {
    session_.Send(keys);
    return session_.ReadUntil([&](const std::string& out) { return done(ScreenOf(out)); });
  }
  // Sends keys and waits until row `row` (UTF-8) holds `text`.
  bool TypeUntil(const std::string& keys, int row, const std::string& text) {
    return Type(
        keys, [&](const TerminalScreen& s) { return s.Text(row).find(text) != std::string::npos; });
  }

 private:
  PtySession session_;
};

bool ShowsSelection(const TerminalScreen& s) {
  return s.Text(1) == "Tovani V1.08(D) FILE =" && s.Text(3).find("<ESC>:終了") == 0 &&
         s.CursorRow() == 1 && s.CursorCol() == 32;
}

// A long lower-case Linux name shows under its alias; the alias opens it
// from the list and typed, a long name that fits the field opens typed in
// full; the kanji of the text column reach the terminal in UTF-8.
TEST(TovaniOnLinux, LongNamesThroughTheirAliasesFromTheListAndTyped) {
  TempFolder dir;
  dir.Write("longfilename.txt", kText);
  dir.Write("longername.txt", "12345");
  Tovani t(Launch{{kTovani}, dir.path(), {}});
  ASSERT_TRUE(t.session().ReadUntil([](const std::string& out) {
    return ShowsSelection(ScreenOf(out));
  })) << t.screen().Dump();

  ASSERT_TRUE(t.TypeUntil("*.txt\r", 4, "2 個のファイルがあります。")) << t.screen().Dump();
  const std::string grid = t.screen().Text(6);
  ASSERT_NE(grid.find("LONGFI~1.TXT"), std::string::npos) << t.screen().Dump();
  ASSERT_NE(grid.find("LONGER~1.TXT"), std::string::npos) << t.screen().Dump();
  // Choose the alias of longfilename.txt, whichever cell it has.
  const std::string right = grid.find("LONGFI~1.TXT") == 0 ? "" : "\x1b[C";
  ASSERT_TRUE(t.TypeUntil(right + "\r", 1, "LONGFI~1.TXT")) << t.screen().Dump();
  // テ runs over the row end: キスト follows on the next row, after a ".".
  ASSERT_TRUE(t.TypeUntil("", 4, "     .キスト ｶﾀｶﾅ..")) << t.screen().Dump();
  EXPECT_NE(t.screen().Text(3).find("     Tovani 日本語のテ"), std::string::npos);
  EXPECT_EQ(t.screen().Text(3).substr(0, 23), "00   54 6F 76 61 6E 69 ");
  ASSERT_TRUE(t.Type("q", ShowsSelection)) << t.screen().Dump();

  ASSERT_TRUE(t.TypeUntil("longfi~1.txt\r", 1, "LONGFI~1.TXT    BLOCK = 1")) << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil("", 3, "日本語")) << t.screen().Dump();
  ASSERT_TRUE(t.Type("q", ShowsSelection)) << t.screen().Dump();

  ASSERT_TRUE(t.TypeUntil("longername.txt\r", 1, "LONGERNAME.TXT  BLOCK = 1")) << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil("i", 25, "どれかキーを押してください。")) << t.screen().Dump();
  EXPECT_EQ(t.screen().Text(24).find(" SIZE=5 B.NO=1 "), 0u) << t.screen().Dump();
  EXPECT_NE(t.screen().Text(22).find("[longername.txt]"), std::string::npos);
  ASSERT_TRUE(t.Type(" q", ShowsSelection)) << t.screen().Dump();

  ASSERT_TRUE(t.TypeUntil("longfilename.t\r", 2, "FILE NOT FOUND")) << "14 of its 16 characters";
  t.session().Send(kEsc);
  EXPECT_EQ(t.session().Wait(), 0);
}

// A Linux folder with names that differ only in case: the list shows each
// under a DOS name of its own (CASE.BIN and CASE~1.BIN, SUB\ and SUB~1\),
// and each opens its own file or folder.
TEST(TovaniOnLinux, NamesThatDifferOnlyInCaseEachOpenTheirOwnFile) {
  TempFolder dir;
  dir.Write("CASE.BIN", "UPPER CASE");
  dir.Write("case.bin", "lower case");
  dir.MakeFolder("SUB");
  dir.MakeFolder("Sub");
  dir.Write("SUB/in.bin", "in SUB");
  dir.Write("Sub/in.bin", "in Sub");
  Tovani t(Launch{{kTovani}, dir.path(), {}});
  ASSERT_TRUE(t.session().ReadUntil([](const std::string& out) {
    return ShowsSelection(ScreenOf(out));
  })) << t.screen().Dump();
  struct Choice {
    std::string cell;     // the list's entry, its cell on row 6 (16 columns each)
    std::string shown;    // what the dump's first row shows of it
    std::string content;  // row 3's text column
  };
  const std::vector<Choice> choices = {{"CASE.BIN", "CASE.BIN", "UPPER CASE"},
                                       {"CASE~1.BIN", "CASE~1.BIN", "lower case"}};
  for (size_t i = 0; i < choices.size(); ++i) {
    ASSERT_TRUE(t.TypeUntil("*.bin\r", 4, "2 個のファイルがあります。")) << t.screen().Dump();
    EXPECT_EQ(t.screen().Text(6).substr(i * 16, choices[i].cell.size()), choices[i].cell)
        << t.screen().Dump();
    ASSERT_TRUE(t.TypeUntil((i == 0 ? "" : kRight) + "\r", 1, choices[i].shown + " "))
        << t.screen().Dump();
    ASSERT_TRUE(t.TypeUntil("", 3, choices[i].content)) << t.screen().Dump();
    ASSERT_TRUE(t.Type("q", ShowsSelection)) << t.screen().Dump();
  }
  // The folders from the list ("..\", CASE.BIN, SUB\, SUB~1\, CASE~1.BIN):
  // each becomes the path prefix and lists its own file.
  for (const std::string& folder : {std::string("SUB"), std::string("SUB~1")}) {
    ASSERT_TRUE(t.TypeUntil("*.*\r", 6, "SUB\\            SUB~1\\          CASE~1.BIN"))
        << t.screen().Dump();
    ASSERT_TRUE(t.TypeUntil(kRight + kRight + (folder == "SUB" ? "" : kRight) + "\r", 2,
                            "PATH = " + folder + "\\"))
        << t.screen().Dump();
    ASSERT_TRUE(t.TypeUntil("\r", 6, "IN.BIN")) << t.screen().Dump();
    ASSERT_TRUE(t.TypeUntil(kRight + "\r", 3, folder == "SUB" ? "in SUB" : "in Sub"))
        << t.screen().Dump();
    ASSERT_TRUE(t.Type("q", ShowsSelection)) << t.screen().Dump();
    ASSERT_TRUE(t.Type("\\" + kEsc, [](const TerminalScreen& s) {
      return s.Text(2).empty() && s.CursorRow() == 1;
    })) << t.screen().Dump();
  }
  t.session().Send(kEsc);
  EXPECT_EQ(t.session().Wait(), 0);
}

// "tovani NAME" with a long Linux name (longer than the field) opens it.
TEST(TovaniOnLinux, ALongNameAsTheArgument) {
  TempFolder dir;
  dir.Write("longfilename.txt", kText);
  Tovani t(Launch{{kTovani, "longfilename.txt"}, dir.path(), {}});
  ASSERT_TRUE(t.session().ReadUntil([](const std::string& out) {
    return ScreenOf(out).Text(3).find("日本語") != std::string::npos;
  })) << t.screen().Dump();
  EXPECT_EQ(t.screen().Text(1).substr(31, 14), "LONGFILENAME.T");
  ASSERT_TRUE(t.TypeUntil("i", 25, "どれかキーを押してください。")) << t.screen().Dump();
  EXPECT_NE(t.screen().Text(22).find("[longfilename.txt]"), std::string::npos);
  EXPECT_EQ(t.screen().Text(24).find(" SIZE=" + std::to_string(kText.size()) + " B.NO=1 "), 0u)
      << t.screen().Dump();
  ASSERT_TRUE(t.Type(" q", ShowsSelection)) << t.screen().Dump();
  t.session().Send(kEsc);
  EXPECT_EQ(t.session().Wait(), 0);
}

// The dump takes the alternate screen; at the end the user's screen is back
// as it was, and the terminal in its own mode.
TEST(TovaniOnLinux, TheUsersScreenComesBackAtTheEnd) {
  TempFolder dir;
  dir.Write("a.txt", kText);
  Tovani t(Launch{{"/bin/sh", "-c", "printf 'before tovani\\r\\n'; exec \"$0\" a.txt", kTovani},
                  dir.path(),
                  {}});
  ASSERT_TRUE(t.session().ReadUntil([](const std::string& out) {
    return ScreenOf(out).Text(3).find("日本語") != std::string::npos;
  })) << t.screen().Dump();
  EXPECT_EQ(t.screen().Text(1).substr(0, 15), "Tovani V1.08(D)");
  ASSERT_TRUE(t.Type("q", ShowsSelection)) << t.screen().Dump();
  t.session().Send(kEsc);
  EXPECT_EQ(t.session().Wait(), 0);
  EXPECT_TRUE(SameSettings(t.session().Settings(), t.session().InitialSettings()));
  const std::string& out = t.session().output();
  const size_t in = out.find(kAlternateScreen), back = out.rfind(kUsersScreen);
  ASSERT_NE(in, std::string::npos) << Visible(out);
  ASSERT_NE(back, std::string::npos) << Visible(out);
  EXPECT_LT(in, back);
  const TerminalScreen s = ScreenOf(out);
  EXPECT_EQ(s.Text(1), "before tovani") << s.Dump() << Visible(out.substr(0, 300)) << "\n...\n"
                                        << Visible(out.substr(out.size() - 200));
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(s.Text(row), "") << row << "\n" << s.Dump();
}

// The printed bytes cut at CR LF.
std::vector<std::string> PrintedLines(const std::string& printed) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at = printed.find("\r\n"); at != std::string::npos;
       at = printed.find("\r\n", start)) {
    lines.push_back(printed.substr(start, at - start));
    start = at + 2;
  }
  if (start < printed.size()) lines.push_back(printed.substr(start));
  return lines;
}

// O with AX_PRINTER naming a file: the block's listing is appended to it,
// in Shift-JIS, and the program goes on.
TEST(TovaniOnLinux, OPrintsIntoTheAxPrinterFile) {
  TempFolder dir;
  dir.Write("a.txt", kText);
  dir.Write("out.prn", "before\r\n");
  Tovani t(Launch{{kTovani, "a.txt"}, dir.path(), {"AX_PRINTER=" + dir.path() + "/out.prn"}});
  ASSERT_TRUE(t.TypeUntil("", 3, "日本語")) << t.screen().Dump();
  ASSERT_TRUE(t.Type("o", [](const TerminalScreen& s) { return s.Text(22) == " Command :"; }));
  ASSERT_TRUE(t.Type("q", ShowsSelection)) << t.screen().Dump();
  t.session().Send(kEsc);
  EXPECT_EQ(t.session().Wait(), 0);
  const std::vector<std::string> lines = PrintedLines(dir.Read("out.prn"));
  ASSERT_EQ(lines.size(), 25u) << Visible(dir.Read("out.prn"));
  EXPECT_EQ(lines[0], "before");
  EXPECT_EQ(lines[1], "Block No : 1");
  EXPECT_EQ(lines[5], "00    54 6F 76 61 6E 69 20 93  FA 96 7B 8C EA 82 CC 83     " +
                          Sjis("Tovani 日本語のテ"));
  EXPECT_EQ(lines[6].substr(0, 8), "10    65");
  EXPECT_EQ(lines[24], "");
}

// W in a terminal: the new file (named as the field shows it, in capitals),
// the EOF message, and an existing name refused.
TEST(TovaniOnLinux, WWritesANewFileAndNeverAnExistingOne) {
  TempFolder dir;
  dir.Write("a.txt", kText);
  Tovani t(Launch{{kTovani, "a.txt"}, dir.path(), {}});
  ASSERT_TRUE(t.TypeUntil("", 3, "日本語")) << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil("w", 22, "他のファイルへ出力")) << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil("out.txt\r2\r", 24, "BLOCKS:2 EOF検出! どれかキーを押してください。"))
      << t.screen().Dump();
  ASSERT_TRUE(t.Type(" ", [](const TerminalScreen& s) { return s.Text(24).empty(); }));
  EXPECT_EQ(dir.Read("OUT.TXT"), kText + std::string(256 - kText.size(), '\0'));
  ASSERT_TRUE(
      t.TypeUntil("w"
                  "out.txt\r",
                  25, "FILE EXIST"))
      << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil(" ", 23, "ファイル名:OUT.TXT")) << t.screen().Dump();
  ASSERT_TRUE(t.Type(kEsc, [](const TerminalScreen& s) { return s.Text(23).empty(); }));
  ASSERT_TRUE(t.Type("q", ShowsSelection)) << t.screen().Dump();
  t.session().Send(kEsc);
  EXPECT_EQ(t.session().Wait(), 0);
  EXPECT_EQ(dir.Read("OUT.TXT").size(), 256u);
}

// A printer command that reads nothing: a range far longer than a pipe
// holds is printed and the next range is asked for all the same.
TEST(TovaniOnLinux, APrinterCommandThatReadsNothingDoesNotHoldUpPrinting) {
  TempFolder dir;
  dir.Write("a.bin", std::string(60 * 256, 'x'));  // 60 blocks, about 98 KB printed
  Tovani t(Launch{{kTovani, "a.bin"}, dir.path(), {"AX_PRINTER=|sleep 30"}});
  ASSERT_TRUE(t.TypeUntil("", 3, "78 78")) << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil("l1\r60\r", 23, "Start Block:1")) << t.screen().Dump();
  const bool asked = t.Type("", [&](const TerminalScreen& s) {
    return s.Text(23) == "Start Block:1" &&
           t.session().output().find("Printing Block : 60") != std::string::npos;
  });
  EXPECT_TRUE(asked) << "printing stopped when the pipe was full\n" << t.screen().Dump();
  // The program, its spooler and the command share the session's group.
  kill(-t.session().pid(), SIGKILL);
}

// The size message of a terminal of `rows` x `columns`, its two lines.
std::vector<std::string> SizeMessage(int rows, int columns) {
  const std::string size = std::to_string(columns) + "桁" + std::to_string(rows) + "行";
  return {"画面が 80桁24行 より小さいため表示できません (いまは " + size + ")",
          "tovani needs a terminal of at least 80x24; this one is " + std::to_string(columns) +
              "x" + std::to_string(rows)};
}

TEST(TovaniOnLinux, ATerminalSmallerThan80x24IsRefused) {
  TempFolder dir;
  dir.Write("a.txt", kText);
  Launch launch{{kTovani, "a.txt"}, dir.path(), {}};
  launch.rows = 20;
  launch.columns = 60;
  PtySession s(launch);
  EXPECT_EQ(s.Wait(), 1);
  EXPECT_EQ(s.output().find(kAlternateScreen), std::string::npos) << Visible(s.output());
  // Both lines, with the size found: the first thing a user of a small
  // terminal (here 60x20, where the first line wraps) reads, in English
  // too.
  const TerminalScreen screen = ScreenOf(s.output(), 20, 60);
  const std::vector<std::string> message = SizeMessage(20, 60);
  EXPECT_EQ(screen.Text(1) + screen.Text(2), message[0]) << screen.Dump();
  EXPECT_EQ(screen.Text(3), message[1]) << screen.Dump();
  EXPECT_TRUE(SameSettings(s.Settings(), s.InitialSettings()));
}

// Resized below 80x24 while a file is shown (the terminal resized with the
// pty, as a window is): the size message on the small terminal and nothing
// of the dump; keys typed meanwhile do nothing but ring; back at 80x25 the
// whole screen is there again, row 1 included, and the keys work on it; at
// 80x24 it is there but its empty row 17. Grown past 80x25 the dump is
// drawn at the top left again.
TEST(TovaniOnLinux, AResizeBelow80x24ShowsTheSizeAndBackTheWholeScreen) {
  TempFolder dir;
  std::string data(3 * 256, '.');
  data.replace(0, 5, "hello");
  data.replace(256, 6, "second");
  dir.Write("data.bin", data);
  PtySession s(Launch{{kTovani, "data.bin"}, dir.path(), {}});
  FollowingScreen term;
  auto until = [&](const std::function<bool(const TerminalScreen&)>& done) {
    return s.ReadUntil([&](const std::string& out) { return done(term.Follow(out)); });
  };
  auto resize = [&](int rows, int columns) {
    s.ReadUntil([&](const std::string& out) { return term.Follow(out), false; }, 150);  // all shown
    term.Resize(rows, columns);
    s.Resize(static_cast<unsigned short>(rows), static_cast<unsigned short>(columns));
  };
  ASSERT_TRUE(until([](const TerminalScreen& t) {
    return t.Text(3).find("hello") != std::string::npos;
  })) << term.screen().Dump();
  const TerminalScreen before = ScreenOf(s.output());
  ASSERT_EQ(before.Text(1).find("Tovani V1.08(D) FILE =         DATA.BIN"), 0u) << before.Dump();

  resize(20, 70);
  const std::vector<std::string> message = SizeMessage(20, 70);
  ASSERT_TRUE(until([&](const TerminalScreen& t) {
    return t.Text(1) == message[0] && t.Text(2) == message[1];
  })) << term.screen().Dump();
  for (int row = 3; row <= 20; ++row)
    EXPECT_EQ(term.screen().Text(row), "") << term.screen().Dump();
  const int bells = term.screen().Bells();
  s.Send("q" + kDown);  // neither leaves the file nor moves
  ASSERT_TRUE(until([&](const TerminalScreen& t) { return t.Bells() > bells; }))
      << "a bell for keys that cannot be seen";
  EXPECT_EQ(term.screen().Text(1), message[0]) << term.screen().Dump();

  resize(25, 80);
  ASSERT_TRUE(until([](const TerminalScreen& t) {
    return t.Text(3).find("hello") != std::string::npos;
  })) << term.screen().Dump();
  const TerminalScreen& back = term.screen();
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(back.Text(row), before.Text(row)) << "row " << row << "\n" << back.Dump();
  EXPECT_EQ(back.CursorRow(), before.CursorRow());
  EXPECT_EQ(back.CursorCol(), before.CursorCol());
  for (int column = 1; column <= 80; ++column)
    EXPECT_EQ(back.At(1, column).attr, before.At(1, column).attr) << "row 1, column " << column;

  // Shrunk to 80x24: the same screen but its empty row 17.
  resize(24, 80);
  ASSERT_TRUE(until([&](const TerminalScreen& t) {
    for (int row = 1; row <= 24; ++row)
      if (t.Text(row) != before.Text(row < 17 ? row : row + 1)) return false;
    return true;
  })) << term.screen().Dump();
  resize(25, 80);
  s.Send(kDown);
  ASSERT_TRUE(until([](const TerminalScreen& t) {
    return t.Text(3).find("second") != std::string::npos;
  })) << term.screen().Dump();
  resize(30, 100);
  s.Send(kDown);
  ASSERT_TRUE(until([](const TerminalScreen& t) {
    return t.Text(1).find("BLOCK = 3") != std::string::npos && t.Text(3).substr(0, 5) == "00   ";
  })) << term.screen().Dump();
  const TerminalScreen ax = ScreenOf(s.output());  // the AX's screen as an 80x25 terminal has it
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(term.screen().Text(row), ax.Text(row)) << "row " << row << "\n"
                                                     << term.screen().Dump();
  for (int row = 26; row <= 30; ++row) EXPECT_EQ(term.screen().Text(row), "") << row;
  s.Send("q");
  ASSERT_TRUE(
      until([](const TerminalScreen& t) { return t.Text(1).find("FILE =") != std::string::npos; }));
  s.Send(kEsc);
  EXPECT_EQ(s.Wait(), 0);
}

// P in a terminal: the typed bytes highlighted at once, the question, Y;
// then F finds a kanji text typed in UTF-8 in a later block; E writes the
// patch into the file.
TEST(TovaniOnLinux, APatchWrittenBackAndASearch) {
  TempFolder dir;
  std::string data(3 * 256, '.');
  data.replace(0, 5, "hello");
  data.replace(2 * 256 + 0x20, 6, Sjis("日本語"));
  dir.Write("data.bin", data);
  Tovani t(Launch{{kTovani, "data.bin"}, dir.path(), {}});
  ASSERT_TRUE(t.session().ReadUntil([](const std::string& out) {
    return ScreenOf(out).Text(3).find("hello") != std::string::npos;
  })) << t.screen().Dump();

  ASSERT_TRUE(t.TypeUntil("p", 23, "START POSITION:00")) << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil("4142", 23, "START POSITION:02")) << t.screen().Dump();
  EXPECT_EQ(t.screen().Text(3).substr(0, 10), "00   41 42") << t.screen().Dump();
  EXPECT_EQ(t.screen().Text(3).substr(58, 5), "ABllo");
  for (int column : {6, 7, 9, 10, 59, 60}) EXPECT_TRUE(t.screen().At(3, column).reverse) << column;
  EXPECT_FALSE(t.screen().At(3, 12).reverse);
  ASSERT_TRUE(t.TypeUntil(kEsc + kEsc, 25, "WRITE! OK (Y/N) :")) << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil("y", 22, " Command :")) << t.screen().Dump();
  EXPECT_FALSE(t.screen().At(3, 6).reverse) << "drawn again in normal colours";
  EXPECT_EQ(dir.Read("data.bin"), data) << "kept in memory until E";

  ASSERT_TRUE(t.TypeUntil("f", 22, "Search String: 英大文字と小文字を区別します."))
      << t.screen().Dump();
  // The match: block 3, its offset, the cursor on the byte's hex digits.
  ASSERT_TRUE(t.Type("日本語\r", [](const TerminalScreen& s) {
    return s.Text(23).find("INDEX=20 NEXT:") == 0 && s.CursorRow() == 5 && s.CursorCol() == 6;
  })) << t.screen().Dump();
  EXPECT_EQ(t.screen().Text(1).substr(47, 9), "BLOCK = 3");
  EXPECT_NE(t.screen().Text(5).find("日本語"), std::string::npos) << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil(kRight, 23, "NO MORE")) << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil(" ", 22, " Command :")) << t.screen().Dump();
  ASSERT_TRUE(t.Type("e", ShowsSelection)) << t.screen().Dump();
  EXPECT_EQ(dir.Read("data.bin"), "AB" + data.substr(2));
  t.session().Send(kEsc);
  EXPECT_EQ(t.session().Wait(), 0);
}

// Another program at work on the file while tovani shows it: an edit saved
// the way editors and rsync save (a new file renamed over the name), and a
// byte changed in place. E asks on row 25; D leaves the file as the other
// program left it, W writes only the two bytes entered, into the file the
// name leads to now (cmp -l would list just those two).
TEST(TovaniOnLinux, EAsksWhenAnotherProgramChangedTheFile) {
  const std::string original(600, '.');
  const struct {
    const char* what;
    std::string change;  // a shell command in the folder
    std::string after;   // the file after the other program
    std::string answer;
  } cases[] = {
      {"replaced, dropped", "printf 'the other program' > n.tmp && mv n.tmp data.bin",
       "the other program", "d"},
      {"replaced, written", "printf 'the other program' > n.tmp && mv n.tmp data.bin",
       "the other program", "w"},
      {"a byte changed, written",
       "printf X | dd of=data.bin bs=1 seek=100 conv=notrunc 2>/dev/null",
       std::string(100, '.') + "X" + std::string(499, '.'), "w"},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    dir.Write("data.bin", original);
    Tovani t(Launch{{kTovani, "data.bin"}, dir.path(), {}});
    ASSERT_TRUE(t.session().ReadUntil([](const std::string& out) {
      return ScreenOf(out).Text(22) == " Command :";
    })) << t.screen().Dump();
    ASSERT_TRUE(t.TypeUntil("p4142" + kEsc + kEsc, 25, "WRITE! OK (Y/N) :")) << t.screen().Dump();
    ASSERT_TRUE(t.TypeUntil("y", 22, " Command :")) << t.screen().Dump();
    ASSERT_EQ(system(("cd '" + dir.path() + "' && " + c.change).c_str()), 0) << c.what;
    ASSERT_EQ(dir.Read("data.bin"), c.after) << c.what;
    ASSERT_TRUE(t.TypeUntil("e", 25, "FILE CHANGED SINCE OPENED!  W:WRITE ANYWAY  D:DROP PATCHES"))
        << c.what << "\n"
        << t.screen().Dump();
    EXPECT_EQ(dir.Read("data.bin"), c.after) << c.what << ": nothing written before the answer";
    ASSERT_TRUE(t.Type(c.answer, ShowsSelection)) << c.what << "\n" << t.screen().Dump();
    std::string expected = c.after;
    if (c.answer == "w") expected.replace(0, 2, "AB");
    EXPECT_EQ(dir.Read("data.bin"), expected) << c.what;
    t.session().Send(kEsc);
    EXPECT_EQ(t.session().Wait(), 0) << c.what;
  }
}

// The text column's cells of `row` (UTF-8, "" for the second half of a
// wide one), columns 59 to 75.
std::vector<std::string> TextCells(const TerminalScreen& s, int row) {
  std::vector<std::string> cells;
  for (int column = 59; column <= 75; ++column) cells.push_back(s.At(row, column).text);
  return cells;
}

// The two text modes of Unix files: UTF-8 (kanji, kana, half-width kana,
// Latin accents, an emoji, a wide character from a row's last cell) and
// EUC-JP, each character on the cells of its bytes; the printed column in
// Shift-JIS where it has the character.
TEST(TovaniOnLinux, UtfEightAndEucJpTextColumns) {
  TempFolder dir;
  dir.Write("utf8.txt", "漢字かｶé😀" "àüabcdefghij" "xxxxxxxxxxxxxxx語end");
  dir.Write("euc.txt", "\xC6\xFC\xCB\xDC\x8E\xB6\x8E\xC5");  // 日本ｶﾅ
  Tovani t(Launch{{kTovani, "utf8.txt"}, dir.path(), {"AX_PRINTER=" + dir.path() + "/out.prn"}});
  ASSERT_TRUE(t.TypeUntil("", 22, " Command :")) << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil("k", 23, "E:EUC Dump  U:UTF-8 Dump  --[K]")) << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil("u\r", 1, "UTF8")) << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil("", 6, "end")) << t.screen().Dump();
  using Cells = std::vector<std::string>;
  const struct {
    int row;
    Cells cells;
  } rows[] = {
      {3, {"漢", "", ".", "字", "", ".", "か", "", ".", "ｶ", ".", ".", "é", ".", "?", ".", " "}},
      {4, {".", ".", "à", ".", "ü", ".", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", " "}},
      // 語 starts in the row's last cell: it stands at the start of the next.
      {5, {"x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", ".", " "}},
      {6, {"語", "", "e", "n", "d", ".", ".", ".", ".", ".", ".", ".", ".", ".", ".", ".", " "}},
  };
  for (const auto& r : rows) EXPECT_EQ(TextCells(t.screen(), r.row), r.cells) << t.screen().Dump();
  EXPECT_EQ(t.screen().Text(3).substr(0, 22), "00   E6 BC A2 E5 AD 97") << "the bytes as they are";
  t.session().Send("o");
  ASSERT_TRUE(t.Type("q", ShowsSelection)) << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil("euc.txt\rke\r", 1, " EUC")) << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil("", 3, "日本")) << t.screen().Dump();
  const Cells euc = {"日", "", "本", "", "ｶ", ".", "ﾅ", ".", ".", ".", ".", ".", ".", ".", ".", ".", " "};
  EXPECT_EQ(TextCells(t.screen(), 3), euc) << t.screen().Dump();
  t.session().Send("q" + kEsc);
  EXPECT_EQ(t.session().Wait(), 0);
  const std::vector<std::string> printed = PrintedLines(dir.Read("out.prn"));
  ASSERT_GT(printed.size(), 5u);
  EXPECT_EQ(printed[4].substr(59), Sjis("漢.字.か.ｶ..?.?. ")) << Visible(printed[4]);
}

// A file another program writes while tovani shows it (a log that grows, a
// file cut short): "*" goes to its last block as it is when "*" is pressed,
// and I shows its size then.
TEST(TovaniOnLinux, StarAndIFollowAFileThatGrowsOrShrinks) {
  TempFolder dir;
  dir.Write("log.txt", "first line\n");
  Tovani t(Launch{{kTovani, "log.txt"}, dir.path(), {}});
  ASSERT_TRUE(t.TypeUntil("", 3, "first line")) << t.screen().Dump();
  const struct {
    const char* what;
    std::string change;  // a shell command in the folder
    std::string block;   // row 1 after "*"
    std::string row3;    // the text column's first row there
    std::string info;    // the I line
  } cases[] = {
      {"appended to", "printf '%0700d' 0 | tr 0 x >> log.txt; printf 'new end' >> log.txt",
       "BLOCK = 3", "xxxxxxxxxxxxxxxx", " SIZE=718 B.NO=3 "},
      {"cut short", "truncate -s 300 log.txt", "BLOCK = 2", "xxxxxxxxxxxxxxxx", " SIZE=300 B.NO=2 "},
      {"emptied", ": > log.txt", "BLOCK = 1", "................", " SIZE=0 B.NO=0 "},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(system(("cd '" + dir.path() + "' && " + c.change).c_str()), 0) << c.what;
    ASSERT_TRUE(t.TypeUntil("*", 1, c.block)) << c.what << "\n" << t.screen().Dump();
    ASSERT_TRUE(t.TypeUntil("", 3, c.row3)) << c.what << "\n" << t.screen().Dump();
    ASSERT_TRUE(t.TypeUntil("i", 25, "どれかキーを押してください。")) << t.screen().Dump();
    EXPECT_EQ(t.screen().Text(24).find(c.info), 0u) << c.what << "\n" << t.screen().Dump();
    ASSERT_TRUE(t.Type(" ", [](const TerminalScreen& s) { return s.Text(24).empty(); }));
  }
  ASSERT_TRUE(t.TypeUntil("", 2, "EOF")) << "the emptied file's block 1";
  t.session().Send("q" + kEsc);
  EXPECT_EQ(t.session().Wait(), 0);
}

// Files a user may not write, names that are no files, a file of 5 GB, and
// the one of case.bin and CASE.BIN that the user names.
TEST(TovaniOnLinux, TheFilesPeopleHave) {
  TempFolder dir;
  dir.Write("ro.bin", "read only");
  ASSERT_EQ(chmod((dir.path() + "/ro.bin").c_str(), 0444), 0);
  ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0644), 0);
  dir.MakeFolder("folder");
  ASSERT_EQ(system(("truncate -s 5G '" + dir.path() + "/big.bin'").c_str()), 0);
  dir.Write("case.bin", "lower case");
  dir.Write("CASE.BIN", "UPPER CASE");
  Tovani t(Launch{{kTovani, "case.bin"}, dir.path(), {}});
  // The argument, spelt as the lower-case file: that one, shown in capitals.
  ASSERT_TRUE(t.TypeUntil("", 3, "lower case")) << t.screen().Dump();
  EXPECT_EQ(t.screen().Text(1).substr(31, 8), "CASE.BIN");
  ASSERT_TRUE(t.TypeUntil("p4c" + kEsc + kEsc, 25, "WRITE! OK (Y/N) :")) << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil("y", 22, " Command :")) << t.screen().Dump();
  ASSERT_TRUE(t.Type("e", ShowsSelection)) << t.screen().Dump();
  EXPECT_EQ(dir.Read("case.bin"), "Lower case");
  EXPECT_EQ(dir.Read("CASE.BIN"), "UPPER CASE");
  // Typed in capitals: the other one.
  ASSERT_TRUE(t.TypeUntil("CASE.BIN\r", 3, "UPPER CASE")) << t.screen().Dump();
  ASSERT_TRUE(t.Type("q", ShowsSelection)) << t.screen().Dump();
  // A read-only file: shown, marked, P refused, the file unchanged.
  ASSERT_TRUE(t.TypeUntil("ro.bin\r", 3, "read only")) << t.screen().Dump();
  EXPECT_NE(t.screen().Text(1).find("BLOCK = 1              漢字 R/O"), std::string::npos)
      << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil("p", 25, "READ ONLY FILE")) << t.screen().Dump();
  ASSERT_TRUE(t.Type("x", [](const TerminalScreen& s) { return s.Text(25).empty(); }));
  ASSERT_TRUE(t.Type("q", ShowsSelection)) << t.screen().Dump();
  EXPECT_EQ(dir.Read("ro.bin"), "read only");
  // Names that are no files, /dev/zero among them.
  for (const std::string name : {"fifo", "folder", "/dev/zero"}) {
    ASSERT_TRUE(t.TypeUntil(name + "\r", 2, "NOT A FILE")) << name << "\n" << t.screen().Dump();
    ASSERT_TRUE(t.Type(std::string(14, '\x7f') + "\x1b[H",
                       [](const TerminalScreen& s) { return s.CursorRow() == 1; }));
    // The field emptied from the start: on Linux a space is part of a name,
    // and Del deletes.
    std::string dels;
    for (int i = 0; i < 14; ++i) dels += "\x1b[3~";
    t.session().Send(dels);
  }
  // 5 GB: the size and the blocks as they are, the last one reached.
  ASSERT_TRUE(t.TypeUntil("big.bin\r", 22, " Command :")) << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil("i", 24, "SIZE=5368709120 B.NO=20971520")) << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil("x*", 1, "BLOCK = 20971520")) << t.screen().Dump();
  t.session().Send("q" + kEsc);
  EXPECT_EQ(t.session().Wait(), 0);
}

// The write-back when the file is not as it was, as users meet it: another
// program deleted it, put a file it may not write in its place, made it
// read-only; the disk is full, with the patches over bytes the file has or
// one in a hole of the sparse file. Two patches wait, "AB" at the start of
// block 1 and "CD" at the start of block 20. After E (and W at the
// question) either every patch is in the file, or none and row 25 says so,
// naming the blocks not written; those stay stored, so that once the way
// is free again (`fix`) E writes them all. The full-disk rows run on a
// tmpfs of 16 KB in a mount namespace of their own; every file is reached
// through the program's own directory (/proc/PID/cwd).
TEST(TovaniOnLinux, TheWriteBackIsAllOrNothing) {
  const std::string dots(8192, '.'), others(8192, 'R');
  const std::string sparse = "first block" + std::string(8192 - 11, '\0');
  auto patched = [](std::string data) {
    data.replace(0, 2, "AB");
    return data.replace(19 * 256, 2, "CD");
  };
  const std::string notWritten = "NOT WRITTEN (KEPT): 1 20";
  // The full-disk rows' disk: a tmpfs of 16 KB, with data.bin made by
  // `setup`, then filled up.
  const std::string mount = "mount -t tmpfs -o size=16k tmpfs \"$1\" && cd \"$1\" || exit 90; ";
  const std::string fill =
      "; dd if=/dev/zero of=fill bs=1024 2>/dev/null; [ \"$(stat -f -c %a .)\" = 0 ] || exit 93";
  const std::string other =
      std::string("head -c 8192 /dev/zero | tr '\\000' R > n.tmp && chmod 444 n.tmp && ") +
      (geteuid() == 0 ? "chown 65534 n.tmp && " : "") + "mv n.tmp data.bin";
  struct Row {
    const char* what;
    bool fullDisk;
    std::string setup;     // shell in the folder: makes data.bin
    std::string original;  // data.bin as it makes it
    std::string change;    // shell in the folder once the patches wait
    std::string answer;    // keys after E
    std::string said;      // row 25 then ("": written, back at the file selection)
    std::string after;     // data.bin then
    std::string fix;       // shell that frees the way again
    std::string again;     // keys that write the patches then
    std::string fixed;     // data.bin then
  };
  const std::string makeDots = "head -c 8192 /dev/zero | tr '\\000' . > data.bin";
  const std::vector<Row> rows = {
      {"deleted", false, makeDots, dots, "rm data.bin", "w", "", patched(dots), "", "", ""},
      {"replaced by a read-only file of another user", false, makeDots, dots, other, "w",
       "CANNOT WRITE DATA.BIN  " + notWritten, others, "chmod 644 data.bin", "ew", patched(others)},
      {"made read-only", false, makeDots, dots, "chmod 444 data.bin", "w",
       "CANNOT WRITE DATA.BIN  " + notWritten, dots, "chmod 644 data.bin", "e", patched(dots)},
      {"a full disk, the patches over bytes the file has", true, makeDots + fill, dots, "", "", "",
       patched(dots), "", "", ""},
      {"a full disk, a patch in a hole", true,
       "printf 'first block' > data.bin && truncate -s 8192 data.bin" + fill, sparse, "", "",
       "DISK FULL!  " + notWritten, sparse, "rm fill", "e", patched(sparse)},
      // The deleted file's blocks stay taken while tovani holds it open.
      {"deleted, on a full disk", true, makeDots + fill, dots, "rm data.bin", "w",
       "DISK FULL!  " + notWritten, "<missing>", "rm fill", "ew", patched(dots)},
  };
  std::string why, notTested;
  const std::string unshare = TmpfsUnshare(&why);
  for (const Row& row : rows) {
    if (row.fullDisk && unshare.empty()) {
      notTested += std::string("\n  ") + row.what;
      continue;
    }
    TempFolder dir;
    const std::string script = (row.fullDisk ? mount : "") + row.setup + " && exec \"$2\" data.bin";
    Launch launch{{"/bin/sh", "-c", script, "sh", dir.path(), kTovani}, dir.path(), {}};
    if (row.fullDisk) launch.argv.insert(launch.argv.begin(), {unshare, "-rm"});
    Tovani t(launch);
    ASSERT_TRUE(t.TypeUntil("", 22, " Command :")) << row.what << "\n" << t.screen().Dump();
    const std::string folder = "/proc/" + std::to_string(t.session().pid()) + "/cwd";
    auto file = [&folder] {
      std::string bytes;
      return test_common::AppendFileBytes(folder + "/data.bin", &bytes) ? bytes : "<missing>";
    };
    auto shell = [&folder](const std::string& command) {
      return command.empty() || system(("cd '" + folder + "' && " + command).c_str()) == 0;
    };
    ASSERT_EQ(file(), row.original) << row.what;
    ASSERT_TRUE(t.TypeUntil("p4142" + kEsc + kEsc + "y", 22, " Command :")) << row.what;
    ASSERT_TRUE(t.TypeUntil("20\rp4344" + kEsc + kEsc + "y", 22, " Command :")) << row.what;
    ASSERT_TRUE(shell(row.change)) << row.what;
    if (!row.answer.empty()) {
      ASSERT_TRUE(t.TypeUntil("e", 25, "FILE CHANGED SINCE OPENED!")) << row.what << "\n"
                                                                      << t.screen().Dump();
    }
    const std::string first = row.answer.empty() ? "e" : row.answer;
    if (row.said.empty()) {
      ASSERT_TRUE(t.Type(first, ShowsSelection)) << row.what << "\n" << t.screen().Dump();
      EXPECT_EQ(file(), row.after) << row.what << ": every patch in the file";
    } else {
      ASSERT_TRUE(t.TypeUntil(first, 25, row.said)) << row.what << "\n" << t.screen().Dump();
      EXPECT_EQ(t.screen().Text(25), row.said) << row.what;
      EXPECT_EQ(file(), row.after) << row.what << ": none of the patches in the file";
      // The patches wait: once the way is free, E writes them all.
      ASSERT_TRUE(shell(row.fix)) << row.what;
      ASSERT_TRUE(t.Type(" ", [](const TerminalScreen& s) { return s.Text(25).empty(); }));
      EXPECT_NE(t.screen().Text(3).find("00   43 44"), std::string::npos)
          << row.what << ": block 20 shown again, patched\n"
          << t.screen().Dump();
      if (row.again == "ew") {
        ASSERT_TRUE(t.TypeUntil("e", 25, "FILE CHANGED SINCE OPENED!")) << row.what;
      }
      ASSERT_TRUE(t.Type(row.again.substr(row.again.size() - 1), ShowsSelection))
          << row.what << "\n"
          << t.screen().Dump();
      EXPECT_EQ(file(), row.fixed) << row.what << ": written once the way was free";
    }
    t.session().Send(kEsc);
    EXPECT_EQ(t.session().Wait(), 0) << row.what;
  }
  if (!notTested.empty()) {
    GTEST_SKIP() << "\n*** NOT TESTED: the write-back onto a full disk:" << notTested
                 << "\nThey need `unshare -rm` (user and mount namespaces) and `mount -t tmpfs` "
                    "inside it, which this machine refused ("
                 << why << ") ***\n";
  }
}

// Names a Linux folder may hold that no DOS name can: an escape sequence, a
// control byte, letters Shift-JIS has not got, bytes that are no UTF-8, a
// space. Each opens as the argument and from the list of *.txt (which
// holds all six), shows under its alias where its name cannot be shown,
// and its real name on the I line with "?" for what the screen cannot
// show; none of its bytes reaches the terminal as a control byte, nor
// as the picture the terminal writer makes of one.
TEST(TovaniOnLinux, NamesAsTheyAreOpenedFromTheArgumentAndTheList) {
  const struct {
    std::string host, info;
  } names[] = {
      {"esc\x1b[2JRED.txt", "esc?[2JRED.txt"},
      {"ctl\x01.txt", "ctl?.txt"},
      {"\xc3\xbc.txt", "?.txt"},          // ü
      {"\xf0\x9f\x98\x80.txt", "?.txt"},  // an emoji
      {"bad\xff\xfe.txt", "bad??.txt"},   // no UTF-8
      {"a b.txt", "a b.txt"},
  };
  TempFolder dir;
  std::vector<std::string> contents;
  for (const auto& n : names) {
    contents.push_back("file number " + std::to_string(contents.size()));
    dir.Write(n.host, contents.back());
  }
  // No byte of a name's own reaches the terminal: no control byte but the
  // program's sequences (ESC, CR, LF, BS), no control picture (U+2400-241F).
  auto clean = [](const std::string& out) {
    for (char c : out) {
      const uint8_t b = static_cast<uint8_t>(c);
      if (b < 0x20 && b != 0x1b && b != '\r' && b != '\n' && b != '\b' && b != 0x0f) return false;
    }
    return out.find("\x1b[2JRED") == std::string::npos &&
           out.find("\xe2\x90") == std::string::npos && out.find("\xff\xfe") == std::string::npos;
  };
  auto info = [](Tovani& t, const std::string& shown) {
    return t.TypeUntil("i", 22, "[" + shown + "]") &&
           t.Type(" ", [](const TerminalScreen& s) { return s.Text(22) == " Command :"; });
  };
  for (size_t i = 0; i < contents.size(); ++i) {
    Tovani t(Launch{{kTovani, names[i].host}, dir.path(), {}});
    ASSERT_TRUE(t.TypeUntil("", 3, contents[i])) << Visible(names[i].host) << "\n"
                                                 << t.screen().Dump();
    EXPECT_TRUE(info(t, names[i].info)) << Visible(names[i].host) << "\n" << t.screen().Dump();
    t.session().Send("q" + kEsc);
    EXPECT_EQ(t.session().Wait(), 0);
    EXPECT_TRUE(clean(t.session().output())) << Visible(t.session().output());
  }
  // A name that leads nowhere is refused, shown as it stands but for its
  // control bytes.
  {
    Tovani t(Launch{{kTovani, "\x1b[2Jgone\x01"}, dir.path(), {}});
    ASSERT_TRUE(t.TypeUntil("", 2, "FILE NOT FOUND")) << t.screen().Dump();
    EXPECT_EQ(t.screen().Text(1).substr(31), "?[2JGONE?") << t.screen().Dump();
    t.session().Send(kEsc);
    EXPECT_EQ(t.session().Wait(), 0);
    EXPECT_TRUE(clean(t.session().output())) << Visible(t.session().output());
  }
  Tovani t(Launch{{kTovani}, dir.path(), {}});
  std::vector<bool> seen(contents.size(), false);
  for (size_t k = 0; k < contents.size(); ++k) {
    ASSERT_TRUE(t.TypeUntil("*.txt\r", 4, "6 個のファイルがあります。")) << t.screen().Dump();
    std::string right;
    for (size_t r = 0; r < k; ++r) right += kRight;
    ASSERT_TRUE(t.TypeUntil(right + "\r", 22, " Command :")) << t.screen().Dump();
    for (size_t i = 0; i < contents.size(); ++i) {
      if (t.screen().Text(3).find(contents[i]) == std::string::npos) continue;
      EXPECT_FALSE(seen[i]) << Visible(names[i].host) << " listed twice";
      seen[i] = true;
      EXPECT_TRUE(info(t, names[i].info)) << Visible(names[i].host) << "\n" << t.screen().Dump();
    }
    ASSERT_TRUE(t.Type("q", ShowsSelection)) << t.screen().Dump();
  }
  for (size_t i = 0; i < contents.size(); ++i) EXPECT_TRUE(seen[i]) << Visible(names[i].host);
  t.session().Send(kEsc);
  EXPECT_EQ(t.session().Wait(), 0);
  EXPECT_TRUE(clean(t.session().output())) << Visible(t.session().output());
}

// On Linux a space is part of a name in the file field, in T and in W; Del
// deletes, as the field's help says.
TEST(TovaniOnLinux, ASpaceIsPartOfANameInTheFields) {
  TempFolder dir;
  dir.Write("a b.txt", "spaced name");
  Tovani t(Launch{{kTovani}, dir.path(), {}});
  ASSERT_TRUE(t.session().ReadUntil([](const std::string& out) {
    return ShowsSelection(ScreenOf(out));
  })) << t.screen().Dump();
  EXPECT_EQ(t.screen().Text(3).find("<ESC>:終了  <DEL>:1文字削除  <↑"), 0u) << t.screen().Dump();
  ASSERT_TRUE(t.TypeUntil("a b.txt\r", 3, "spaced name")) << t.screen().Dump();
  EXPECT_EQ(t.screen().Text(1).substr(31, 8), "A B.TXT ");
  ASSERT_TRUE(t.TypeUntil("wout copy.bin\r", 24, "BLOCKS:")) << t.screen().Dump();
  // W is done when row 22 holds the label alone again (during W it holds
  // W's title after it).
  ASSERT_TRUE(t.Type("1\r", [](const TerminalScreen& s) { return s.Text(22) == " Command :"; }))
      << t.screen().Dump();
  EXPECT_EQ(dir.Read("OUT COPY.BIN"), "spaced name" + std::string(256 - 11, '\0'));
  ASSERT_TRUE(t.TypeUntil("tout copy.bin\r", 24, "<ESC>:終了")) << t.screen().Dump();
  EXPECT_NE(t.screen().Text(3).find("spaced name"), std::string::npos) << t.screen().Dump();
  t.session().Send(kEsc + "q" + kEsc);
  EXPECT_EQ(t.session().Wait(), 0);
}

// The default print file is never a link, which another user could have
// planted to lead the prints elsewhere: such a link is refused as a printer
// that is off, and a new PRN.TXT gets mode 0644. A link AX_PRINTER names is
// the user's own choice and is followed.
TEST(TovaniOnLinux, TheDefaultPrintFileIsNoLink) {
  const struct {
    const char* what;
    bool link;          // prn.txt (or AX_PRINTER's file) a link to target.txt
    bool chosen;        // AX_PRINTER names it
    bool printedThere;  // the listing went to target.txt
  } cases[] = {
      {"a planted link", true, false, false},
      {"no print file yet", false, false, false},
      {"AX_PRINTER names a link", true, true, true},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    dir.Write("a.txt", kText);
    dir.Write("target.txt", "before\r\n");
    if (c.link) {
      ASSERT_EQ(symlink("target.txt", (dir.path() + "/prn.txt").c_str()), 0);
    }
    std::vector<std::string> env;
    if (c.chosen) env.push_back("AX_PRINTER=" + dir.path() + "/prn.txt");
    Tovani t(Launch{{"/bin/sh", "-c", "umask 0; exec \"$0\" a.txt", kTovani}, dir.path(), env});
    ASSERT_TRUE(t.TypeUntil("", 3, "日本語")) << c.what << "\n" << t.screen().Dump();
    ASSERT_TRUE(t.Type("o", [](const TerminalScreen& s) { return s.Text(22) == " Command :"; }));
    t.session().Send("q" + kEsc);
    EXPECT_EQ(t.session().Wait(), 0) << c.what;
    EXPECT_EQ(PrintedLines(dir.Read("target.txt")).size(), c.printedThere ? 25u : 1u) << c.what;
    struct stat st {};
    if (c.link) {
      EXPECT_EQ(lstat((dir.path() + "/prn.txt").c_str(), &st), 0) << c.what;
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.what << ": the link left as it was";
    } else {
      ASSERT_EQ(lstat((dir.path() + "/PRN.TXT").c_str(), &st), 0) << c.what;
      EXPECT_EQ(st.st_mode & 0777, 0644u) << c.what;
      EXPECT_EQ(PrintedLines(dir.Read("PRN.TXT")).size(), 24u) << c.what;
    }
  }
}

}  // namespace
}  // namespace host_test
