// build/host/rekoma as a user runs it: in a terminal (a pseudo-terminal
// speaking UTF-8) and with a key script on standard input. The screen is
// read as an xterm shows it (libvterm, terminal_screen.h).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host_session.h"
#include "terminal_screen.h"

namespace host_test {
namespace {

const std::string kRekoma = REKOMA_PROGRAM;
const std::string kQuitMessage = "コマンド履歴をファイルに保存せずに終了しました";
const std::string kUp = "\x1b[A", kDown = "\x1b[B", kLeft = "\x1b[D", kRight = "\x1b[C",
                  kIns = "\x1b[2~";

Launch RekomaIn(const TempFolder& dir) { return Launch{{kRekoma}, dir.path(), {}}; }

// rekoma started in `dir`, up to its first prompt.
class Rekoma {
 public:
  explicit Rekoma(const TempFolder& dir) : Rekoma(dir, RekomaIn(dir)) {}
  Rekoma(const TempFolder& dir, const Launch& launch) : dir_(dir), session_(launch) {
    EXPECT_TRUE(session_.ReadUntilContains(Prompt())) << Visible(session_.output());
  }
  std::string Prompt(const std::string& below = "") const { return dir_.dosPath() + below + ">"; }
  PtySession& session() { return session_; }
  // Sends keys and waits until the screen shows `text` (UTF-8) on `row`, and
  // the cursor in column `cursorCol` of it when that is given.
  bool TypeUntilRow(const std::string& keys, int row, const std::string& text, int cursorCol = 0) {
    session_.Send(keys);
    return session_.ReadUntil([&](const std::string& out) {
      const TerminalScreen s = ScreenOf(out);
      return s.Row(row) == Sjis(text) &&
             (cursorCol == 0 || (s.CursorRow() == row && s.CursorCol() == cursorCol));
    });
  }
  // Waits until the screen satisfies `done`.
  bool Until(const std::function<bool(const TerminalScreen&)>& done) {
    return session_.ReadUntil([&](const std::string& out) { return done(ScreenOf(out)); });
  }
  TerminalScreen screen() const { return ScreenOf(session_.output()); }
  int Quit() {
    session_.Send("QUIT\r");
    return session_.Wait();
  }

 private:
  const TempFolder& dir_;
  PtySession session_;
};

// The first prompt stands on row 5, after the banner.
constexpr int kPromptRow = 5;

TEST(RekomaOnLinux, JapaneseTypedInUtf8ShowsOnTheScreenAndReachesTheShell) {
  TempFolder dir;
  Rekoma r(dir);
  const std::string line = r.Prompt() + "echo 日本語ｶﾅ";
  // Kanji take two columns each, half-width kana one.
  const int end = static_cast<int>(r.Prompt().size()) + 5 + 6 + 2 + 1;
  ASSERT_TRUE(r.TypeUntilRow("echo 日本語ｶﾅ", kPromptRow, line, end)) << r.screen().Dump();
  ASSERT_TRUE(r.TypeUntilRow("\r", kPromptRow + 1, "日本語ｶﾅ")) << r.screen().Dump();
  EXPECT_EQ(r.Quit(), 0);
}

// A letter that Shift-JIS has not got is never left out quietly: typed or
// pasted, it rings and marks the line, and Enter only rings, so "ls ü*" in
// a folder of other files never runs as "ls *". Backspace over the mark and
// a line that fits runs.
TEST(RekomaOnLinux, ALetterWithoutShiftJisRingsAndTheLineRunsOnlyAfterAnEdit) {
  TempFolder dir;
  dir.Write("alpha.txt", "");
  dir.Write("beta.txt", "");
  Rekoma r(dir);
  struct Step {
    std::string keys;
    int bells;          // the terminal's bells so far
    std::string shows;  // the prompt row then, after the prompt
  };
  const std::vector<Step> steps = {
      {"ls ü", 1, "ls"},
      {"*", 1, "ls *"},
      {"\r", 2, "ls *"},
      {"\x19"
       "echo naïve café",
       4, "echo nave caf"},  // pasted: one bell for each
      {"\r", 5, "echo nave caf"},
      {"\x19"
       "ls ü*",
       6, "ls *"},
  };
  for (const Step& step : steps) {
    r.session().Send(step.keys);
    ASSERT_TRUE(r.Until([&](const TerminalScreen& s) {
      return s.Bells() == step.bells && s.Row(kPromptRow) == Sjis(r.Prompt() + step.shows);
    })) << Visible(step.keys)
        << "\n"
        << r.screen().Dump();
  }
  r.session().ReadUntil([](const std::string&) { return false; }, 300);
  EXPECT_EQ(r.session().output().find("alpha.txt"), std::string::npos) << "nothing ran";
  EXPECT_EQ(r.screen().Row(kPromptRow + 1), "");
  // Backspace over "*": the line may run again, and "ls a*" does.
  ASSERT_TRUE(
      r.TypeUntilRow("\x7f"
                     "a*\r",
                     kPromptRow + 1, "alpha.txt"))
      << r.screen().Dump();
  EXPECT_EQ(r.session().output().find("beta.txt"), std::string::npos);
  EXPECT_EQ(r.Quit(), 0);
}

TEST(RekomaOnLinux, ArrowsMoveOverTwoByteCharactersAsOneAndEditingKeysWork) {
  TempFolder dir;
  Rekoma r(dir);
  // Insert mode, three kana, back over two of them, X; forward over one, Y.
  const int afterY = static_cast<int>(r.Prompt().size()) + 5 + 2 + 1 + 2 + 1 + 1;
  ASSERT_TRUE(r.TypeUntilRow(kIns + "echo あいう" + kLeft + kLeft + "X" + kRight + "Y", kPromptRow,
                             r.Prompt() + "echo あXいYう", afterY))
      << r.screen().Dump();
  const std::string& out = r.session().output();
  EXPECT_NE(out.find("う\b\b"), std::string::npos)
      << "Left over う is two columns: " << Visible(out);
  EXPECT_NE(out.find("\x1b[3 q"), std::string::npos) << "Ins shows the insert cursor";
  // The terminal's Backspace key (DEL) deletes the character left of the cursor.
  ASSERT_TRUE(r.TypeUntilRow("\x7f", kPromptRow, r.Prompt() + "echo あXいう")) << r.screen().Dump();
  ASSERT_TRUE(r.TypeUntilRow("\r", kPromptRow + 1, "あXいう")) << r.screen().Dump();
  EXPECT_EQ(r.Quit(), 0);
}

TEST(RekomaOnLinux, CtrlCDropsTheLineInsteadOfEndingTheProgram) {
  TempFolder dir;
  Rekoma r(dir);
  ASSERT_TRUE(r.TypeUntilRow("echo never", kPromptRow, r.Prompt() + "echo never"));
  ASSERT_TRUE(r.TypeUntilRow("\x03", kPromptRow, r.Prompt() + "echo never^C")) << r.screen().Dump();
  ASSERT_TRUE(r.TypeUntilRow("echo after", kPromptRow + 2, r.Prompt() + "echo after"))
      << r.screen().Dump();
  ASSERT_TRUE(r.TypeUntilRow("\r", kPromptRow + 3, "after")) << r.screen().Dump();
  EXPECT_EQ(r.session().output().find("never\r\n"), std::string::npos)
      << "the dropped line never ran";
  EXPECT_EQ(r.Quit(), 0);
}

// Whether a process named `name` runs as a grandchild of `pid` (the shell
// rekoma started, and the program it started), waiting up to 5 s: once its
// name is `name` it has been exec'd and takes SIGINT as that program does.
bool GrandchildRuns(pid_t pid, const std::string& name) {
  auto childrenOf = [](pid_t p) {
    std::vector<pid_t> found;
    FILE* f = fopen(("/proc/" + std::to_string(p) + "/task/" + std::to_string(p) + "/children").c_str(), "r");
    if (f == nullptr) return found;
    int child = 0;
    while (fscanf(f, "%d", &child) == 1) found.push_back(child);
    fclose(f);
    return found;
  };
  for (int tries = 0; tries < 500; ++tries) {
    for (pid_t shell : childrenOf(pid)) {
      for (pid_t program : childrenOf(shell)) {
        char comm[64] = {0};
        FILE* f = fopen(("/proc/" + std::to_string(program) + "/comm").c_str(), "r");
        if (f == nullptr) continue;
        const bool named = fgets(comm, sizeof comm, f) != nullptr && std::string(comm) == name + "\n";
        fclose(f);
        if (named) return true;
      }
    }
    usleep(10000);
  }
  return false;
}

// Ctrl-C while a piece of a ";" line runs stops that piece and the line:
// the pieces after it never run. A piece that only fails (exit status 1)
// does not stop the line. Either way the line is stored.
TEST(RekomaOnLinux, CtrlCInAPieceEndsTheLineAFailureDoesNot) {
  struct Case {
    const char* name;
    std::string line;
    bool breakIt;  // Ctrl-C once sleep runs
    bool afterRuns;
  };
  const std::vector<Case> cases = {
      {"broken", "sleep 30;echo after", true, false},
      {"failed", "false;echo after", false, true},
  };
  for (const Case& k : cases) {
    TempFolder dir;
    Rekoma r(dir);
    r.session().Send(k.line + "\r");
    if (k.breakIt) {
      ASSERT_TRUE(GrandchildRuns(r.session().pid(), "sleep")) << k.name << r.screen().Dump();
      r.session().Send("\x03");
    }
    // The prompt after the line, with the cursor on it.
    ASSERT_TRUE(r.Until([&](const TerminalScreen& s) {
      return s.CursorRow() > kPromptRow + 1 && s.Row(s.CursorRow()) == r.Prompt();
    })) << k.name << r.screen().Dump();
    const TerminalScreen after = r.screen();
    bool afterShown = false;
    for (int row = 1; row <= 25; ++row) afterShown = afterShown || after.Row(row) == "after";
    EXPECT_EQ(afterShown, k.afterRuns) << k.name << after.Dump();
    ASSERT_TRUE(r.TypeUntilRow(kUp, after.CursorRow(), r.Prompt() + k.line)) << k.name << r.screen().Dump();
    r.session().Send("\x03");
    EXPECT_EQ(r.Quit(), 0) << k.name;
  }
}

TEST(RekomaOnLinux, ShellCommandOutputAppearsAndTheNextPromptFollows) {
  TempFolder dir;
  Rekoma r(dir);
  r.session().Send("echo hello-from-shell\r");
  ASSERT_TRUE(r.session().ReadUntil([&](const std::string& out) {
    const TerminalScreen s = ScreenOf(out);
    return s.Row(kPromptRow + 1) == "hello-from-shell" && s.Row(kPromptRow + 3) == r.Prompt();
  })) << r.screen().Dump();
  EXPECT_EQ(r.Quit(), 0);
}

TEST(RekomaOnLinux, CdInTheShellCarriesIntoThePrompt) {
  TempFolder dir;
  dir.MakeFolder("sub");
  dir.MakeFolder("Long Folder");
  Rekoma r(dir);
  r.session().Send("cd sub\r");
  ASSERT_TRUE(r.session().ReadUntilContains(r.Prompt("\\SUB"))) << r.screen().Dump();
  r.session().Send("pwd\r");
  ASSERT_TRUE(r.session().ReadUntilContains(dir.path() + "/sub\r\n")) << r.screen().Dump();
  r.session().Send("cd '../Long Folder'\r");
  ASSERT_TRUE(r.session().ReadUntilContains(r.Prompt("\\LONGFO~1"))) << r.screen().Dump();
  EXPECT_EQ(r.Quit(), 0);
}

TEST(RekomaOnLinux, QuitLeavesTheTerminalAsItWas) {
  TempFolder dir;
  Rekoma r(dir);
  const termios before = r.session().InitialSettings();
  EXPECT_FALSE(SameSettings(r.session().Settings(), before)) << "raw while rekoma runs";
  EXPECT_EQ(r.Quit(), 0);
  EXPECT_TRUE(SameSettings(r.session().Settings(), before));
  const std::string& out = r.session().output();
  EXPECT_NE(out.find(kQuitMessage + "\r\n"), std::string::npos) << Visible(out);
  ASSERT_GE(out.size(), 5u);
  EXPECT_EQ(Visible(out.substr(out.size() - 5)), Visible("\x1b[0 q"))
      << "the terminal's own cursor";
}

// Ctrl-D, as in every shell: on an empty line rekoma leaves as QUIT does
// (the message, exit code 0, no history written); on a line with text it
// does nothing. A terminal set to another end-of-file key (stty eof ^X)
// leaves at that one instead.
TEST(RekomaOnLinux, CtrlDOnAnEmptyLineLeavesAsQuitDoes) {
  struct Case {
    const char* what;
    std::string shell;  // how rekoma is started
    std::string eof;    // the terminal's end-of-file key
  };
  const std::vector<Case> cases = {
      {"Ctrl-D", "exec \"$0\"", "\x04"},
      {"stty eof ^X", "stty eof ^X; exec \"$0\"", "\x18"},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    Rekoma r(dir, Launch{{"/bin/sh", "-c", c.shell, kRekoma}, dir.path(), {}});
    ASSERT_TRUE(r.TypeUntilRow("echo x" + c.eof, kPromptRow, r.Prompt() + "echo x"))
        << c.what << "\n"
        << r.screen().Dump();
    ASSERT_TRUE(r.TypeUntilRow("\x19", kPromptRow, r.Prompt())) << c.what;  // Ctrl-Y: empty
    if (c.eof != "\x04") {  // Ctrl-D is no key of its own there
      // The next prompt, once the command has ended (while it runs the
      // terminal is the command's, which would take the key for its own).
      ASSERT_TRUE(r.TypeUntilRow("\x04" "echo alive\r", kPromptRow + 3, r.Prompt()))
          << r.screen().Dump();
    }
    r.session().Send(c.eof);
    EXPECT_EQ(r.session().Wait(), 0) << c.what;
    EXPECT_NE(r.session().output().find(kQuitMessage + "\r\n"), std::string::npos)
        << c.what << "\n"
        << Visible(r.session().output());
    EXPECT_EQ(dir.Read("打鍵履歴.$$$"), "") << c.what << ": no history written";
  }
}

// Commands piped in as lines of text, ended by LF or CR LF, run as typed.
TEST(RekomaOnLinux, LinesOfTextOnStandardInputRun) {
  TempFolder dir;
  const PipeResult p =
      RunWithPipes(Launch{{kRekoma}, dir.path(), {}}, "echo hi\necho there\r\n\necho end\n");
  EXPECT_EQ(p.status, 0);
  for (const char* said : {"\nhi\n", "\nthere\n", "\nend\n"})
    EXPECT_NE(p.output.find(said), std::string::npos) << Visible(said) << " in\n"
                                                      << Visible(p.output);
}

TEST(RekomaOnLinux, KeyScriptOnStandardInputEndsCleanlyAtItsEnd) {
  TempFolder dir;
  // 00h 4Bh is the Left key, as in a DOSBox key file; rekoma starts in
  // overwrite mode, so X replaces c.
  const std::string script = "echo piped\recho abc" + std::string("\0\x4B", 2) + "X\r";
  const PipeResult p = RunWithPipes(Launch{{kRekoma}, dir.path(), {}}, script);
  EXPECT_EQ(p.status, 0);
  EXPECT_NE(p.output.find("\npiped\n"), std::string::npos) << Visible(p.output);
  EXPECT_NE(p.output.find("\nabX\n"), std::string::npos) << Visible(p.output);
  const std::string prompt = dir.dosPath() + ">";
  ASSERT_GE(p.output.size(), prompt.size());
  EXPECT_EQ(p.output.substr(p.output.size() - prompt.size()), prompt)
      << "nothing written after the end of the input";
  const TerminalScreen screen = ScreenOf(p.output);
  EXPECT_EQ(screen.Row(screen.CursorRow()), prompt) << screen.Dump();
  EXPECT_EQ(p.output.find("\x1b[0 q"), std::string::npos) << "no cursor sequences into a pipe";
}

// The size message of a terminal of `rows` x `columns`, its two lines.
std::vector<std::string> SizeMessage(int rows, int columns) {
  const std::string size = std::to_string(columns) + "桁" + std::to_string(rows) + "行";
  return {"画面が 80桁24行 より小さいため表示できません (いまは " + size + ")",
          "rekoma needs a terminal of at least 80x24; this one is " + std::to_string(columns) +
              "x" + std::to_string(rows)};
}

// rekoma in a pty whose terminal (libvterm) is resized along with it.
class ResizedRekoma {
 public:
  ResizedRekoma(const TempFolder& dir, int rows, int columns)
      : session_(Sized(dir, rows, columns)), term_(rows, columns) {}
  PtySession& session() { return session_; }
  const TerminalScreen& screen() const { return term_.screen(); }
  bool Until(const std::function<bool(const TerminalScreen&)>& done) {
    return session_.ReadUntil([&](const std::string& out) { return done(term_.Follow(out)); });
  }
  // Sends keys and waits until some row holds `text` (UTF-8), or with
  // `whole` is it.
  bool TypeUntilShown(const std::string& keys, const std::string& text, bool whole = false) {
    session_.Send(keys);
    return Until([&](const TerminalScreen& t) {
      for (int r = 1; r <= t.rows(); ++r)
        if (whole ? t.Text(r) == text : t.Text(r).find(text) != std::string::npos) return true;
      return false;
    });
  }
  // The window resized: everything sent so far reaches the terminal first.
  void Resize(int rows, int columns) {
    session_.ReadUntil([&](const std::string& out) { return term_.Follow(out), false; }, 150);
    term_.Resize(rows, columns);
    session_.Resize(static_cast<unsigned short>(rows), static_cast<unsigned short>(columns));
  }
  bool ShowsSizeMessage(int rows, int columns) {
    const std::vector<std::string> message = SizeMessage(rows, columns);
    return Until([&](const TerminalScreen& t) {
      return t.Text(1) == message[0] && t.Text(2) == message[1];
    });
  }
  // Sends keys while the size message is shown: the terminal rings, and
  // nothing else comes.
  bool Refused(const std::string& keys) {
    const int bells = screen().Bells();
    const std::string before = screen().Dump();
    session_.Send(keys);
    if (!Until([&](const TerminalScreen& t) { return t.Bells() > bells; })) return false;
    session_.ReadUntil([&](const std::string& out) { return term_.Follow(out), false; }, 150);
    return screen().Dump() == before;
  }

 private:
  static Launch Sized(const TempFolder& dir, int rows, int columns) {
    Launch launch{{kRekoma}, dir.path(), {}};
    launch.rows = static_cast<unsigned short>(rows);
    launch.columns = static_cast<unsigned short>(columns);
    return launch;
  }
  PtySession session_;
  FollowingScreen term_;
};

// The list and the help pages need a terminal of 80x24. Asked for on a
// smaller one they are not drawn: rekoma says so in two lines with the size,
// and a typed command still runs. Shrunk below 80x24 while shown, the
// terminal shows the size message instead and keys do nothing but ring;
// back at 80x25, the list or the page is there again whole and the keys work
// on it.
TEST(RekomaOnLinux, TheListAndTheHelpNeedAnEightyByTwentyFourTerminal) {
  TempFolder dir;
  dir.Write("打鍵履歴.$$$", "echo alpha\r\necho beta\r\n");
  ResizedRekoma r(dir, 23, 80);
  const std::string prompt = dir.dosPath() + ">";
  ASSERT_TRUE(r.TypeUntilShown("", prompt)) << r.screen().Dump();
  const std::vector<std::string> small = SizeMessage(23, 80);
  for (const std::string request : {"!", "#", "HIST"}) {
    const size_t from = r.session().output().size();
    r.session().Send(request + "\r");
    ASSERT_TRUE(r.session().ReadUntil([&](const std::string& out) {
      const size_t said = out.find(small[1], from);
      return said != std::string::npos && out.find(prompt, said) != std::string::npos;
    })) << request << "\n" << Visible(r.session().output().substr(from));
    ASSERT_TRUE(r.Until([&](const TerminalScreen& t) { return t.Text(t.CursorRow()) == prompt; }));
    const TerminalScreen& t = r.screen();
    const int row = t.CursorRow() - (request == "HIST" ? 1 : 0);  // HIST: a blank line after it
    EXPECT_EQ(t.Text(row - 2), small[0]) << request << "\n" << t.Dump();
    EXPECT_EQ(t.Text(row - 1), small[1]) << request << "\n" << t.Dump();
    EXPECT_EQ(r.session().output().find("echo alpha", from), std::string::npos)
        << request << ": nothing of the list drawn";
    ASSERT_TRUE(r.TypeUntilShown("echo ran-" + request + "\r", "ran-" + request, true))
        << r.screen().Dump();
  }

  r.Resize(25, 80);
  ASSERT_TRUE(r.TypeUntilShown("!\r", "echo beta")) << r.screen().Dump();
  ASSERT_TRUE(r.Until([](const TerminalScreen& t) { return t.At(1, 1).reverse; }));
  r.session().Send(kDown);
  ASSERT_TRUE(r.Until([](const TerminalScreen& t) { return t.At(2, 1).reverse && !t.At(1, 1).reverse; }))
      << r.screen().Dump();
  const TerminalScreen list = ScreenOf(r.session().output());
  r.Resize(20, 70);
  ASSERT_TRUE(r.ShowsSizeMessage(20, 70)) << r.screen().Dump();
  for (int row = 3; row <= 20; ++row) EXPECT_EQ(r.screen().Text(row), "") << r.screen().Dump();
  EXPECT_TRUE(r.Refused("\r" + kUp)) << "Enter runs nothing, Up moves nothing\n" << r.screen().Dump();
  r.Resize(25, 80);
  ASSERT_TRUE(r.Until([](const TerminalScreen& t) { return t.Text(2) == "echo beta"; }))
      << r.screen().Dump();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(r.screen().Text(row), list.Text(row)) << "row " << row << "\n" << r.screen().Dump();
    EXPECT_EQ(r.screen().At(row, 1).reverse, row == 2) << "the bar on row 2, row " << row;
  }
  const size_t ran = r.session().output().size();
  ASSERT_TRUE(r.TypeUntilShown("\r", "beta", true)) << "Enter ran the entry\n" << r.screen().Dump();
  EXPECT_EQ(r.session().output().find("alpha\r\n", ran), std::string::npos);

  ASSERT_TRUE(r.TypeUntilShown("HIST\r", "何かキーを押して下さい")) << r.screen().Dump();
  r.Resize(20, 70);
  ASSERT_TRUE(r.ShowsSizeMessage(20, 70)) << r.screen().Dump();
  EXPECT_TRUE(r.Refused("x")) << "no page turned";
  r.Resize(25, 80);
  ASSERT_TRUE(r.TypeUntilShown("", "１．ヒストリー機能")) << "the page again\n" << r.screen().Dump();
  EXPECT_NE(r.screen().Dump().find("何かキーを押して下さい"), std::string::npos) << r.screen().Dump();
  EXPECT_EQ(r.screen().Dump().find("needs a terminal"), std::string::npos) << r.screen().Dump();
  ASSERT_TRUE(r.TypeUntilShown("x", "３．終了方法")) << r.screen().Dump();
  ASSERT_TRUE(r.TypeUntilShown("xxx", "９．別名ファイルの例")) << r.screen().Dump();
  ASSERT_TRUE(r.TypeUntilShown("echo after-help\r", "after-help", true)) << r.screen().Dump();
  r.session().Send("QUIT\r");
  EXPECT_EQ(r.session().Wait(), 0);
}

// Arguments far longer than any buffer of the program are named whole in
// the messages about them, not cut: an alias file name of 100,000 bytes
// (more than a 16-bit count), a history folder of 150 bytes.
TEST(RekomaOnLinux, MessagesNameALongArgumentInFull) {
  const std::string value(100000, 'a');
  const std::string folder = "C:\\" + std::string(147, 'b');
  struct Case {
    std::string arg, message;
  };
  const std::vector<Case> cases = {
      {"-D" + value, "\r\n別名ファイル " + value + " はありません\r\n"},
      {"-L" + folder, "\r\n" + folder + "\\打鍵履歴.$$$ をオープンできません\r\n"},
  };
  for (const Case& k : cases) {
    TempFolder dir;
    const PipeResult p = RunWithPipes(Launch{{kRekoma, k.arg}, dir.path(), {}}, "QUIT\r");
    EXPECT_EQ(p.status, 0) << k.arg.substr(0, 2);
    ASSERT_GE(p.output.size(), k.message.size()) << k.arg.substr(0, 2);
    EXPECT_TRUE(p.output.compare(0, k.message.size(), k.message) == 0)
        << k.arg.substr(0, 2) << ": " << p.output.size() << " bytes written, starting "
        << Visible(p.output.substr(0, 200));
  }
}

// ---- What reaches the terminal ------------------------------------------------

const std::string kHistory = "打鍵履歴.$$$";
const std::string kNoHistoryMessage = "コマンドはまだ登録されていません";

// What "q" typed after all of `output` (by the shell, after the program
// ended) looks like on the terminal.
TerminalCell NextCharacter(const std::string& output) {
  const TerminalScreen s = ScreenOf(output + "q");
  return s.At(s.CursorRow(), s.CursorCol() - 1);
}

// A history line with ESC ( 0 (line drawing) is listed with its ESC shown,
// and the terminal's character set never changes; a child that changes it
// and the colours leaves nothing behind after QUIT.
TEST(RekomaOnLinux, HistoryLineWithACharacterSetSwitchIsOnlyText) {
  TempFolder dir;
  dir.Write(kHistory, "ls \x1b(0 qqq\r\n");
  Rekoma r(dir);
  r.session().Send("!\r");
  ASSERT_TRUE(r.Until([](const TerminalScreen& s) { return s.Text(1) == "ls ^[(0 qqq"; }))
      << r.screen().Dump();
  r.session().Send("\x1b");
  ASSERT_TRUE(r.Until([&](const TerminalScreen& s) { return s.Text(1) == r.Prompt(); }))
      << r.screen().Dump();
  const size_t beforeChild = r.session().output().size();
  r.session().Send("printf '\\033(0\\033[7m'\r");
  ASSERT_TRUE(r.session().ReadUntilContains(r.Prompt(), beforeChild + 1));
  EXPECT_EQ(r.Quit(), 0);
  const std::string& out = r.session().output();
  EXPECT_EQ(ForeignBytes(out.substr(0, beforeChild), true), "");
  const TerminalCell q = NextCharacter(out);
  EXPECT_EQ(q.text, "q") << "ASCII for the shell after QUIT";
  EXPECT_EQ(q.attr, 0x07) << "and its own colours";
  EXPECT_FALSE(q.reverse);
}

// An alias definition holding ESC ] 0 ; ... BEL (set the window title) is
// listed by @@ with its ESC and BEL shown; the window keeps its title.
TEST(RekomaOnLinux, AliasWithATitleSequenceIsListedAsText) {
  TempFolder dir;
  dir.Write("ALIAS.TXT", "t  echo \x1b]0;pwned\x07\r\n");
  Launch launch = RekomaIn(dir);
  launch.argv.push_back("-DALIAS.TXT");
  Rekoma r(dir, launch);
  r.session().Send("@@\r");
  ASSERT_TRUE(r.Until([](const TerminalScreen& s) {
    return s.Text(kPromptRow + 2) == "t               :== echo ^[]0;pwned^G";
  })) << r.screen().Dump();
  EXPECT_EQ(r.screen().Title(), "");
  EXPECT_EQ(r.Quit(), 0);
  EXPECT_EQ(ForeignBytes(r.session().output(), true), "");
}

// The cells of row `row` that are in reverse video.
int ReverseCells(const TerminalScreen& s, int row) {
  int n = 0;
  for (int col = 1; col <= s.columns(); ++col) n += s.At(row, col).reverse ? 1 : 0;
  return n;
}

// History and alias lines that hold what a console would act on: cursor
// moves, erases, colours, a window title, DEL, and a C1 control (CSI, 9Bh)
// from a file written in UTF-8. Recalled with Up and with "?", listed with
// "!" and with "@@", every byte shows (a control byte as ^X, a first byte
// without its second byte as <9B>, both in reverse video), and Enter runs
// what is shown: the command writes its own argument into the file "ran".
// A line with a byte that has no form in the locale is not run at all.
TEST(RekomaOnLinux, HostileHistoryAndAliasLinesShowEveryByteAndRunAsShown) {
  struct Case {
    const char* name;
    std::string line;   // the history line (and the alias definition)
    std::string shown;  // what the screen shows of it (UTF-8)
    bool runs;
    std::string ran;  // what the file "ran" then holds
  };
  const std::vector<Case> cases = {
      {"a command hidden behind a cursor move and an erase", "touch ran #\x1b[14D\x1b[0Kls -l",
       "touch ran #^[[14D^[[0Kls -l", true, ""},
      {"backspaces over the shown text", "printf %s 'rm x\b\b\b\bls' > ran",
       "printf %s 'rm x^H^H^H^Hls' > ran", true, "rm x\b\b\b\bls"},
      {"a cleared screen", "printf %s '\x1b[2J\x1b[H' > ran", "printf %s '^[[2J^[[H' > ran", true,
       "\x1b[2J\x1b[H"},
      {"concealed text in black", "printf %s '\x1b[8m\x1b[30mhid\x1b[0m' > ran",
       "printf %s '^[[8m^[[30mhid^[[0m' > ran", true, "\x1b[8m\x1b[30mhid\x1b[0m"},
      // (";" cuts a line into commands: here "touch ran #..." and "pwned^G".)
      {"a window title", "touch ran #\x1b]0;pwned\x07", "touch ran #^[]0;pwned^G", true, ""},
      {"DEL", "printf %s 'a\x7f' > ran", "printf %s 'a^?' > ran", true, "a\x7f"},
      {"a C1 CSI written in UTF-8",
       "printf %s '\xc2\x9b"
       "2J' > ran",
       "printf %s 'ﾂ<9B>2J' > ran", false, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempFolder dir;
    dir.Write(kHistory, k.line + "\r\n");
    dir.Write("ALIAS.TXT", "h  " + k.line + "\r\n");
    Launch launch = RekomaIn(dir);
    launch.argv.push_back("-DALIAS.TXT");
    Rekoma r(dir, launch);
    int marked = 0;
    for (char c : k.shown) marked += c == '^' ? 2 : c == '<' ? 4 : 0;

    ASSERT_TRUE(r.TypeUntilRow(kUp, kPromptRow, r.Prompt() + k.shown)) << r.screen().Dump();
    EXPECT_EQ(ReverseCells(r.screen(), kPromptRow), marked) << r.screen().Dump();
    const size_t before = r.session().output().size();
    r.session().Send("\r");
    ASSERT_TRUE(r.session().ReadUntilContains(r.Prompt(), before + 1)) << r.screen().Dump();
    if (k.runs) {
      EXPECT_EQ(Visible(dir.Read("ran")), Visible(k.ran)) << r.screen().Dump();
    } else {
      EXPECT_EQ(dir.Read("ran"), "");
      EXPECT_NE(r.screen().Dump().find("not run: the line holds characters"), std::string::npos)
          << r.screen().Dump();
    }

    ASSERT_TRUE(r.TypeUntilRow("!\r", 1, k.shown)) << r.screen().Dump();
    ASSERT_TRUE(r.TypeUntilRow("\x1b", 1, r.Prompt())) << r.screen().Dump();
    ASSERT_TRUE(r.TypeUntilRow("?" + k.line.substr(0, 5) + "\r", 1, r.Prompt() + k.shown))
        << r.screen().Dump();
    EXPECT_EQ(ReverseCells(r.screen(), 1), marked) << r.screen().Dump();
    ASSERT_TRUE(r.TypeUntilRow("\x19@@\r", 3, "h               :== " + k.shown))
        << r.screen().Dump();
    EXPECT_EQ(ReverseCells(r.screen(), 3), marked) << r.screen().Dump();
    EXPECT_EQ(r.screen().Title(), "");
    EXPECT_EQ(r.Quit(), 0);
    EXPECT_EQ(ForeignBytes(r.session().output(), true), "");
  }
}

// Random bytes in the history file (a fixed seed), listed with "!": no
// control byte or sequence reaches the terminal but the writer's own.
TEST(RekomaOnLinux, HistoryOfRandomBytesReachesTheTerminalOnlyAsText) {
  TempFolder dir;
  std::mt19937 rng(7);
  std::string file = "echo marker\r\n";
  for (int line = 0; line < 30; ++line) {
    for (int n = 1 + static_cast<int>(rng() % 70); n > 0; --n) {
      char b;
      do b = static_cast<char>(rng());
      while (b == '\r' || b == '\n');
      file += b;
    }
    file += "\r\n";
  }
  dir.Write(kHistory, file);
  Rekoma r(dir);
  r.session().Send("!\r");
  ASSERT_TRUE(r.Until([](const TerminalScreen& s) { return s.Text(1) == "echo marker"; }))
      << r.screen().Dump();
  r.session().Send("\x1b");
  ASSERT_TRUE(r.Until([&](const TerminalScreen& s) { return s.Text(1) == r.Prompt(); }))
      << r.screen().Dump();
  EXPECT_EQ(r.Quit(), 0);
  EXPECT_EQ(ForeignBytes(r.session().output(), true), "");
}

// ESC[2J homes the cursor on the AX: what follows a cleared screen starts
// at row 1.
TEST(RekomaOnLinux, AfterClearingTheScreenTheNextLinesStartAtRow1) {
  {
    SCOPED_TRACE("! with no history: the message, then the prompt");
    TempFolder dir;
    Rekoma r(dir);
    r.session().Send("!\r");
    ASSERT_TRUE(r.Until([&](const TerminalScreen& s) {
      return s.Text(1) == kNoHistoryMessage && s.Text(3) == r.Prompt() && s.CursorRow() == 3;
    })) << r.screen().Dump();
    EXPECT_EQ(r.Quit(), 0);
  }
  {
    SCOPED_TRACE("Esc in the list: the prompt");
    TempFolder dir;
    dir.Write(kHistory, "echo one\r\n");
    Rekoma r(dir);
    r.session().Send("!\r");
    ASSERT_TRUE(r.Until([](const TerminalScreen& s) { return s.Text(1) == "echo one"; }));
    r.session().Send("\x1b");
    const int end = static_cast<int>(r.Prompt().size()) + 1;
    ASSERT_TRUE(r.Until([&](const TerminalScreen& s) {
      return s.Text(1) == r.Prompt() && s.Text(2) == "" && s.CursorRow() == 1 &&
             s.CursorCol() == end;
    })) << r.screen().Dump();
    EXPECT_EQ(r.Quit(), 0);
  }
}

const std::string kShellStopsAndContinues = "\r\n[1]+  Stopped\r\n$ fg\r\nrekoma\r\n";

// Stopped from outside and continued by the shell's fg: the prompt and the
// half-typed line come back on the row the shell left the cursor in, and
// typing goes on there.
TEST(RekomaOnLinux, StoppedAndContinuedItShowsThePromptAndTheLineAgain) {
  TempFolder dir;
  Launch launch = RekomaIn(dir);
  launch.asJob = true;
  Rekoma r(dir, launch);
  const std::string line = r.Prompt() + "echo half";
  ASSERT_TRUE(r.TypeUntilRow("echo half", kPromptRow, line)) << r.screen().Dump();
  kill(r.session().pid(), SIGTSTP);
  ASSERT_TRUE(r.session().WaitStopped());
  r.session().ShowOnTerminal(kShellStopsAndContinues);
  ASSERT_TRUE(r.session().ReadUntilContains("rekoma\r"));
  const int row = r.screen().CursorRow();
  ASSERT_GT(row, kPromptRow);
  kill(r.session().pid(), SIGCONT);
  const int end = static_cast<int>(line.size()) + 1;
  ASSERT_TRUE(r.Until([&](const TerminalScreen& s) {
    return s.Text(row) == line && s.CursorRow() == row && s.CursorCol() == end;
  })) << r.screen().Dump();
  ASSERT_TRUE(r.TypeUntilRow("\x7f\x7f\x7f\x7fhalf-done", row, line + "-done", end + 5))
      << r.screen().Dump();
  ASSERT_TRUE(r.TypeUntilRow("\r", row + 1, "half-done")) << r.screen().Dump();
  EXPECT_EQ(r.Quit(), 0);
}

// Stopped in the list, which cleared the screen: the whole list comes back,
// the bar in reverse video.
TEST(RekomaOnLinux, StoppedInTheListItShowsTheWholeListAgain) {
  TempFolder dir;
  dir.Write(kHistory, "echo one\r\necho two\r\n");
  Launch launch = RekomaIn(dir);
  launch.asJob = true;
  Rekoma r(dir, launch);
  r.session().Send("!\r");
  ASSERT_TRUE(r.Until([](const TerminalScreen& s) {
    return s.Text(1) == "echo one" && s.Text(2) == "echo two" && s.At(1, 1).reverse;
  })) << r.screen().Dump();
  kill(r.session().pid(), SIGTSTP);
  ASSERT_TRUE(r.session().WaitStopped());
  r.session().ShowOnTerminal(kShellStopsAndContinues);
  ASSERT_TRUE(r.session().ReadUntilContains("rekoma\r"));
  ASSERT_EQ(r.screen().Text(2), "[1]+  Stopped") << "the shell wrote over the list";
  kill(r.session().pid(), SIGCONT);
  ASSERT_TRUE(r.Until([](const TerminalScreen& s) {
    bool rest = true;
    for (int row = 3; row <= 25; ++row) rest = rest && s.Text(row).empty();
    return s.Text(1) == "echo one" && s.Text(2) == "echo two" && rest && s.At(1, 1).reverse &&
           !s.At(2, 1).reverse && s.CursorRow() == 1 && s.CursorCol() == 1;
  })) << r.screen().Dump();
  r.session().Send(kDown);
  ASSERT_TRUE(r.Until([](const TerminalScreen& s) { return s.At(2, 1).reverse; }))
      << "the list goes on\n"
      << r.screen().Dump();
  r.session().Send("\x1b");
  EXPECT_EQ(r.Quit(), 0);
}

// Keys typed while the program starts (an Enter among them) are taken as
// typed once it runs.
TEST(RekomaOnLinux, KeysTypedBeforeTheStartRunAsTyped) {
  TempFolder dir;
  Launch launch = RekomaIn(dir);
  launch.typedFirst = "echo early\r";
  Rekoma r(dir, launch);
  ASSERT_TRUE(r.Until([&](const TerminalScreen& s) {
    for (int row = 1; row < 25; ++row)
      if (s.Text(row) == "early" && s.Text(row + 2) == r.Prompt()) return true;
    return false;
  })) << r.screen().Dump();
  EXPECT_EQ(r.Quit(), 0);
}

}  // namespace
}  // namespace host_test
