// The F and S commands: what is found (case, escapes, kanji), the keys after
// a match, the stored patches in the search, matches at and across the 32 KB
// window boundary and at the end of the file, the end messages and the
// current block after them, and the faults that end the program.
#include <string>
#include <utility>
#include <vector>

#include "tovani_fixture.h"

namespace tovani_test {
namespace {

const std::string kOpen = "a.bin" + kCr;
const std::string kCls = "\x1a";
const std::string kMatchKeys = "NEXT:→  BLOCK SKIP:↓  END:<ESC>";

// `size` bytes of ".", with texts put at file offsets.
std::string Dots(size_t size, const std::vector<std::pair<size_t, std::string>>& texts) {
  std::string data(size, '.');
  for (const auto& t : texts) data.replace(t.first, t.second.size(), t.second);
  return data;
}

sim::Result Find(const std::string& data, const std::string& keys) {
  return RunTovani({{"A.BIN", data}}, kOpen + keys);
}

// Where the screen stands: the block at row 1 and the match line's offset
// ("" when row 23 shows no match).
struct Where {
  std::string block, index;
  bool operator==(const Where& o) const { return block == o.block && index == o.index; }
};
std::ostream& operator<<(std::ostream& out, const Where& w) {
  return out << "block " << w.block << " index " << w.index;
}

Where At(const sim::Screen& s) {
  const std::string row = s.Row(23);
  std::string index;
  if (row.compare(0, 6, "INDEX=") == 0 && row.size() >= 8) index = row.substr(6, 2);
  return {ShownBlock(s), index};
}

// A match is shown: its block, "INDEX=" and the offset, the keys, the
// typed text after the label, the cursor on the byte's hex digits.
void ExpectMatch(const sim::Result& r, const std::string& block, int offset,
                 const std::string& typed, const std::string& what) {
  char index[4];
  snprintf(index, sizeof index, "%02X", offset);
  EXPECT_EQ(r.failure, "keys exhausted") << what;
  EXPECT_EQ(ShownBlock(r.screen), block) << what << "\n" << r.screen.Dump();
  EXPECT_EQ(r.screen.Row(23), "INDEX=" + std::string(index) + " " + kMatchKeys) << what;
  EXPECT_EQ(r.screen.Row(22), "Search String:" + typed) << what;
  const int row = offset / 16, column = offset % 16;
  EXPECT_EQ(r.screen.CursorRow(), row + row / 4 + 3) << what;
  EXPECT_EQ(r.screen.CursorCol(), 3 * column + column / 8 + 6) << what;
}

// The end of a search: the message in row 23 and the key prompt.
void ExpectEnd(const sim::Result& r, const std::string& message, const std::string& what) {
  EXPECT_EQ(r.failure, "keys exhausted") << what;
  EXPECT_EQ(r.screen.Row(23), message) << what << "\n" << r.screen.Dump();
  EXPECT_EQ(r.screen.Row(25).find("どれかキーを押してください。"), 24u) << what;
}

TEST(TovaniSearch, TheFieldAndItsNote) {
  const std::string data = Dots(1024, {});
  sim::Result r = Find(data, "f");
  EXPECT_EQ(r.screen.Row(22), "Search String: 英大文字と小文字を区別します.");
  EXPECT_EQ(r.screen.CursorCol(), 15);
  r = Find(data, "s");
  EXPECT_EQ(r.screen.Row(22), "Search String: 英大文字と小文字を区別しません.");
  r = Find(data, "sA");
  EXPECT_EQ(r.screen.Row(22), "Search String:A") << "the note goes with the first key";
  // ESC, or CR on an empty field: nothing happens, the loop goes on.
  for (const std::string& keys : {"fab" + kEsc, "f" + kCr, "s" + kEsc}) {
    r = Find(data, "2" + kCr + keys + kDown);
    EXPECT_EQ(ShownBlock(r.screen), "3") << Visible(keys);
    EXPECT_EQ(r.screen.Row(23), "") << Visible(keys);
  }
}

// F compares bytes as they are; S takes the text's ASCII letters in either
// case. ABC at 10h of block 2, aBc at 20h of block 3, abc at 30h of block 4.
TEST(TovaniSearch, CaseWithFAndWithout) {
  const std::string data = Dots(5 * 256, {{0x110, "ABC"}, {0x220, "aBc"}, {0x330, "abc"}});
  struct Case {
    std::string keys;
    std::string typed;
    std::vector<Where> matches;  // after each right arrow
  };
  const std::vector<Case> cases = {
      {"fabc", "abc", {{"4", "30"}}},
      {"fABC", "ABC", {{"2", "10"}}},
      {"faBc", "aBc", {{"3", "20"}}},
      {"sabc", "abc", {{"2", "10"}, {"3", "20"}, {"4", "30"}}},
      {"sABC", "ABC", {{"2", "10"}, {"3", "20"}, {"4", "30"}}},
      {"sAbC", "AbC", {{"2", "10"}, {"3", "20"}, {"4", "30"}}},
  };
  for (const Case& c : cases) {
    std::string rights;
    for (size_t i = 0; i < c.matches.size(); ++i) {
      const sim::Result r = Find(data, c.keys + kCr + rights);
      const Where& m = c.matches[i];
      ExpectMatch(r, m.block, std::stoi(m.index, nullptr, 16), c.typed, c.keys + rights);
      rights += kRight;
    }
    const sim::Result r = Find(data, c.keys + kCr + rights);
    ExpectEnd(r, "NO MORE", c.keys + " at its end");
    EXPECT_EQ(ShownBlock(r.screen), c.matches.back().block);
  }
}

// Escapes and two-byte characters as typed. Each target stands alone in a
// block of its own.
TEST(TovaniSearch, EscapesAndKanji) {
  const std::string kanji5C = "\x95\x5C";  // 表: its second byte is a backslash
  const std::string a = "\x83\x41";        // ア: its second byte is an A
  const std::string data = Dots(9 * 256, {{0x105, "AB"},
                                          {0x206, "\\"},
                                          {0x307, "q"},
                                          {0x408, kanji5C},
                                          {0x509, "\x04"},
                                          {0x60A, a},
                                          {0x70B, "x\\y"}});
  struct Case {
    std::string command, typed;
    Where found;  // block "1" and no index: NOT FOUND
  };
  const std::vector<Case> cases = {
      {"f", "\\x41\\x42", {"2", "05"}},
      {"f", "\\X41\\x42", {"2", "05"}},
      {"f", "\\\\", {"3", "06"}},   // two backslashes: one backslash byte
      {"f", "\\q", {"4", "07"}},    // a backslash before q is dropped
      {"f", kanji5C, {"5", "08"}},  // the 5Ch of a kanji is no escape
      {"s", kanji5C, {"5", "08"}},
      {"f", "A\\x00Z", {"2", "05"}},  // 00h ends the text: A alone
      {"f", "\\x4", {"6", "09"}},     // cut short by the end: the one digit
      {"f", "\\x6", {"1", ""}},       // 06h is nowhere
      {"s", a, {"7", "0A"}},
      {"s", "\x83\x61", {"1", ""}},  // ャ is not ア: a second byte is no letter
      {"f", "x\\\\y", {"8", "0B"}},
      {"f", "x\\y", {"1", ""}},  // "\y" is y: the text is xy
  };
  for (const Case& c : cases) {
    const sim::Result r = Find(data, c.command + c.typed + kCr);
    const std::string what = c.command + " " + Visible(c.typed);
    if (c.found.index.empty()) {
      ExpectEnd(r, "NOT FOUND", what);
      EXPECT_EQ(ShownBlock(r.screen), "1") << what;
    } else {
      ExpectMatch(r, c.found.block, std::stoi(c.found.index, nullptr, 16), c.typed, what);
    }
  }
  // A text that is nothing once parsed: no search at all.
  for (const std::string typed : {"\\x", "\\x00", "\\"}) {
    const sim::Result r = Find(data, "f" + typed + kCr + kDown);
    EXPECT_EQ(ShownBlock(r.screen), "2") << Visible(typed) << "\n" << r.screen.Dump();
    EXPECT_EQ(r.screen.Row(23), "") << Visible(typed);
  }
}

// The right arrow finds the next match, overlapping ones too; the down arrow
// skips the rest of the block; other keys beep; ESC ends with the match's
// block current.
TEST(TovaniSearch, TheKeysAfterAMatch) {
  const std::string data =
      Dots(5 * 256, {{0x110, "AAAA"}, {0x150, "AAA"}, {0x208, "AAA"}, {0x3F0, "AAA"}});
  struct Case {
    std::string keys;
    Where at;
  };
  const std::vector<Case> cases = {
      {"", {"2", "10"}},
      {kRight, {"2", "11"}},
      {kRight + kRight, {"2", "50"}},
      {kDown, {"3", "08"}},
      {kRight + kDown, {"3", "08"}},
      {kDown + kDown, {"4", "F0"}},
      {"x" + kDown + "7", {"3", "08"}},
  };
  for (const Case& c : cases) {
    const sim::Result r = Find(data, "fAAA" + kCr + c.keys);
    EXPECT_EQ(At(r.screen), c.at) << Visible(c.keys) << "\n" << r.screen.Dump();
  }
  sim::Result r = Find(data, "fAAA" + kCr + "x" + kDown + "7");
  EXPECT_EQ(r.screen.Bells(), 2);
  r = Find(data, "fAAA" + kCr + kDown + kDown + kDown);
  ExpectEnd(r, "NO MORE", "after the last");
  r = Find(data, "fAAA" + kCr + kDown + kEsc + kDown);
  EXPECT_EQ(ShownBlock(r.screen), "4") << "ESC on block 3 leaves it current";
  EXPECT_EQ(r.screen.Row(22), " Command :");
  r = Find(data, "fAAA" + kCr + kDown + kDown + kDown + " " + kDown);
  EXPECT_EQ(ShownBlock(r.screen), "5") << "after NO MORE the last match's block is current";
}

// The search starts at the current block; a miss leaves it, and the screen,
// as they were.
TEST(TovaniSearch, NotFoundLeavesTheBlockAsItWas) {
  const std::string data = NumberedBlocks(6);
  sim::Result r = Find(data, "3" + kCr + "f\\x02" + kCr);
  ExpectEnd(r, "NOT FOUND", "block 2 lies before block 3");
  EXPECT_EQ(ShownBlock(r.screen), "3");
  EXPECT_EQ(r.screen.Row(3).substr(0, 7), "00   03");
  r = Find(data, "3" + kCr + "f\\x02" + kCr + " ");
  EXPECT_EQ(ShownBlock(r.screen), "3");
  EXPECT_EQ(r.screen.Row(3).substr(0, 7), "00   03");
  EXPECT_EQ(r.screen.Row(22), " Command :");
  EXPECT_EQ(r.screen.Row(23), "");
  r = Find(data, "3" + kCr + "f\\x03" + kCr);
  ExpectMatch(r, "3", 0, "\\x03", "the current block itself");
  r = Find(data, "3" + kCr + "f\\x05\\x05" + kCr);
  ExpectMatch(r, "5", 0, "\\x05\\x05", "a later block");
  EXPECT_EQ(r.screen.Row(3).substr(0, 7), "00   05");
}

// The window is 32 KB: a text across its end is found at its start, in the
// window it begins in; a beginning at the end of a full window or of the
// file is no match.
TEST(TovaniSearch, AtAndAcrossTheWindowsEnd) {
  const size_t kWindow = 32768;
  struct Case {
    const char* what;
    std::string data;
    std::string start;  // the block the search starts from
    std::vector<Where> matches;
  };
  const std::vector<Case> cases = {
      {"across the first window's end",
       Dots(300 * 256, {{kWindow - 2, "XYZ"}, {2 * kWindow - 1, "XYZ"}}),
       "1",
       {{"128", "FE"}, {"256", "FF"}}},
      {"across the end of a window that starts at block 2",
       Dots(300 * 256, {{kWindow - 2, "XYZ"}, {kWindow + 256 - 1, "XYZ"}}),
       "2",
       {{"128", "FE"}, {"129", "FF"}}},
      {"wholly in the second window", Dots(300 * 256, {{kWindow, "XYZ"}}), "1", {{"129", "00"}}},
      {"the last bytes of a full window", Dots(300 * 256, {{kWindow - 2, "XY"}}), "1", {}},
      {"the end of the file", Dots(300, {{298, "XY"}}), "1", {}},
      {"the end of the file after a full window", Dots(kWindow + 2, {{kWindow, "XY"}}), "1", {}},
      {"the file's last bytes", Dots(301, {{298, "XYZ"}}), "1", {{"2", "2A"}}},
  };
  for (const Case& c : cases) {
    std::string rights;
    for (const Where& m : c.matches) {
      const sim::Result r = Find(c.data, c.start + kCr + "fXYZ" + kCr + rights);
      EXPECT_EQ(At(r.screen), m) << c.what << "\n" << r.screen.Dump();
      rights += kRight;
    }
    const sim::Result r = Find(c.data, c.start + kCr + "fXYZ" + kCr + rights);
    ExpectEnd(r, c.matches.empty() ? "NOT FOUND" : "NO MORE", c.what);
  }
}

// The search sees what the dump shows: a stored patch, also one in the
// first bytes after a window, where a text across the window's end ends.
TEST(TovaniSearch, StoredPatchesAreSearched) {
  const std::string data = Dots(300 * 256, {{3 * 256 + 0x40, "zz"}, {128 * 256 - 2, "MN"}});
  // P on block 4: "zq" typed at 40h; Y keeps it in the store.
  const std::string patch4 =
      "4" + kCr + "p" + kDown + kDown + kDown + kDown + "zq" + kCr + kEsc + "y";
  // P on block 129: "O" typed at 00h.
  const std::string patch129 = "129" + kCr + "p" + kCr + "O" + kCr + kEsc + "y";
  sim::Result r = Find(data, patch4 + kCls + "fzq" + kCr);
  ExpectMatch(r, "4", 0x40, "zq", "a patched block");
  EXPECT_EQ(r.files["C:\\A.BIN"], data) << "the file is not written by a search";
  r = Find(data, patch4 + kCls + "fzz" + kCr);
  ExpectEnd(r, "NOT FOUND", "the bytes the patch replaced");
  r = Find(data, patch129 + kCls + "fMNO" + kCr);
  ExpectMatch(r, "128", 0xFE, "MNO", "a patch just after the window's end");
}

// Several searches in a row each give their window back: a machine with
// room for one window has enough. Without room: MEMORY ERROR, status 1.
TEST(TovaniSearch, TheWindowsMemory) {
  sim::Setup s =
      BaseSetup(kOpen + "fzz" + kCr + " " + "fzz" + kCr + " " + "sZZ" + kCr + " " + kQuitKeys);
  s.files = {{"A.BIN", Dots(2000, {})}};
  s.memoryParagraphs = 2050;  // 32 KB and 32 bytes
  sim::Result r = sim::Run(s);
  EXPECT_EQ(r.exitCode, 0) << r.screen.Dump();
  EXPECT_NE(r.console.find("NOT FOUND"), std::string::npos);
  EXPECT_EQ(r.console.find("MEMORY ERROR"), std::string::npos);

  s.keys = kOpen + "fzz" + kCr;
  s.memoryParagraphs = 2049;
  r = sim::Run(s);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.screen.Row(2).substr(0, 12), "MEMORY ERROR") << r.screen.Dump();
}

// A read error while a window is filled ends the program as every read
// error does: READ ERROR, status 255; the first window or a later one.
TEST(TovaniSearch, AReadErrorEndsTheProgramWith255) {
  for (long after : {256L, 256L + 32768 + 2}) {
    sim::Setup s = BaseSetup(kOpen + "fXYZ" + kCr);
    s.files = {{"A.BIN", Dots(200 * 256, {})}};
    s.faults.readErrorAfterBytes = after;  // the first block is read when the file opens
    const sim::Result r = sim::Run(s);
    EXPECT_EQ(r.exitCode, 255) << after;
    EXPECT_EQ(r.screen.Row(2).substr(0, 10), "READ ERROR") << after << "\n" << r.screen.Dump();
    EXPECT_EQ(r.console.find("NOT FOUND"), std::string::npos) << after;
  }
}

}  // namespace
}  // namespace tovani_test
