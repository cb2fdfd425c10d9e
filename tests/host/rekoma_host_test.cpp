// build/host/rekoma as a user runs it: in a terminal (a pseudo-terminal
// speaking UTF-8) and with a key script on standard input. The screen is
// read as an xterm shows it (libvterm, terminal_screen.h).
#include <gtest/gtest.h>

#include <string>

#include "host_session.h"
#include "terminal_screen.h"

namespace host_test {
namespace {

const std::string kRekoma = REKOMA_PROGRAM;
const std::string kQuitMessage = "コマンド履歴をファイルに保存せずに終了しました";
const std::string kUp = "\x1b[A", kLeft = "\x1b[D", kRight = "\x1b[C", kIns = "\x1b[2~";

// rekoma started in `dir`, up to its first prompt.
class Rekoma {
 public:
  explicit Rekoma(const TempFolder& dir) : dir_(dir), session_(Launch{{kRekoma}, dir.path(), {}}) {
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

}  // namespace
}  // namespace host_test
