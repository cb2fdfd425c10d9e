// The file selection: typed names, wildcard lists in the five-column grid,
// moves in the grid, subdirectories and the directory prefix, drives, and
// the names that cannot be opened.
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tovani_fixture.h"

namespace tovani_test {
namespace {

// The names in the list grid (rows 6 to 24, five columns of 16).
std::vector<std::string> Grid(const sim::Screen& screen) {
  std::vector<std::string> names;
  for (int row = 6; row <= 24; ++row) {
    const std::string text = screen.Row(row);
    for (int col = 0; col < 5; ++col) {
      if (text.size() <= static_cast<size_t>(col * 16)) break;
      std::string cell = text.substr(col * 16, 16);
      while (!cell.empty() && cell.back() == ' ') cell.pop_back();
      if (!cell.empty()) names.push_back(cell);
    }
  }
  return names;
}

// The grid cell highlighted (reverse video) among the first `count`
// entries, as an entry index; -1 if none.
int Highlighted(const sim::Screen& screen, int count) {
  for (int i = 0; i < count; ++i) {
    if (screen.Reverse(i / 5 + 6, i % 5 * 16 + 1)) return i;
  }
  return -1;
}

// The file field's 14 cells, without trailing blanks.
std::string FieldText(const sim::Screen& screen) {
  const std::string row = screen.Row(1);
  std::string field = row.size() > 31 ? row.substr(31, std::min<size_t>(14, row.size() - 31)) : "";
  while (!field.empty() && field.back() == ' ') field.pop_back();
  return field;
}

TEST(TovaniSelect, ATypedNameOpensTheFile) {
  const sim::Result r = RunTovani({{"A.TXT", "hello"}}, "a.txt" + kCr);
  EXPECT_EQ(r.failure, "keys exhausted");
  EXPECT_EQ(r.screen.Row(1).substr(31), "A.TXT           BLOCK = 1              漢字")
      << r.screen.Dump();
  EXPECT_EQ(r.screen.Row(3).substr(0, 20), "00   68 65 6C 6C 6F ");
}

TEST(TovaniSelect, NamesThatCannotBeOpened) {
  Folder c;
  c.MakeFolder("SUB");
  const struct {
    std::string name, message;
  } cases[] = {
      {"missing.txt", "FILE NOT FOUND"},
      {"nodir/a.txt", "FILE NOT FOUND"},
      {"sub", "NOT A FILE"},  // it exists, but is no file to dump
  };
  for (const auto& k : cases) {
    const std::string& name = k.name;
    const sim::Result r = sim::Run(c.Setup(name + kCr));
    EXPECT_EQ(r.failure, "keys exhausted") << name;
    EXPECT_EQ(r.screen.Row(2), k.message) << name << "\n" << r.screen.Dump();
    EXPECT_TRUE(r.screen.Reverse(2, 1));
    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(toupper(ch));
    EXPECT_EQ(FieldText(r.screen), upper) << "the field is asked again with the same text";
    EXPECT_EQ(r.screen.Row(3).substr(0, 6), "<ESC>:") << "the screen is not redrawn";
    const size_t error = r.console.find(k.message);
    ASSERT_NE(error, std::string::npos);
    EXPECT_NE(r.console.find(Locate(1, 32) + upper + Locate(1, 32), error), std::string::npos);
  }
}

// A file chosen from the list whose first block cannot be read: the list
// is gone before the read, and READ ERROR stands alone on the screen.
TEST(TovaniSelect, AReadErrorAfterTheListStandsAlone) {
  sim::Setup s = BaseSetup("*.txt" + kCr + kCr);
  s.files = {{"A.TXT", "first"}};
  s.faults.readError = true;
  const sim::Result r = sim::Run(s);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.screen.Row(2), "READ ERROR") << r.screen.Dump();
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(r.screen.Row(row), "") << row << r.screen.Dump();
}

TEST(TovaniSelect, EscOrAnEmptyFieldEndsTheProgram) {
  for (const std::string& keys : std::vector<std::string>{kEsc, kCr, "abc" + kEsc}) {
    const sim::Result r = RunTovani({}, keys);
    EXPECT_EQ(r.failure, "") << Visible(keys);
    EXPECT_EQ(r.exitCode, 0);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(r.screen.Row(row), "") << row;
  }
}

TEST(TovaniSelect, AWildcardListsAndTheChosenFileOpens) {
  const std::map<std::string, std::string> files = {
      {"A.TXT", "first"}, {"B.TXT", "second"}, {"C.DAT", "other"}, {"SUB\\X.TXT", "in sub"}};
  sim::Result r = RunTovani(files, "*.txt" + kCr);
  EXPECT_EQ(r.screen.Row(2), "");
  EXPECT_EQ(r.screen.Row(3), "FILES : *.TXT");
  EXPECT_EQ(r.screen.Row(4), "2 個のファイルがあります。");
  std::vector<std::string> grid = Grid(r.screen);
  std::sort(grid.begin(), grid.end());
  EXPECT_EQ(grid, (std::vector<std::string>{"A.TXT", "B.TXT"})) << r.screen.Dump();
  EXPECT_EQ(Highlighted(r.screen, 2), 0);

  r = RunTovani(files, "*.txt" + kCr + kRight);
  EXPECT_EQ(Highlighted(r.screen, 2), 1);
  const std::string second = Grid(r.screen)[1];
  r = RunTovani(files, "*.txt" + kCr + kRight + kCr);
  EXPECT_EQ(r.screen.Row(1).substr(31, 14), second + std::string(14 - second.size(), ' '));
  EXPECT_EQ(r.screen.Row(3).substr(0, 5), "00   ");
  EXPECT_EQ(Highlighted(r.screen, 2), -1);

  // The up arrow brings back the last file specification.
  r = RunTovani(files, "*.txt" + kCr + kEsc + " " + kUp + kCr);
  EXPECT_EQ(Grid(r.screen).size(), 2u);
  EXPECT_EQ(FieldText(r.screen), "*.TXT");
}

TEST(TovaniSelect, MovesInTheGrid) {
  std::map<std::string, std::string> files;
  for (int i = 0; i < 12; ++i) files["F" + std::to_string(10 + i) + ".BIN"] = "x";
  struct Case {
    std::string keys;
    int index;
  };
  const std::vector<Case> cases = {
      {kLeft, 0},  // nothing before the first entry
      {kUp, 0},    // nothing above the first grid row
      {kRight + kRight, 2},
      {kDown, 5},
      {kDown + kDown, 10},
      {kDown + kDown + kDown, 10},                      // no entry 15
      {kDown + kDown + kRight + kRight, 11},            // nothing after the last entry
      {kDown + kLeft, 4},                               // from grid column 0 to column 4 above
      {kRight + kRight + kRight + kRight + kRight, 5},  // from column 4 to column 0 below
      {kDown + kDown + kUp, 5},
      {"x" + kF1, 0},  // other keys: nothing
  };
  for (const Case& c : cases) {
    const sim::Result r = RunTovani(files, "*.bin" + kCr + c.keys);
    EXPECT_EQ(Highlighted(r.screen, 12), c.index) << Visible(c.keys) << "\n" << r.screen.Dump();
    int reversed = 0;
    for (int i = 0; i < 12; ++i) reversed += r.screen.Reverse(i / 5 + 6, i % 5 * 16 + 1);
    EXPECT_EQ(reversed, 1) << "one entry highlighted";
    const std::string name = Grid(r.screen)[c.index];
    const sim::Result opened = RunTovani(files, "*.bin" + kCr + c.keys + kCr);
    EXPECT_EQ(FieldText(opened.screen), name) << Visible(c.keys);
  }
}

TEST(TovaniSelect, AnEmptyDirectoryAndNoMatch) {
  sim::Result r = RunTovani({}, "*.*" + kCr);
  EXPECT_EQ(r.screen.Row(3), "FILES : *.*");
  EXPECT_EQ(r.screen.Row(4), "ファイルがありません。");
  EXPECT_EQ(Grid(r.screen).size(), 0u);
  EXPECT_EQ(FieldText(r.screen), "*.*") << "back at the field";
  r = RunTovani({{"A.TXT", ""}}, "nodir/*.*" + kCr);
  EXPECT_EQ(r.screen.Row(4), "ファイルがありません。");
}

// 120 entries: 95 and "以上", the remaining 25 on the same specification,
// then the first 95 again.
TEST(TovaniSelect, AHundredAndTwentyEntriesInTwoListings) {
  std::map<std::string, std::string> files;
  for (int i = 0; i < 120; ++i) files["F" + std::to_string(1000 + i) + ".DAT"] = "";
  const std::string list = "*.*" + kCr, again = kEsc + kCr;
  const sim::Result first = RunTovani(files, list);
  const sim::Result second = RunTovani(files, list + again);
  const sim::Result third = RunTovani(files, list + again + again);
  EXPECT_EQ(first.screen.Row(4), "95 個以上のファイルがあります。");
  EXPECT_EQ(second.screen.Row(4), "25 個のファイルがあります。");
  EXPECT_EQ(third.screen.Row(4), "95 個以上のファイルがあります。");
  const std::vector<std::string> a = Grid(first.screen), b = Grid(second.screen);
  EXPECT_EQ(a.size(), 95u);
  EXPECT_EQ(b.size(), 25u);
  EXPECT_EQ(Grid(third.screen), a);
  std::set<std::string> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  EXPECT_EQ(all.size(), 120u) << "every entry once";
  EXPECT_EQ(first.screen.Row(24).substr(64), a[94]) << "the 95th entry at row 24, column 65";
}

TEST(TovaniSelect, SubdirectoriesAndTheParentEntry) {
  const std::map<std::string, std::string> files = {{"SUB\\X.TXT", "in sub"},
                                                    {"SUB\\Y.TXT", "also"}};
  // The root lists SUB\; choosing it sets the prefix.
  sim::Result r = RunTovani(files, "*.*" + kCr + kCr);
  EXPECT_EQ(r.screen.Row(2).substr(24), "PATH = SUB\\") << r.screen.Dump();
  EXPECT_EQ(FieldText(r.screen), "*.*");
  // The next listing is SUB's: ".." first, "." never.
  r = RunTovani(files, "*.*" + kCr + kCr + kCr);
  EXPECT_EQ(r.screen.Row(3), "FILES : SUB\\*.*");
  std::vector<std::string> grid = Grid(r.screen);
  ASSERT_EQ(grid.size(), 3u) << r.screen.Dump();
  EXPECT_EQ(grid[0], "..\\");
  // A file of SUB opens through the prefix.
  r = RunTovani(files, "*.*" + kCr + kCr + kCr + kRight + kCr + "i");
  EXPECT_NE(r.screen.Row(22).find("[SUB\\" + grid[1] + "]"), std::string::npos) << r.screen.Dump();
  // ".." goes back up: the prefix is empty and the root is listed.
  r = RunTovani(files, "*.*" + kCr + kCr + kCr + kCr + kCr);
  EXPECT_EQ(r.screen.Row(3), "FILES : *.*");
  EXPECT_EQ(Grid(r.screen), (std::vector<std::string>{"SUB\\"}));
}

TEST(TovaniSelect, APrefixLongerThan32IsRefused) {
  const std::string deep = "AAAAAAAA\\BBBBBBBB\\CCCCCCCC";
  const std::map<std::string, std::string> files = {{deep + "\\DDDDDDDD\\X.TXT", "x"}};
  const std::string keys = "\\" + deep + kCr + "*.*" + kCr + kRight + kCr;
  sim::Result r = RunTovani(files, keys);
  EXPECT_EQ(r.screen.Row(2), "too Long PATH           PATH = " + deep + "\\") << r.screen.Dump();
  r = RunTovani(files, keys + kCr);
  EXPECT_EQ(r.screen.Row(3), "FILES : " + deep + "\\*.*") << "the prefix is unchanged";
}

TEST(TovaniSelect, ADriveLetterListsThatDriveAndStaysInTheName) {
  Folder c, b;
  b.Write("ON-B.TXT", "on drive b");
  sim::Setup s = c.Setup("b:*.*" + kCr + kCr + "i");
  s.drives['B'] = b.path();
  const sim::Result r = sim::Run(s);
  EXPECT_EQ(FieldText(r.screen), "B:ON-B.TXT") << r.screen.Dump();
  EXPECT_NE(r.screen.Row(22).find("[B:ON-B.TXT]"), std::string::npos);
  EXPECT_EQ(r.screen.Row(3).substr(0, 28), "00   6F 6E 20 64 72 69 76 65");
}

// EnterDirectory on its own, as the list calls it. It runs here, outside the
// machine; the prefix is put back afterwards, since every run on the
// machine starts from this process's state.
TEST(TovaniSelect, EnterDirectoryUpAndDown) {
  const tovani::DirectoryPrefixState saved = tovani::DirectoryPrefix;
  struct Case {
    std::string prefix, entry, after;
    int returned;
  };
  const std::vector<Case> cases = {
      {"", "SUB\\", "SUB\\", 0},
      {"SUB\\", "..\\", "", 0},
      {"A\\B\\", "..\\", "A\\", 0},
      {"", "..\\", "..\\", 0},
      {"..\\", "..\\", "..\\..\\", 0},
      {"\x95\\\\", "..\\", "", 0},  // 表\ : its 5Ch is no backslash
      {"A\\\x95\\\\", "..\\", "A\\", 0},
      {std::string(22, 'A') + "\\", "LONGNAME\\", std::string(22, 'A') + "\\LONGNAME\\", 0},
      {std::string(23, 'A') + "\\", "LONGNAME\\", std::string(23, 'A') + "\\", -1},
  };
  for (const Case& c : cases) {
    for (size_t i = 0; i <= c.prefix.size(); ++i)
      tovani::DirectoryPrefix.text[i] = c.prefix.c_str()[i];
    tovani::DirectoryPrefix.length = static_cast<uint8_t>(c.prefix.size());
    EXPECT_EQ(tovani::EnterDirectory(c.entry.c_str()), c.returned) << Visible(c.prefix);
    EXPECT_EQ(std::string(tovani::DirectoryPrefix.text), c.after) << Visible(c.prefix);
    EXPECT_EQ(tovani::DirectoryPrefix.length, c.after.size()) << Visible(c.prefix);
  }
  tovani::DirectoryPrefix = saved;
}

// A kanji file name whose second byte is 5Ch names a file, not a folder,
// chosen from the list or typed.
TEST(TovaniSelect, AKanjiNameEndingIn5ChIsAFile) {
  const std::string name = "\x95\\.TXT";  // 表.TXT
  for (const std::string& keys :
       std::vector<std::string>{"*.txt" + kCr + kCr, "\x95\\.txt" + kCr}) {
    const sim::Result r = RunTovani({{name, "kanji name"}}, keys);
    EXPECT_EQ(FieldText(r.screen), name) << r.screen.Dump();
    EXPECT_EQ(r.screen.Row(3).substr(0, 8), "00   6B ");
  }
}

}  // namespace
}  // namespace tovani_test
