// "HIST": five help pages, one key press per page.
#include <string>
#include <vector>

#include "rekoma_fixture.h"

namespace rekoma_test {
namespace {

using namespace sim::key;

// The five help pages as the screen shows them, one line per source line.
const char kPage1[] = R"(１．ヒストリー機能
    上矢印キー・・・・・・・・・・・・・・・・・・前コマンド表示
    下矢印キー・・・・・・・・・・・・・・・・・・次コマンド表示

２．コマンド編集機能
    左矢印キー・・・・・・・・・・・・・・・・・・カーソル左移動
    右矢印キー・・・・・・・・・・・・・・・・・・カーソル右移動
    カーソルの位置の１文字削除・・・・・・・・・・<DEL>
    カーソルの左側の１文字削除・・・・・・・・・・<Ctrl-G> か <HOME>
    カーソルの右側全部削除（含カーソル位置）・・・<Ctrl-T>
    カーソルの左側全部削除・・・・・・・・・・・・<Ctrl-Q>
    １行全部の削除・・・・・・・・・・・・・・・・<Ctrl-Y>
    カーソルを行端へ移動・・・・・・・・・・・・・<Ctrl-B>
    上書き／挿入モード変更・・・・・・・・・・・・<INS>

何かキーを押して下さい

)";
const char kPage2[] = R"(３．終了方法
    コマンド履歴をファイルに書き込む・・・・・・・LO  <CR>
    コマンド履歴を保存しない・・・・・・・・・・・QUIT <CR>

    履歴ファイルを書き込むドライブとディレクトリを指定することもできます。何も
    指定しないとカレントに書き込みます。
    例 ：     LO      F:
              LO      E:\LOG

何かキーを押して下さい

)";
const char kPage3[] = R"(４．ヒストリーリスト表示
 　 ”？文字列”を入力・・・・・・その文字列で始まる最新のコマンド表示
 　 ”！”を入力・・・・・・・・・ヒストリーリストを過去から表示
    ”！文字列”を入力・・・・・・文字列を含むコマンドのみ表示
 　 ”＃”を入力・・・・・・・・・ヒストリーリストを現在から表示
    ”＃文字列”を入力・・・・・・文字列で始まるコマンドのみ表示
 　 ”＄”を入力・・・・・・・・・複数コマンドを現在から表示
    ”＄文字列”を入力・・・・・・文字列を含む複数コマンドのみ表示
    ＥＳＣ・・・・・・・・・・・・表示モードから抜ける
    ＣＲキー・・・・・・・・・・・そのコマンドの実行
    スペースキー・・・・・・・・・そのコマンドの取り出し
    Ｑキー・・・・・・・・・・・・前頁スクロール
    Ｚキー・・・・・・・・・・・・次頁スクロール

何かキーを押して下さい

)";
const char kPage4[] = R"(５．複数のコマンドの実行（”；”［セミコロン］で区切る）
    例  dir a:*.c/p ; copy a:*.c f:/v ; dir f:*.c/w

６．起動後は環境設定ができませんので、環境設定は起動前に行なって下さい

７．本プログラムは、MS-DOSの環境変数COMSPECを参照し、子プロセスとして起動した
    COMMAND.COMに、コマンドを引数として渡してコマンドを実行するので、起動前に
    SET COMSPEC=A:\COMMAND.COMのように、COMMAND.COMを再ロードする時のディレク
    トリを、ハードディスクやＲＡＭディスクに設定して下さい。

８．起動時のスイッチ（大文字・小文字の区別なし）
    －Ｌドライブ：￥パス
        履歴ファイル読み込み先の指定（指定なし時カレントから）
        例  -La:\log
    －Ｄドライブ：￥パス￥ファイル名
        ユーザ指定別名ファイル読み込み先の指定（指定なし時は読み込まない）

        例  -De:\alias\login.com

何かキーを押して下さい

)";
const char kPage5[] = R"(９．別名ファイルの例（定義数最大６４個）
    <- 別名最大１６バイト -> １個以上のスペース <- 定義文字列最大６４バイト ->
    dr                                          dir /p /w
    comlink                                     cl /J -Zp -Zi -Od
       ・                                            ・
       ・                                            ・
       ・                                            ・

    別名使用時は＠をつける。    A>@comlink test.c  <CR>
    別名定義の確認は＠＠。      A>@@               <CR>
)";

// Console bytes of a page: every LF goes out as CR LF.
std::string OnConsole(const char* page) {
  std::string out;
  for (const char* p = page; *p; ++p) {
    if (*p == '\n') out += '\r';
    out += *p;
  }
  return out;
}

TEST(RekomaHelp, FivePagesOneKeyEach) {
  // Any key turns a page: a letter, an extended key (two bytes), ESC, Ctrl-C.
  const std::string turns = "a" + kUp + kEsc + Ctrl('C');
  const sim::Result r = RunKeys("  Hist " + kCr + turns);
  ASSERT_EQ(r.failure, "");
  const std::string expected = "  Hist \r\n" + OnConsole(kPage1) + OnConsole(kPage2) + OnConsole(kPage3) +
                               OnConsole(kPage4) + OnConsole(kPage5) + "\r\n" +
                               "\x1b[11D\x1b[2K\x1b[80DC:\\>";
  EXPECT_EQ(Between(r), expected);
  EXPECT_TRUE(r.execs.empty()) << "the keys that turned pages were not typed into the line";
}

TEST(RekomaHelp, TheLeadersAndTheWideSpaceAreShiftJis) {
  const sim::Result r = RunKeys("hist" + kCr + "abcd");
  EXPECT_NE(r.console.find("\r\n \x81\x40 \x81\x68\x81\x48"), std::string::npos)
      << "one-byte space, two-byte space, one-byte space, then the quoted ?";
  EXPECT_NE(r.console.find("\x81\x45\x81\x45\x81\x45"), std::string::npos) << "dotted leaders";
}

TEST(RekomaHelp, WaitsAfterEachOfTheFirstFourPages) {
  // With two keys only two more pages are shown before the keys run out.
  const sim::Result r = sim::Run(BaseSetup("hist" + kCr + "x" + kDel));
  const std::string shown = "hist\r\n" + OnConsole(kPage1) + OnConsole(kPage2) + OnConsole(kPage3);
  EXPECT_EQ(r.console.substr(Banner().size() + 4), shown);
  EXPECT_EQ(r.failure, "keys exhausted");
}

// A two-byte character typed at a page's wait is one key press: it turns
// one page, its second byte with it (ゲ is 83h 51h).
TEST(RekomaHelp, ATwoByteCharacterTurnsOnePage) {
  const char* const pages[] = {kPage1, kPage2, kPage3, kPage4, kPage5};
  struct Case {
    std::string keys;  // after "hist" CR
    int shown;         // pages on the screen when the keys are used up
  };
  const std::vector<Case> cases = {{"漢", 2}, {"漢ゲ", 3}, {"漢ｶ" + kUp + "ゲ", 5}};
  for (const Case& k : cases) {
    const sim::Result r = sim::Run(BaseSetup("hist" + kCr + k.keys));
    std::string shown = "hist\r\n";
    for (int p = 0; p < k.shown; ++p) shown += OnConsole(pages[p]);
    if (k.shown == 5) shown += "\r\n\x1b[8D\x1b[2K\x1b[80DC:\\>";
    EXPECT_EQ(r.console.substr(Banner().size() + 4), shown) << k.keys;
    EXPECT_EQ(r.failure, "keys exhausted") << k.keys;
  }
}

TEST(RekomaHelp, IsStoredInTheHistory) {
  const sim::Result r = sim::Run(BaseSetup("HIST" + kCr + "1234" + kUp));
  const std::string end = "\x1b[2K\x1b[80DC:\\>HIST";
  EXPECT_EQ(r.console.substr(r.console.size() - end.size()), end);
}

TEST(RekomaHelp, InAMultiCommandLineBetweenThePieces) {
  const sim::Result r = RunKeys("ver;hist;dir" + kCr + "1234");
  ASSERT_EQ(r.execs.size(), 2u);
  const size_t help = r.console.find(OnConsole(kPage5));
  const size_t dirEcho = r.console.find("C:\\>dir\r\n");
  EXPECT_NE(help, std::string::npos);
  EXPECT_LT(r.console.find("C:\\>ver\r\n"), help);
  EXPECT_LT(help, dirEcho);
}

TEST(RekomaHelp, TheLongestPageFitsTheScreen) {
  // Waiting after page 4, its 21 rows (empty ones included) are all visible.
  const sim::Result r = sim::Run(BaseSetup("hist" + kCr + "123"));
  EXPECT_EQ(r.screen.Row(4), "５．複数のコマンドの実行（”；”［セミコロン］で区切る）") << r.screen.Dump();
  EXPECT_EQ(r.screen.Row(23), "何かキーを押して下さい");
  EXPECT_EQ(r.screen.Row(24), "");
  EXPECT_EQ(r.screen.CursorRow(), 25);
}

}  // namespace
}  // namespace rekoma_test
