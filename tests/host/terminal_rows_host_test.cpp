// The programs on a terminal of 80x24, the size most terminals open with:
// beside a terminal of 80x25 fed the same keys, tovani's every screen and
// prompt on the 24 rows is the AX's screen with one empty row left out (row
// 17, the empty row between the dump's rows B0 and C0, or row 25 where a
// long file list fills row 17), the cursor where the AX has it; rekoma's
// list and help pages are whole on it. Below 80x24 both say so.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "host_session.h"
#include "terminal_screen.h"

namespace host_test {
namespace {

const std::string kTovani = TOVANI_PROGRAM, kRekoma = REKOMA_PROGRAM;
const std::string kEsc = "\x1b", kRight = "\x1b[C", kDown = "\x1b[B";

// A row as the user sees it: each cell's text and look.
std::string Look(const TerminalScreen& s, int row) {
  std::string look;
  for (int c = 1; c <= s.columns(); ++c) {
    const TerminalCell cell = s.At(row, c);
    look += cell.text;
    look += '\x01';
    look += static_cast<char>(cell.attr);
    look += cell.reverse ? 'R' : '-';
  }
  return look;
}

// Whether the 24 rows are the 25 with row `leftOut` left out, that row
// empty, and the cursor where the 25 rows have it.
bool LeftOut(const TerminalScreen& ax, const TerminalScreen& small, int leftOut) {
  static const std::string empty = Look(ScreenOf(""), 1);
  if (Look(ax, leftOut) != empty) return false;
  for (int row = 1; row <= 24; ++row)
    if (Look(small, row) != Look(ax, row < leftOut ? row : row + 1)) return false;
  const int cursor = ax.CursorRow();
  if (cursor == leftOut) return true;
  return small.CursorRow() == (cursor < leftOut ? cursor : cursor - 1) &&
         small.CursorCol() == ax.CursorCol();
}

// The same program twice, on a terminal of 80x25 and on one of 80x24: each
// in a folder of its own with the same files, or (`oneFolder`, for a
// program that writes nothing there and shows the folder's name) in one.
class Twin {
 public:
  Twin(const std::function<void(const TempFolder&)>& fill, std::vector<std::string> args,
       const std::vector<std::string>& env = {}, bool oneFolder = false) {
    for (int i = 0; i < 2; ++i) {
      const TempFolder& folder = folders_[oneFolder ? 0 : i];
      if (i == 0 || !oneFolder) fill(folder);
      Launch launch{args, folder.path(), env};
      launch.rows = i == 0 ? 25 : 24;
      sessions_.emplace_back(new PtySession(launch));
      screens_.emplace_back(launch.rows, 80);
    }
  }
  ~Twin() {
    for (PtySession* s : sessions_) delete s;
  }
  Twin(const Twin&) = delete;
  Twin& operator=(const Twin&) = delete;

  const TempFolder& folder(int i) const { return folders_[i]; }
  PtySession& session(int i) { return *sessions_[i]; }
  const TerminalScreen& ax() { return screens_[0].Follow(sessions_[0]->output()); }
  const TerminalScreen& small() { return screens_[1].Follow(sessions_[1]->output()); }

  // Sends `keys` to both; waits until the 25 rows show `text` on `row` (or
  // no longer show it, with `gone`) and have come to rest.
  bool Keys(const std::string& keys, int row, const std::string& text, bool gone = false) {
    auto shows = [&](const TerminalScreen& s) {
      return (s.Text(row).find(text) != std::string::npos) != gone;
    };
    if (shows(ax())) return false;  // the step would prove nothing
    for (PtySession* s : sessions_) s->Send(keys);
    if (!sessions_[0]->ReadUntil([&](const std::string&) { return shows(ax()); })) return false;
    sessions_[0]->ReadUntil([&](const std::string&) { return ax(), false; }, 80);
    return true;
  }

  // Waits until the 24 rows are the 25 with `leftOut` left out.
  bool Shows24(int leftOut) {
    return Shows24([&] { return LeftOut(ax(), small(), leftOut); });
  }
  bool Shows24(const std::function<bool()>& done) {
    return sessions_[1]->ReadUntil([&](const std::string&) { return done(); }, 3000);
  }

 private:
  TempFolder folders_[2];
  std::vector<PtySession*> sessions_;
  std::vector<FollowingScreen> screens_;
};

void TovaniFiles(const TempFolder& dir) {
  std::string data(3 * 256, '.');
  data.replace(0, 5, "hello");
  data.replace(16, 4, "\x30\x21\x24\x22");  // JIS: 亜 あ
  data.replace(256, 6, "second");
  dir.Write("data.bin", data);
  dir.Write("other.bin", "other file");
  dir.Write("ro.bin", "read only");
  chmod((dir.path() + "/ro.bin").c_str(), 0444);
  // A list that reaches row 17: more than 55 entries.
  for (int i = 0; i < 60; ++i) dir.Write("f" + std::to_string(100 + i) + ".txt", "x");
}

// Every screen and prompt of tovani, the ones that use rows 23 to 25 above
// all, at 80x24 beside 80x25.
TEST(TerminalOf24Rows, EveryScreenOfTovaniIsWhole) {
  Twin t(TovaniFiles, {kTovani}, {"AX_PRINTER=prn.out"});
  const struct Step {
    const char* what;
    std::string keys;
    int row;  // on the 25 rows, when the step is done:
    std::string text;  // shown there, or (gone) no longer
    bool gone;
    int leftOut;  // the row the 24 rows leave out
    std::string shell = "";  // run in both folders after the step
  } steps[] = {
      {"the file selection", "", 3, "<ESC>:終了", false, 17},
      {"the directory prefix", "\\", 2, "PATH =", false, 17},
      {"a list that reaches row 17", kEsc + "*.*\r", 4, "個のファイルがあります", false, 25},
      {"FILE NOT FOUND over the list", kEsc + "nothere\r", 2, "FILE NOT FOUND", false, 25},
      {"the dump", "data.bin\r", 3, "hello", false, 17},
      {"the command help", "h", 3, "ﾌｧｲﾙ情報", false, 17},
      {"  and the dump again", " ", 3, "hello", false, 17},
      {"I on rows 22, 24 and 25", "i", 24, "SIZE=768 B.NO=3", false, 17},
      {"  a key ends it", " ", 24, "SIZE=", true, 17},
      {"F", "f", 22, "区別します", false, 17},
      {"NOT FOUND on rows 23 and 25", "zzz\r", 23, "NOT FOUND", false, 17},
      {"  a key ends it", " ", 23, "NOT FOUND", true, 17},
      {"S", "s", 22, "区別しません", false, 17},
      {"a match on row 23", "hello\r", 23, "INDEX=00", false, 17},
      {"  ESC ends the search", kEsc, 23, "INDEX", true, 17},
      {"P", "p", 23, "START POSITION", false, 17},
      {"  a hex entry", "4", 23, "DATA(HEX)", false, 17},
      {"  ended", "1" + kEsc, 23, "DATA(HEX)", true, 17},
      {"  a text entry on row 24", "x", 24, "String:", false, 17},
      {"  ended", "yz\r", 24, "String:", true, 17},
      {"  the question on row 25", kEsc, 25, "WRITE! OK (Y/N)", false, 17},
      {"  answered", "n", 25, "WRITE!", true, 17},
      {"J", "j", 22, "変換表示", false, 17},
      {"  its end position", kDown + "\r", 22, "END POSITION", false, 17},
      {"  the bytes on rows 23 to 25", kRight + kRight + kRight + "\r", 23, "亜あ", false, 17},
      {"  ended", kEsc, 23, "亜あ", true, 17},
      {"L", "l", 23, "Start Block", false, 17},
      {"  the end field", "1\r", 23, "End Block", false, 17},
      {"  printed, the start asked again", "2\r", 23, "End Block", true, 17},
      {"  ended", kEsc, 23, "Start Block", true, 17},
      {"N", "n", 23, "DATA(Hex/Dec)", false, 17},
      {"  a result on row 24", "255\r", 24, "000000FF", false, 17},
      {"  the error on row 24", "-5\r", 24, "入力データに誤りがあります", false, 17},
      {"  ended", kEsc, 23, "DATA(Hex/Dec)", true, 17},
      {"T", "t", 23, "ファイル名", false, 17},
      {"  FILE NOT FOUND on row 25", "nothere\r", 25, "FILE NOT FOUND", false, 17},
      {"  a key ends it", " ", 25, "FILE NOT FOUND", true, 17},
      {"  the other file, its keys on row 24", "other.bin\r", 24, "前のブロック", false, 17},
      {"  ended", kEsc, 24, "前のブロック", true, 17},
      {"W", "w", 23, "ファイル名", false, 17},
      {"  FILE EXIST on row 25", "data.bin\r", 25, "FILE EXIST", false, 17},
      {"  a key ends it", " ", 25, "FILE EXIST", true, 17},
      {"  BLOCKS on row 24", "new1.bin\r", 24, "BLOCKS:", false, 17},
      {"  the end of the file on row 24", "9\r", 24, "EOF検出", false, 17},
      {"  a key ends it", " ", 24, "EOF検出", true, 17},
      {"K on rows 22 to 24", "k", 23, "A:ANK Dump", false, 17},
      {"  left", kEsc, 23, "A:ANK Dump", true, 17},
      {"the block-number entry", kEsc, 22, " Command :", true, 17},
      {"  a block", "2\r", 3, "second", false, 17},
      {"the continuous dump to EOF", "+", 2, "EOF", false, 17},
      {"a read-only file", "qro.bin\r", 1, "R/O", false, 17},
      {"  READ ONLY FILE on row 25", "p", 25, "READ ONLY FILE", false, 17},
      {"  a key ends it", " ", 25, "READ ONLY FILE", true, 17},
      {"a patch kept", "qdata.bin\rp41" + kEsc + kEsc, 25, "WRITE! OK", false, 17,
       "printf changed > data.bin"},
      {"  FILE CHANGED on row 25", "ye", 25, "FILE CHANGED SINCE OPENED!", false, 17},
      {"  dropped", "d", 3, "<ESC>:終了", false, 17},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(t.Keys(s.keys, s.row, s.text, s.gone)) << s.what << "\n" << t.ax().Dump();
    EXPECT_TRUE(t.Shows24(s.leftOut)) << s.what << "\n" << t.ax().Dump() << t.small().Dump();
    for (int i = 0; i < 2 && !s.shell.empty(); ++i)
      ASSERT_EQ(system(("cd '" + t.folder(i).path() + "' && " + s.shell).c_str()), 0);
  }
  for (int i = 0; i < 2; ++i) {
    t.session(i).Send(kEsc);
    EXPECT_EQ(t.session(i).Wait(), 0);
  }
}

// Text that scrolls (rekoma's help pages): the 24 rows are the 25 rows from
// the first or, one line further on, from the second on.
bool ScrolledAlike(const TerminalScreen& ax, const TerminalScreen& small) {
  for (int from = 0; from <= 1; ++from) {
    bool same = small.CursorRow() == ax.CursorRow() - from && small.CursorCol() == ax.CursorCol();
    for (int row = 1; row <= 24 && same; ++row) same = Look(small, row) == Look(ax, row + from);
    if (same) return true;
  }
  return false;
}

// rekoma's list (rows 1 to 23, scrolled by a row, paged) and its five help
// pages at 80x24, each whole, beside 80x25.
TEST(TerminalOf24Rows, RekomasListAndHelpAreWhole) {
  auto history = [](const TempFolder& dir) {
    std::string lines;
    for (int i = 1; i <= 30; ++i) lines += "echo entry" + std::to_string(100 + i) + "\r\n";
    dir.Write("打鍵履歴.$$$", lines);
  };
  Twin t(history, {kRekoma}, {}, true);
  std::string down23;
  for (int i = 0; i < 23; ++i) down23 += kDown;
  const struct Step {
    const char* what;
    std::string keys;
    int row;
    std::string text;
  } list[] = {
      {"the list", "!\r", 1, "echo entry101"},
      {"  scrolled by a row at its foot", down23, 1, "echo entry102"},
      {"  the next page", "z", 1, "echo entry125"},
      {"  the page before", "q", 1, "echo entry102"},
  };
  ASSERT_TRUE(t.Keys("", 5, ">")) << t.ax().Dump();
  for (const Step& s : list) {
    ASSERT_TRUE(t.Keys(s.keys, s.row, s.text)) << s.what << "\n" << t.ax().Dump();
    EXPECT_TRUE(t.Shows24(25)) << s.what << "\n" << t.ax().Dump() << t.small().Dump();
  }
  ASSERT_TRUE(t.Keys(kEsc, 1, "echo entry102", true)) << t.ax().Dump();
  EXPECT_TRUE(t.Shows24(25)) << "the list left\n" << t.ax().Dump() << t.small().Dump();
  const std::string pages[] = {"１．ヒストリー機能", "３．終了方法", "４．ヒストリーリスト表示",
                               "５．複数のコマンドの実行", "９．別名ファイルの例"};
  std::string keys = "HIST\r";
  for (const std::string& page : pages) {
    t.session(0).Send(keys);
    t.session(1).Send(keys);
    keys = "x";
    auto shows = [&](const TerminalScreen& s) { return s.Dump().find(page) != std::string::npos; };
    ASSERT_TRUE(t.session(0).ReadUntil([&](const std::string&) { return shows(t.ax()); }))
        << page << "\n" << t.ax().Dump();
    t.session(0).ReadUntil([&](const std::string&) { return t.ax(), false; }, 80);
    EXPECT_TRUE(t.Shows24([&] { return ScrolledAlike(t.ax(), t.small()); }))
        << page << "\n" << t.ax().Dump() << t.small().Dump();
  }
  for (int i = 0; i < 2; ++i) {
    t.session(i).Send("QUIT\r");
    EXPECT_EQ(t.session(i).Wait(), 0);
  }
}

}  // namespace
}  // namespace host_test
