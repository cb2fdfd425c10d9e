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

// A stored patch for MatchesAreThoseOfAPlainSearch: bytes written into a
// block of the file as the patch command keeps them.
struct StoredPatch {
  int block;
  size_t offset;
  std::string bytes;
};

// The file as the search sees it: the stored blocks laid over it (bytes
// past the file's end are no part of it).
std::string WithPatches(std::string data, const std::vector<StoredPatch>& patches) {
  for (const StoredPatch& p : patches) {
    const size_t at = static_cast<size_t>(p.block - 1) * 256 + p.offset;
    for (size_t k = 0; k < p.bytes.size() && at + k < data.size(); ++k) data[at + k] = p.bytes[k];
  }
  return data;
}

// The plain search: every offset where the parsed text stands wholly in the
// file, S taking each ASCII letter of the text in either case (a byte after
// a Shift-JIS first byte of the text is no letter).
std::vector<size_t> PlainMatches(const std::string& data, const std::string& text, bool s) {
  std::string fold(text.size(), '\0');
  for (size_t k = 0; k < text.size(); ++k) {
    const uint8_t b = text[k];
    if ((b >= 0x80 && b <= 0x9F) || b >= 0xE0) {
      ++k;
    } else if (s && ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'))) {
      fold[k] = 0x20;
    }
  }
  std::vector<size_t> at;
  for (size_t p = 0; p + text.size() <= data.size(); ++p) {
    size_t k = 0;
    while (k < text.size() && (data[p + k] | fold[k]) == (text[k] | fold[k])) ++k;
    if (k == text.size()) at.push_back(p);
  }
  return at;
}

// The matches a search showed, in order: its block (row 1 is written at
// each new block) and "INDEX=" with the offset.
std::vector<Where> ShownMatches(const std::string& console) {
  const std::string kBlockAt = Locate(1, 56), kIndex = Locate(23, 1) + "INDEX=";
  std::vector<Where> shown;
  std::string block = "1";
  for (size_t at = 0; at < console.size(); ++at) {
    if (console.compare(at, kBlockAt.size(), kBlockAt) == 0) {
      size_t d = at + kBlockAt.size();
      while (d < console.size() && console[d] == '\x1b') d = console.find('m', d) + 1;
      block.clear();
      while (d < console.size() && isdigit(static_cast<unsigned char>(console[d])))
        block += console[d++];
    } else if (console.compare(at, kIndex.size(), kIndex) == 0) {
      shown.push_back({block, console.substr(at + kIndex.size(), 2)});
    }
  }
  return shown;
}

// The search against the plain search on a table of files and texts: every
// match stepped through with the right arrow, then NO MORE. Texts of 1, 2,
// 3, 31 and 32 bytes, across the ends of the 32 KB windows and at the
// file's end, every byte value, kanji whose bytes look like letters, stored
// patches laid over the file (also in the bytes after a window, and over a
// match the file holds).
TEST(TovaniSearch, MatchesAreThoseOfAPlainSearch) {
  const size_t kWindow = 32768;
  std::string allBytes;
  for (int round = 0; round < 3; ++round) {
    for (int v = 0; v < 256; ++v) allBytes += static_cast<char>((v * 167 + round) % 256);
  }
  char twoBytes[9];  // two bytes that stand side by side in allBytes, as escapes
  snprintf(twoBytes, sizeof twoBytes, "\\x%02X\\x%02X", static_cast<uint8_t>(allBytes[300]),
           static_cast<uint8_t>(allBytes[301]));
  const std::string kanji = "\x83\x41\x83\x61 A a \x82\xa0\x83\x41";  // ア ャ A a あア
  const std::string sentence = "The quick brown fox jumps over ";     // 31 bytes
  const std::string longest = sentence + "T";                         // 32
  struct Case {
    const char* what;
    std::string data, typed;
    bool s;
    std::vector<StoredPatch> patches;
  };
  const std::vector<Case> cases = {
      {"one byte, across every window end",
       Dots(3 * kWindow + 100,
            {{kWindow - 1, "Q"}, {kWindow, "Q"}, {2 * kWindow - 1, "QQ"}, {3 * kWindow + 99, "Q"}}),
       "Q",
       false,
       {}},
      {"two bytes either case, across a window end",
       Dots(2 * kWindow + 10, {{kWindow - 1, "tH"}, {kWindow + 5, "Th"}, {2 * kWindow + 8, "th"}}),
       "th",
       true,
       {}},
      {"three bytes, overlapping and at the file's end",
       Dots(kWindow + 7, {{100, "xxxx"}, {kWindow - 2, "xxx"}, {kWindow + 4, "xxx"}}),
       "xxx",
       false,
       {}},
      {"31 bytes either case, across a window end and cut by the file's end",
       Dots(kWindow + 40, {{kWindow - 20, "THE QUICK brown fox jumps over "},
                           {kWindow + 20, sentence.substr(0, 20)}}),
       sentence,
       true,
       {}},
      {"32 bytes, the last of a window's overlap",
       Dots(2 * kWindow, {{kWindow - 31, longest}, {kWindow - 30, longest}, {5, longest}}),
       longest,
       false,
       {}},
      {"every byte value, as escapes", allBytes + allBytes, twoBytes, false, {}},
      {"every byte value, either case", allBytes, "\\x80", true, {}},
      {"kanji whose second byte looks like a letter, S",
       Dots(600, {{300, kanji}}),
       "\x83\x41",
       true,
       {}},
      {"a letter, S, also where it is a kanji's second byte",
       Dots(600, {{300, kanji}}),
       "a",
       true,
       {}},
      {"stored patches: a match added, one hidden, one across a window end",
       Dots(2 * kWindow, {{0x210, "zap"}, {0x520, "zap"}, {kWindow - 1, "z"}}),
       "zap",
       false,
       {{3, 0x40, "zap"}, {6, 0x20, "ZAP"}, {129, 0, "ap"}, {129, 0x80, "zapzap"}}},
      {"a stored short last block: only the file's bytes count",
       Dots(300, {}),
       "zz",
       false,
       {{2, 40, "zz"}, {2, 43, "zzzz"}}},
  };
  for (const Case& c : cases) {
    // The typed text as tovani parses it (the escapes above only).
    std::string text;
    for (size_t i = 0; i < c.typed.size();) {
      if (c.typed.compare(i, 2, "\\x") == 0) {
        text += static_cast<char>(std::stoi(c.typed.substr(i + 2, 2), nullptr, 16));
        i += 4;
      } else {
        text += c.typed[i++];
      }
    }
    const std::vector<size_t> plain = PlainMatches(WithPatches(c.data, c.patches), text, c.s);
    ASSERT_FALSE(plain.empty()) << c.what;
    std::vector<Where> expected;
    for (size_t p : plain) {
      char index[4];
      snprintf(index, sizeof index, "%02zX", p % 256);
      expected.push_back({std::to_string(p / 256 + 1), index});
    }
    sim::Setup setup = BaseSetup(c.typed + kCr);
    for (size_t i = 0; i < plain.size(); ++i) setup.keys += kRight;
    setup.keys += " ";
    setup.files = {{"A.BIN", c.data}};
    const Reported r = RunReported(setup, [&] {
      tovani::CurrentFile.handle = plat::FileOpen("A.BIN", plat::kOpenReadWrite);
      tovani::EmptyPatchStore();
      for (const StoredPatch& p : c.patches) {
        int slot = 0;
        while (slot < tovani::PatchStore.count && tovani::PatchStore.numbers[slot] != p.block)
          ++slot;
        if (slot == tovani::PatchStore.count) {
          tovani::PatchStore.numbers[slot] = p.block;
          tovani::ReadBlock(tovani::CurrentFile.handle, p.block, tovani::PatchStore.data[slot]);
          ++tovani::PatchStore.count;
        }
        for (size_t k = 0; k < p.bytes.size(); ++k)
          tovani::PatchStore.data[slot][p.offset + k] = static_cast<uint8_t>(p.bytes[k]);
      }
      const tovani::BlockNumber block =
          tovani::Search(tovani::CurrentFile.handle, 1, tovani::CurrentFile.buffer, c.s);
      Report(std::to_string(block));
    });
    EXPECT_EQ(ShownMatches(r.console), expected) << c.what;
    EXPECT_EQ(r.report, expected.back().block) << c.what << ": the last match's block is current";
    EXPECT_NE(r.console.find("NO MORE"), std::string::npos) << c.what;
  }
}

// A sparse file: 64 MB holes (zeros the file system keeps without storing
// them) between stretches of data. The text just before a hole is found,
// one cut short by a hole is not, the text just after a hole and a stored
// patch inside one are; and the holes are passed over, not read: a read
// fault after a few MB is never reached.
TEST(TovaniSearch, ASparseFile) {
  const off_t kHole = 64 << 20;
  const off_t second = 40960 + kHole;         // the second stretch of data
  const off_t third = second + 8192 + kHole;  // and the third
  Folder folder;
  {
    const int fd = open((folder.path() + "/A.BIN").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const std::string first = Dots(40960, {{40960 - 3, "XYZ"}});
    const std::string middle = Dots(8192, {{0, "XYZ"}, {8192 - 2, "XY"}});
    const std::string last = Dots(4096, {{100, "XYZ"}});
    ASSERT_EQ(pwrite(fd, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
    ASSERT_EQ(pwrite(fd, middle.data(), middle.size(), second), 8192);
    ASSERT_EQ(pwrite(fd, last.data(), last.size(), third), 4096);
    close(fd);
  }
  const long holeBlock = (second + 8192 + kHole / 2) / 256 + 1;  // in the second hole
  const std::string patch =
      std::to_string(holeBlock) + kCr + "p" + kCr + "XYZ" + kCr + kEsc + "y" + kCls;
  const std::vector<Where> expected = {
      {"160", "FD"},
      {std::to_string(second / 256 + 1), "00"},
      {std::to_string(holeBlock), "00"},
      {std::to_string(third / 256 + 1), "64"},
  };
  std::string rights;
  for (const Where& w : expected) {
    sim::Setup s = folder.Setup(kOpen + patch + "fXYZ" + kCr + rights);
    s.faults.readErrorAfterBytes = 4 << 20;
    const sim::Result r = sim::Run(s);
    EXPECT_EQ(At(r.screen), w) << r.screen.Dump();
    rights += kRight;
  }
  sim::Setup s = folder.Setup(kOpen + patch + "fXYZ" + kCr + rights);
  s.faults.readErrorAfterBytes = 4 << 20;
  ExpectEnd(sim::Run(s), "NO MORE", "after the last stretch of data");
}

// A search that runs long (the clock moves on 0.1 s at every look at it):
// after half a second row 23 shows the block it has reached, again and
// again; ESC stops it with the block it started from current and the
// command row back; keys but ESC beep. A match after a long search shows
// its line whole, the progress gone.
TEST(TovaniSearch, ALongSearchShowsHowFarItGotAndStopsOnEsc) {
  const std::string data = Dots(60 * 32768, {{59 * 32768 + 0x20, "XYZ"}});
  sim::Setup s = BaseSetup(kOpen + "3" + kCr + "fXYZ" + kCr + "x" + kEsc + kDown);
  s.files = {{"A.BIN", data}};
  s.clockStep = 10;
  const size_t typedLater = s.keys.find("x" + kEsc);
  s.keyHolds = {{typedLater, 8}, {typedLater + 1, 4}};
  sim::Result r = sim::Run(s);
  EXPECT_EQ(r.failure, "keys exhausted");
  std::vector<std::string> shown;
  for (size_t at = r.console.find("SEARCH BLOCK="); at != std::string::npos;
       at = r.console.find("SEARCH BLOCK=", at + 1)) {
    shown.push_back(r.console.substr(at, r.console.find("%", at) - at + 1));
  }
  ASSERT_GE(shown.size(), 2u) << Visible(r.console);
  EXPECT_EQ(shown.front().substr(0, 13), "SEARCH BLOCK=");
  EXPECT_NE(shown.front(), shown.back()) << "it shows how far it got, not once";
  EXPECT_NE(shown.back().find("/32767 "), std::string::npos) << shown.back();
  EXPECT_EQ(r.screen.Bells(), 1) << "x beeps";
  EXPECT_EQ(ShownBlock(r.screen), "4") << "ESC left block 3 current: Down went to 4\n"
                                       << r.screen.Dump();
  EXPECT_EQ(r.screen.Row(22), " Command :");
  EXPECT_EQ(r.screen.Row(23), "");

  s.keys = kOpen + "3" + kCr + "fXYZ" + kCr;
  s.keyHolds = {};
  r = sim::Run(s);
  EXPECT_NE(r.console.find("SEARCH BLOCK="), std::string::npos);
  ExpectMatch(r, std::to_string(59 * 128 + 1), 0x20, "XYZ", "a match after a long search");
}

}  // namespace
}  // namespace tovani_test
