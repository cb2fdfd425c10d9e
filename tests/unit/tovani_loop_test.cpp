// The command loop over an open file: counts, navigation and its limits,
// the block-number entry, the continuous dump in both directions, leaving
// the file, the settings, the information line, the help, the program's
// argument and its exit statuses.
#include <string>
#include <vector>

#include "tovani_fixture.h"

namespace tovani_test {
namespace {

const std::string kOpen = "a.txt" + kCr;

// Ten full blocks, every byte of block n being n.
sim::Result Browse(const std::string& keys, const std::string& data = NumberedBlocks(10)) {
  return RunTovani({{"A.TXT", data}}, kOpen + keys);
}

const std::string kHeaderRow =
    "      0  1  2  3  4  5  6  7   8  9  A  B  C  D  E  F     0123456789ABCDEF";
// "EOF" stands over the start of the header.
const std::string kEofRow = "EOF" + kHeaderRow.substr(3);

// The first byte of the block on the screen, as shown at row 3.
std::string FirstByte(const sim::Screen& screen) { return screen.Row(3).substr(5, 2); }

// Every block number written at row 1, column 56, in order.
std::vector<std::string> BlocksShown(const std::string& console) {
  std::vector<std::string> shown;
  const std::string at = Locate(1, 56);
  for (size_t p = console.find(at); p != std::string::npos; p = console.find(at, p + 1)) {
    std::string n = console.substr(p + at.size(), 5);
    const size_t end = n.find_first_of(" \x1b");
    shown.push_back(n.substr(0, end));
  }
  return shown;
}

TEST(TovaniLoop, NavigationWithCounts) {
  struct Case {
    const char* what;
    std::string keys;
    std::string block;
  };
  const std::vector<Case> cases = {
      {"down", kDown, "2"},
      {"right", kRight, "2"},
      {"PgUp goes forward", kPgUp, "2"},
      {"5 and down", "5" + kDown, "6"},
      {"5 and up on block 3", "3" + kCr + "5" + kUp, "1"},
      {"up", "4" + kCr + kUp, "3"},
      {"PgDn goes back", "4" + kCr + kPgDn, "3"},
      {"left", "4" + kCr + kLeft, "3"},
      {"digits then Backspace go back by the count", "5" + kCr + "3\x08", "2"},
      {"CLS", "7" + kCr + "\x1a", "1"},
      {"the last block", "*", "10"},
      {"1, 2 and CR", "12" + kCr, "12"},
      {"Home and End do nothing", "3" + kCr + kHome + kEnd, "3"},
      {"past the end", "3" + kDown + kDown + kDown + "*" + "20" + kDown, "30"},
      {"a count above 32767 counts as 32767", "40000" + kDown, "32767"},
      {"forward stops at 32767", "32760" + kCr + "100" + kDown, "32767"},
      {"CR with a count above 32767", "99999" + kCr, "32767"},
      {"back stops at 1", "5" + kCr + "40000" + kUp, "1"},
      {"a count of 70000 stops at the last block", "70000" + kDown, "32767"},
  };
  for (const Case& c : cases) {
    const sim::Result r = Browse(c.keys);
    EXPECT_EQ(r.failure, "keys exhausted") << c.what;
    EXPECT_EQ(ShownBlock(r.screen), c.block) << c.what << "\n" << r.screen.Dump();
    const int n = std::stoi(c.block);
    char first[3];
    snprintf(first, sizeof first, "%02X", n <= 10 ? n : 0);
    EXPECT_EQ(FirstByte(r.screen), first) << c.what;
    EXPECT_EQ(r.screen.Row(2), n <= 10 ? kHeaderRow : kEofRow) << c.what;
    EXPECT_EQ(r.screen.Row(22), " Command :") << c.what;
  }
}

TEST(TovaniLoop, TheCountIsShownAsTyped) {
  struct Case {
    std::string digits, shown;
  };
  const std::vector<Case> cases = {{"7", "7"},
                                   {"70000", "70000"},
                                   {"65536", "65536"},
                                   {"4294967295", "4294967295"},
                                   {"99999999999", "4294967295"}};  // no more than 32 bits
  for (const Case& c : cases) {
    const sim::Result r = Browse(c.digits);
    EXPECT_EQ(r.screen.Row(22), " Command :" + c.shown) << c.digits;
    EXPECT_EQ(r.screen.CursorCol(), 11) << "the cursor on the first digit";
  }
}

TEST(TovaniLoop, NothingHappensAtTheEnds) {
  // Up on block 1, "-" on block 1, CLS on block 1, forward on 32767: no
  // redraw, only the command prompt again.
  for (const std::string& keys : std::vector<std::string>{kUp, "-", "\x1a"}) {
    const sim::Result before = Browse("");
    const sim::Result r = Browse(keys);
    const std::string after = r.console.substr(before.console.size());
    EXPECT_EQ(after.find(Locate(2, 1)), std::string::npos) << Visible(keys) << Visible(after);
  }
  const sim::Result before = Browse("32767" + kCr);
  const sim::Result r = Browse("32767" + kCr + kDown);
  EXPECT_EQ(r.console.substr(before.console.size()).find(Locate(2, 1)), std::string::npos);
}

TEST(TovaniLoop, TheBlockNumberEntry) {
  struct Case {
    const char* what;
    std::string keys;
    std::string block;
  };
  const std::vector<Case> cases = {
      {"ESC and a number", kEsc + "7" + kCr, "7"},
      {"CR alone and a number", kCr + "9" + kCr, "9"},
      {"99999 is block 32767", kEsc + "99999" + kCr, "32767"},
      {"32768 is block 32767", kCr + "32768" + kCr, "32767"},
      {"0 is block 1", "3" + kCr + kEsc + "0" + kCr, "1"},
      {"00012 shows as 12", kEsc + "00012" + kCr, "12"},
  };
  for (const Case& c : cases) {
    const sim::Result r = Browse(c.keys);
    EXPECT_EQ(r.failure, "keys exhausted") << c.what;
    EXPECT_EQ(ShownBlock(r.screen), c.block) << c.what << "\n" << r.screen.Dump();
    EXPECT_EQ(r.screen.Row(22), " Command :") << c.what << ": still in the file";
  }
  // CR alone, then CR again: the block is read and drawn again.
  const sim::Result before = Browse("3" + kCr);
  const sim::Result again = Browse("3" + kCr + kCr + kCr);
  const std::string after = again.console.substr(before.console.size());
  EXPECT_NE(after.find(Locate(2, 1) + "\x1b[0J"), std::string::npos) << Visible(after);
  EXPECT_EQ(ShownBlock(again.screen), "3");
  EXPECT_EQ(FirstByte(again.screen), "03");
}

TEST(TovaniLoop, LeavingTheFile) {
  for (const std::string& keys :
       std::vector<std::string>{"q", "Q", "e", "E", kEsc + kEsc, kCr + kEsc}) {
    const sim::Result r = Browse(keys);
    EXPECT_EQ(r.screen.Row(1), "Tovani V1.08(D) FILE =") << Visible(keys) << "\n"
                                                         << r.screen.Dump();
    EXPECT_EQ(r.screen.Row(3).substr(0, 5), "<ESC>") << "the file selection again";
    EXPECT_EQ(r.screen.CursorRow(), 1);
    EXPECT_EQ(r.screen.CursorCol(), 32);
    const sim::Result ended = Browse(keys + kEsc);
    EXPECT_EQ(ended.failure, "");
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(ended.files.at("C:\\A.TXT"), NumberedBlocks(10)) << "nothing written";
  }
  // Another file after the first, then the recalled name again.
  const sim::Result r = RunTovani({{"A.TXT", "aaa"}, {"B.TXT", "bbb"}},
                                  kOpen + "q" + "b.txt" + kCr + "e" + kUp + kCr);
  EXPECT_EQ(r.screen.Row(1).substr(31, 5), "B.TXT");
  EXPECT_EQ(r.screen.Row(3).substr(0, 7), "00   62");
}

// "+" runs until a key comes; the sim holds a key back for a number of
// status polls, 256 for every block.
TEST(TovaniLoop, TheContinuousDumpStopsOnAWaitingKey) {
  sim::Setup s = BaseSetup(kOpen + "+q");
  s.files = {{"A.TXT", NumberedBlocks(10)}};
  s.keyHolds = {{kOpen.size() + 1, 3 * 256}};
  const sim::Result r = sim::Run(s);
  EXPECT_EQ(BlocksShown(r.console), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(ShownBlock(r.screen), "5");
  EXPECT_EQ(FirstByte(r.screen), "05");
  EXPECT_EQ(r.screen.Row(22), " Command :") << "the key was dropped, the file is still open";

  // Without a hold the key is waiting at once: one block.
  const sim::Result once = Browse("+q");
  EXPECT_EQ(ShownBlock(once.screen), "2");
  EXPECT_EQ(once.screen.Row(22), " Command :");
}

TEST(TovaniLoop, TheContinuousDumpStopsAtTheShortLastBlock) {
  struct Case {
    std::string data;
    std::string start;
    std::vector<std::string> shown;  // after block 1
    bool eof;
  };
  const std::vector<Case> cases = {
      {NumberedBlocks(2, 88), "", {"2", "3"}, false},        // 600 bytes
      {NumberedBlocks(2), "", {"2", "3"}, true},             // 512 bytes: one past the end
      {"", "", {"2"}, true},                                 // empty
      {NumberedBlocks(2, 88), "7" + kCr, {"7", "8"}, true},  // from past the end: one block
  };
  for (const Case& c : cases) {
    // The key after "+" is held back for longer than the dump polls: it
    // reaches the command loop (as a count) once the dump has stopped.
    sim::Setup s = BaseSetup(kOpen + c.start + "+5");
    s.files = {{"A.TXT", c.data}};
    s.keyHolds = {{kOpen.size() + c.start.size() + 1, 100000}};
    const sim::Result r = sim::Run(s);
    std::vector<std::string> shown = BlocksShown(r.console);
    shown.erase(shown.begin());  // block 1, at the opening
    EXPECT_EQ(shown, c.shown) << c.data.size();
    EXPECT_EQ(ShownBlock(r.screen), c.shown.back()) << "the last block shown is current";
    EXPECT_EQ(r.screen.Row(2), c.eof ? kEofRow : kHeaderRow);
    EXPECT_EQ(r.screen.Row(22), " Command :5");
  }
}

TEST(TovaniLoop, TheContinuousDumpBackward) {
  struct Case {
    const char* what;
    std::string start;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"from block 4", "4" + kCr, {"4", "3", "2", "1"}},
      {"from past the end: the last block first", "20" + kCr, {"20", "3", "2", "1"}},
      {"from block 2", "2" + kCr, {"2", "1"}},
      {"on block 1: nothing", "", {}},
  };
  for (const Case& c : cases) {
    sim::Setup s = BaseSetup(kOpen + c.start + "-q");
    s.files = {{"A.TXT", NumberedBlocks(2, 88)}};
    s.keyHolds = {{kOpen.size() + c.start.size() + 1, 100000}};
    const sim::Result r = sim::Run(s);
    std::vector<std::string> shown = BlocksShown(r.console);
    shown.erase(shown.begin());  // block 1, at the opening
    EXPECT_EQ(shown, c.shown) << c.what;
  }
  // The dump stops at block 1, which is then current.
  sim::Setup s = BaseSetup(kOpen + "4" + kCr + "-" + "x");
  s.files = {{"A.TXT", NumberedBlocks(10)}};
  s.keyHolds = {{kOpen.size() + 3, 100000}};
  const sim::Result r = sim::Run(s);
  EXPECT_EQ(ShownBlock(r.screen), "1");
  EXPECT_EQ(FirstByte(r.screen), "01");
}

TEST(TovaniLoop, EmptyFile) {
  sim::Result r = Browse("", "");
  EXPECT_EQ(ShownBlock(r.screen), "1");
  EXPECT_EQ(r.screen.Row(2), kEofRow);
  EXPECT_EQ(FirstByte(r.screen), "00");
  r = Browse("*", "");
  EXPECT_EQ(ShownBlock(r.screen), "1");
}

TEST(TovaniLoop, SettingsScreen) {
  const std::string data = "AB\x93\xFA";
  // ESC changes nothing: rows 22 to 25 cleared from row 22, column 11.
  sim::Result before = Browse("kjc", data);
  EXPECT_EQ(before.screen.Row(22), " Command :[環境設定]   <CR>:設定 <ESC>:中止");
  // The AX offers EUC-JP beside the others, not UTF-8 (its screen cannot
  // show it); both choices in brackets after the longer line.
  EXPECT_EQ(before.screen.Row(23), "   A:ANK Dump  K:漢字 Dump  J:JIS Dump  E:EUC Dump  --[J]");
  EXPECT_EQ(before.screen.Row(24), "   C:ｶﾗｰ表示   M:ﾓﾉｸﾛ表示                           --[C]");
  sim::Result r = Browse("kjc" + kEsc, data);
  EXPECT_EQ(r.screen.Row(22), " Command :");
  EXPECT_EQ(r.screen.Row(23), "");
  EXPECT_EQ(r.screen.Row(1).substr(70), "漢字");
  EXPECT_EQ(r.screen.Row(3).substr(58, 4), "AB\x93\xFA");
  EXPECT_TRUE(r.screen.Reverse(1, 1)) << "still monochrome";

  // J and CR: the indicator and the text column change; the top line is not
  // drawn again.
  before = Browse("kj", data);
  r = Browse("kj" + kCr, data);
  std::string after = r.console.substr(before.console.size());
  EXPECT_EQ(after.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(r.screen.Row(1).substr(70), " JIS");
  EXPECT_EQ(r.screen.Row(3).substr(58, 4), "\x91\x61..") << "AB as JIS 4142h";

  // In colours, a dump mode chosen: the indicator in red, then the dump
  // drawn at once, with no colour reset between them.
  before = Browse("kc" + kCr + "ka", data);
  r = Browse("kc" + kCr + "ka" + kCr, data);
  after = r.console.substr(before.console.size());
  const std::string chosen = "\x1b[37m" + Locate(1, 71) + "\x1b[31m ANK" + Locate(2, 1);
  EXPECT_EQ(Visible(after.substr(0, chosen.size())), Visible(chosen))
      << Visible(after.substr(0, 60));

  // C and CR: the top line and the dump again, in colours.
  r = Browse("kc" + kCr, data);
  EXPECT_EQ(r.screen.At(1, 1).attr, 0x71) << "blue on white title";
  EXPECT_FALSE(r.screen.Reverse(1, 1));
  EXPECT_EQ(r.screen.At(1, 17).attr, 0x06) << "yellow FILE =";
  EXPECT_EQ(r.screen.At(1, 48).attr, 0x06) << "yellow BLOCK =";
  EXPECT_EQ(r.screen.At(1, 71).attr, 0x04) << "red indicator";
  EXPECT_EQ(r.screen.At(2, 7).attr, 0x05) << "magenta header";
  EXPECT_EQ(r.screen.At(3, 6).attr, 0x02) << "green rows";
  EXPECT_EQ(r.screen.Row(1).substr(31), "A.TXT           BLOCK = 1              漢字");

  // A, K and CR when K is set: nothing changes, the indicator is not written.
  before = Browse("kak", data);
  r = Browse("kak" + kCr, data);
  after = r.console.substr(before.console.size());
  EXPECT_EQ(after.find(Locate(1, 71)), std::string::npos) << Visible(after);
  EXPECT_EQ(r.screen.Row(24), "");

  // Other keys do nothing, U among them; lower case shows in capitals.
  r = Browse("kxa\x03" + kDown + "u", data);
  EXPECT_EQ(r.screen.Row(23).substr(52), "--[A]");

  // E and CR: EUC-JP, its indicator and its text column (日本 in EUC-JP).
  r = Browse("ke" + kCr, "\xC6\xFC\xCB\xDC\x8E\xB1");
  EXPECT_EQ(r.screen.Row(1).substr(70), " EUC");
  EXPECT_EQ(r.screen.Row(3).substr(58, 6), "日本\xB1.") << r.screen.Dump();
}

TEST(TovaniLoop, TheSettingsLastForTheRun) {
  const sim::Result r =
      RunTovani({{"A.TXT", "AB"}, {"B.TXT", "AB"}}, kOpen + "ka" + kCr + "q" + "b.txt" + kCr);
  EXPECT_EQ(r.screen.Row(1).substr(70), " ANK");
}

// The year shows as its last two digits: 1991 is 91, 2027 is 27 (a file's
// date is kept as years since 1980 on DOS).
TEST(TovaniLoop, TheInformationLine) {
  struct Case {
    std::string data;
    int year;
    std::string line;
  };
  const std::vector<Case> cases = {
      {std::string(300, 'x'), 1991, " SIZE=300 B.NO=2  DATE=91-03-18 TIME=09:05"},
      {"", 1991, " SIZE=0 B.NO=0  DATE=91-03-18 TIME=09:05"},
      {std::string(256, 'x'), 2027, " SIZE=256 B.NO=1  DATE=27-03-18 TIME=09:05"},
      {"x", 1980, " SIZE=1 B.NO=1  DATE=80-03-18 TIME=09:05"},
      {"x", 2000, " SIZE=1 B.NO=1  DATE=00-03-18 TIME=09:05"},
  };
  for (const Case& c : cases) {
    Folder f;
    f.Write("A.TXT", c.data);
    f.Stamp("A.TXT", c.year, 3, 18, 9, 5, 6);
    const sim::Result r = sim::Run(f.Setup(kOpen + "i"));
    EXPECT_EQ(r.screen.Row(22), " Command : ファイル情報の表示  [A.TXT]") << r.screen.Dump();
    EXPECT_EQ(r.screen.Row(24), c.line);
    EXPECT_EQ(r.screen.Row(25), std::string(24, ' ') + "どれかキーを押してください。");
    const sim::Result after = sim::Run(f.Setup(kOpen + "i" + "q"));
    EXPECT_EQ(after.screen.Row(24), "") << "the key after the line is dropped";
    EXPECT_EQ(after.screen.Row(22), " Command :");
  }
}

// ---- The program's argument --------------------------------------------------------

TEST(TovaniArgument, ANameOpensAtOnce) {
  sim::Setup s = BaseSetup("");
  s.files = {{"A.TXT", "hello"}};
  s.args = {"a.txt"};
  sim::Result r = sim::Run(s);
  EXPECT_EQ(r.screen.Row(1).substr(31, 5), "A.TXT") << r.screen.Dump();
  EXPECT_EQ(r.screen.Row(3).substr(0, 7), "00   68");
  // Left, the file selection comes as usual.
  s.keys = "q";
  r = sim::Run(s);
  EXPECT_EQ(r.screen.Row(3).substr(0, 5), "<ESC>");
  EXPECT_EQ(r.screen.Row(1), "Tovani V1.08(D) FILE =");
  s.keys = "q" + kEsc;
  r = sim::Run(s);
  EXPECT_EQ(r.exitCode, 0);
}

TEST(TovaniArgument, ANameThatCannotBeOpenedOrDoesNotFit) {
  struct Case {
    std::string arg, field;
  };
  const std::vector<Case> cases = {
      {"missing.txt", "MISSING.TXT"},
      {"toolongname12345.txt", "TOOLONGNAME123"},
      {"abcdefghijklm\x88\x9F", "ABCDEFGHIJKLM"},  // a kanji does not fit at 14
  };
  for (const Case& c : cases) {
    sim::Setup s = BaseSetup("");
    s.files = {{"A.TXT", "hello"}};
    s.args = {c.arg};
    const sim::Result r = sim::Run(s);
    EXPECT_EQ(r.screen.Row(2), "FILE NOT FOUND") << c.arg << "\n" << r.screen.Dump();
    EXPECT_EQ(r.screen.Row(1).substr(31), c.field) << c.arg;
    EXPECT_EQ(r.screen.CursorCol(), 32) << "the field is asked";
  }
}

// A path longer than the field opens as it stands; the field shows what
// fits, the information line the whole path.
TEST(TovaniArgument, APathLongerThanTheFieldOpens) {
  sim::Setup s = BaseSetup("i");
  s.files = {{"WORK\\DATA\\SAMPLE.BIN", "hello"}};
  s.args = {"work/data/sample.bin"};
  sim::Result r = sim::Run(s);
  EXPECT_EQ(r.screen.Row(1).substr(31, 14), "WORK/DATA/SAMP") << r.screen.Dump();
  EXPECT_EQ(r.screen.Row(3).substr(0, 7), "00   68");
  EXPECT_EQ(r.screen.Row(22), " Command : ファイル情報の表示  [WORK/DATA/SAMPLE.BIN]");
  EXPECT_EQ(r.screen.Row(24).substr(0, 16), " SIZE=5 B.NO=1  ");
  // Too long for any DOS path: refused.
  s.args = {std::string(40, 'a') + "/" + std::string(40, 'b')};
  s.keys = "";
  r = sim::Run(s);
  EXPECT_EQ(r.screen.Row(2), "FILE NOT FOUND");
  EXPECT_EQ(r.screen.Row(1).substr(31), std::string(14, 'A'));
}

TEST(TovaniArgument, AWildcardListsAsInTheField) {
  sim::Setup s = BaseSetup(kCr);
  s.files = {{"A.TXT", "hello"}};
  s.args = {"*.txt"};
  const sim::Result r = sim::Run(s);
  EXPECT_EQ(r.screen.Row(1).substr(31, 5), "A.TXT") << r.screen.Dump();
  EXPECT_EQ(r.screen.Row(3).substr(0, 7), "00   68");
}

// ---- Exit statuses -------------------------------------------------------------------

TEST(TovaniExit, StatusesAndTheScreenTooSmall) {
  sim::Result r = Browse("q" + kEsc);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.failure, "");

  sim::Setup s = BaseSetup(kOpen);
  s.files = {{"A.TXT", "hello"}};
  s.faults.readError = true;
  r = sim::Run(s);
  EXPECT_EQ(r.failure, "");
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.screen.Row(2), "READ ERROR") << r.screen.Dump();
  EXPECT_EQ(r.screen.Row(1).substr(31, 5), "A.TXT") << "the screen is not restored";

  for (const auto& size : std::vector<std::pair<int, int>>{{24, 80}, {25, 79}, {20, 60}}) {
    s = BaseSetup("");
    s.screenRows = static_cast<uint8_t>(size.first);
    s.screenColumns = static_cast<uint8_t>(size.second);
    r = sim::Run(s);
    EXPECT_EQ(r.exitCode, 1);
    const std::string found =
        std::to_string(size.second) + "桁" + std::to_string(size.first) + "行";
    const std::string x = std::to_string(size.second) + "x" + std::to_string(size.first);
    EXPECT_EQ(r.console, "画面が 80桁25行 より小さいため表示できません (いまは " + found +
                             ")\r\ntovani needs a terminal of at least 80x25; this one is " + x +
                             "\r\n");
  }
}

// ---- Patch store: reading through it and writing it back -------------------------------

TEST(TovaniPatchStore, ReadsSeeStoredBlocksAndTheWriteBackKeepsTheLength) {
  Folder f;
  f.Write("A.TXT", NumberedBlocks(2, 88));  // 600 bytes
  const Reported r = RunReported(f.Setup(""), [] {
    using namespace tovani;
    const int h = plat::FileOpen("A.TXT", plat::kOpenReadWrite);
    CurrentFile.handle = h;
    for (int i = 0; i < 6; ++i) CurrentFile.FullPath[i] = "A.TXT"[i];
    plat::StampOfHandle(h, &CurrentFile.stamp);
    EmptyPatchStore();
    uint8_t buffer[256];
    std::string out = std::to_string(ReadBlock(h, 3, buffer));  // the short last block
    PatchStore.numbers[0] = 3;
    PatchStore.numbers[1] = 1;
    for (int i = 0; i < 256; ++i) {
      PatchStore.data[0][i] = 'P';
      PatchStore.data[1][i] = 'Q';
    }
    for (int i = 0; i < 32; ++i) PatchStore.changed[0][i] = PatchStore.changed[1][i] = 0xFF;
    PatchStore.count = 2;
    int n = ReadBlock(h, 3, buffer);
    out += " " + std::to_string(n) + static_cast<char>(buffer[100]);
    n = ReadBlock(h, 2, buffer);
    out += " " + std::to_string(n) + static_cast<char>('0' + buffer[0]);
    out += " " + std::to_string(ReadBlock(-5, 3, buffer));  // another handle: not from the store
    out += WriteBackPatches() == WriteBack::kWritten ? " written" : " not written";
    out += " " + std::to_string(plat::FileClose(h));  // closed already
    Report(out);
  });
  EXPECT_EQ(r.report, "88 256P 2562 -6 written -6");
  EXPECT_EQ(f.Read("A.TXT"),
            std::string(256, 'Q') + std::string(256, '\x02') + std::string(88, 'P'));
}

// A write-back that fails says so on row 25 until a key and keeps the
// block stored; the program goes on.
TEST(TovaniPatchStore, WriteBackFailures) {
  struct Case {
    long diskFullAfter, writeErrorAfter;
    std::string message;
  };
  const std::vector<Case> cases = {
      {0, -1, "DISK FULL!  NOT WRITTEN (KEPT): 2"},
      {100, -1, "DISK FULL!  NOT WRITTEN (KEPT): 2"},  // a part written is a full disk too
      {-1, 0, "WRITE ERROR  NOT WRITTEN (KEPT): 2"},
  };
  for (const Case& c : cases) {
    Folder f;
    f.Write("A.TXT", NumberedBlocks(2));
    sim::Setup s = f.Setup("x");
    s.faults.diskFullAfterBytes = c.diskFullAfter;
    s.faults.writeErrorAfterBytes = c.writeErrorAfter;
    const Reported r = RunReported(s, [] {
      using namespace tovani;
      const int h = plat::FileOpen("A.TXT", plat::kOpenReadWrite);
      CurrentFile.handle = h;
      for (int i = 0; i < 6; ++i) CurrentFile.FullPath[i] = "A.TXT"[i];
      plat::StampOfHandle(h, &CurrentFile.stamp);
      EmptyPatchStore();
      PatchStore.numbers[0] = 2;
      for (uint8_t& bits : PatchStore.changed[0]) bits = 0xFF;
      PatchStore.count = 1;
      const bool kept = WriteBackPatches() == WriteBack::kKept;
      Report(std::string(kept ? "kept " : "not kept ") + std::to_string(PatchStore.count));
    });
    EXPECT_EQ(r.report, "kept 1") << c.message;
    EXPECT_NE(r.console.find(c.message), std::string::npos) << c.message << "\n"
                                                            << Visible(r.console);
    EXPECT_EQ(r.result.exitCode, -1) << c.message << ": the program goes on";
  }
}

}  // namespace
}  // namespace tovani_test
