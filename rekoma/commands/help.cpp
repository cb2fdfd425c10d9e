/*
 * Prints the fixed help text as a run of pages, waiting for a key between one page and the next.
 * The text lives in constant string arrays, and a table pairs each array with its length, so the
 * loop in ShowHelp needs to know nothing about a page but its place in the table. The screen size
 * is checked again before each page, and the run ends early with a message once the screen is too
 * small.
 */
#include "commands/help.h"

#include "format.h"
#include "input/console.h"
#include "input/text.h"

namespace rekoma {

namespace {
// The help text, page by page; each line is written followed by a line end.
constexpr const char* kKeysPage[] = {
    "１．ヒストリー機能",
    "    上矢印キー・・・・・・・・・・・・・・・・・・前コマンド表示",
    "    下矢印キー・・・・・・・・・・・・・・・・・・次コマンド表示\n",
    "２．コマンド編集機能",
    "    左矢印キー・・・・・・・・・・・・・・・・・・カーソル左移動",
    "    右矢印キー・・・・・・・・・・・・・・・・・・カーソル右移動",
    "    カーソルの位置の１文字削除・・・・・・・・・・<DEL>",
    "    カーソルの左側の１文字削除・・・・・・・・・・<Ctrl-G> か <HOME>",
    "    カーソルの右側全部削除（含カーソル位置）・・・<Ctrl-T>",
    "    カーソルの左側全部削除・・・・・・・・・・・・<Ctrl-Q>",
    "    １行全部の削除・・・・・・・・・・・・・・・・<Ctrl-Y>",
    "    カーソルを行端へ移動・・・・・・・・・・・・・<Ctrl-B>",
    "    上書き／挿入モード変更・・・・・・・・・・・・<INS>\n",
    "何かキーを押して下さい\n",
};
constexpr const char* kLeavingPage[] = {
    "３．終了方法",
    "    コマンド履歴をファイルに書き込む・・・・・・・LO  <CR>",
    "    コマンド履歴を保存しない・・・・・・・・・・・QUIT <CR>\n",
    "    履歴ファイルを書き込むドライブとディレクトリを指定することもできます。何も",
    "    指定しないとカレントに書き込みます。",
    "    例 ：     LO      F:",
    "              LO      E:\\LOG\n",
    "何かキーを押して下さい\n",
};
// The keys and filters described here are carried out by ShowHistoryList and its match functions;
// a change there has to be repeated in this text by hand.
constexpr const char* kListPage[] = {
    "４．ヒストリーリスト表示",
    " 　 ”？文字列”を入力・・・・・・その文字列で始まる最新のコマンド表示",
    " 　 ”！”を入力・・・・・・・・・ヒストリーリストを過去から表示",
    "    ”！文字列”を入力・・・・・・文字列を含むコマンドのみ表示",
    " 　 ”＃”を入力・・・・・・・・・ヒストリーリストを現在から表示",
    "    ”＃文字列”を入力・・・・・・文字列で始まるコマンドのみ表示",
    " 　 ”＄”を入力・・・・・・・・・複数コマンドを現在から表示",
    "    ”＄文字列”を入力・・・・・・文字列を含む複数コマンドのみ表示",
    "    ＥＳＣ・・・・・・・・・・・・表示モードから抜ける",
    "    ＣＲキー・・・・・・・・・・・そのコマンドの実行",
    "    スペースキー・・・・・・・・・そのコマンドの取り出し",
    "    Ｑキー・・・・・・・・・・・・前頁スクロール",
    "    Ｚキー・・・・・・・・・・・・次頁スクロール\n",
    "何かキーを押して下さい\n",
};
// The tallest page: 15 strings, six of them with a line end of their own that leaves an empty row,
// make 21 rows. A page that outgrows the rows FullScreenFits asks for would scroll its top away
// before the key wait.
constexpr const char* kMultiCommandPage[] = {
    "５．複数のコマンドの実行（”；”［セミコロン］で区切る）",
    "    例  dir a:*.c/p ; copy a:*.c f:/v ; dir f:*.c/w\n",
    "６．起動後は環境設定ができませんので、環境設定は起動前に行なって下さい\n",
    "７．本プログラムは、MS-DOSの環境変数COMSPECを参照し、子プロセスとして起動した",
    "    COMMAND.COMに、コマンドを引数として渡してコマンドを実行するので、起動前に",
    "    SET COMSPEC=A:\\COMMAND.COMのように、COMMAND.COMを再ロードする時のディレク",
    "    トリを、ハードディスクやＲＡＭディスクに設定して下さい。\n",
    "８．起動時のスイッチ（大文字・小文字の区別なし）",
    "    －Ｌドライブ：￥パス",
    "        履歴ファイル読み込み先の指定（指定なし時カレントから）",
    "        例  -La:\\log",
    "    －Ｄドライブ：￥パス￥ファイル名",
    "        ユーザ指定別名ファイル読み込み先の指定（指定なし時は読み込まない）\n",
    "        例  -De:\\alias\\login.com\n",
    "何かキーを押して下さい\n",
};
// Has no line asking for a key, since ShowHelp does not wait after the last page. A page added
// behind this one means that this one needs that line.
constexpr const char* kAliasPage[] = {
    "９．別名ファイルの例（定義数最大６４個）",
    "    <- 別名最大１６バイト -> １個以上のスペース <- 定義文字列最大６４バイト ->",
    "    dr                                          dir /p /w",
    "    comlink                                     cl /J -Zp -Zi -Od",
    "       ・                                            ・",
    "       ・                                            ・",
    "       ・                                            ・\n",
    "    別名使用時は＠をつける。    A>@comlink test.c  <CR>",
    "    別名定義の確認は＠＠。      A>@@               <CR>",
};

// The arrays carry no end mark, so the count has to travel with the pointer.
struct Page {
  const char* const* lines;
  int count;
};

constexpr Page kPages[] = {
    {kKeysPage, sizeof kKeysPage / sizeof *kKeysPage},
    {kLeavingPage, sizeof kLeavingPage / sizeof *kLeavingPage},
    {kListPage, sizeof kListPage / sizeof *kListPage},
    {kMultiCommandPage, sizeof kMultiCommandPage / sizeof *kMultiCommandPage},
    {kAliasPage, sizeof kAliasPage / sizeof *kAliasPage},
};
constexpr int kPageCount = sizeof kPages / sizeof *kPages;

// One key press turns one page, whatever the key. A key of two bytes (an
// extended key and its scan code, a two-byte character) is read and dropped
// whole, so that its second byte never turns a page of its own.
void WaitForKey() {
  const uint8_t key = ReadKey();
  // The second read depends on the first byte: done after a plain key such as Space, it would wait
  // for another key press.
  if (key == key::kExtended || IsLead(key)) ReadKey();
}

}  // namespace

void ShowHelp() {
  for (int p = 0; p < kPageCount; ++p) {
    // Before every page: the terminal may have shrunk during the last wait.
    if (!FullScreenFits()) {
      SayScreenTooSmall();
      return;
    }
    for (int i = 0; i < kPages[p].count; ++i) plat::PutLine(kPages[p].lines[i]);
    // With five pages, p runs from 0 to 4 and the wait follows pages 0 to 3 only.
    if (p < kPageCount - 1) WaitForKey();
  }
}

}  // namespace rekoma
