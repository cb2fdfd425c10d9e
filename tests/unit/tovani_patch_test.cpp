// The P command: hex bytes, text and filled ranges entered into the shown
// block, highlighted as they are entered in both colour settings; the
// WRITE! OK question; the stored blocks written back by E and dropped by Q;
// the short last block, blocks past the end and a full store; faults while
// the blocks are written back.
#include <string>
#include <vector>

#include "tovani_fixture.h"

namespace tovani_test {
namespace {

const std::string kOpen = "a.bin" + kCr;
const std::string kCls = "\x1a";
const std::string kQuestion = "WRITE! OK (Y/N) :";
// Three full blocks and 40 bytes: every byte of block n is n.
const std::string kData = NumberedBlocks(3, 40);

sim::Result Patch(const std::string& keys, bool colour = false, const std::string& data = kData) {
  return RunTovani({{"A.BIN", data}}, kOpen + (colour ? "kc" + kCr : "") + keys);
}

std::string FileOf(const sim::Result& r) {
  auto it = r.files.find("C:\\A.BIN");
  return it == r.files.end() ? "<missing>" : it->second;
}

// The file's bytes with `bytes` put at `offset`.
std::string With(std::string data, size_t offset, const std::string& bytes) {
  return data.replace(offset, bytes.size(), bytes);
}

int HexRow(int offset) { return offset / 16 + offset / 64 + 3; }
int HexColumn(int offset) { return 3 * (offset % 16) + (offset % 16) / 8 + 6; }
int TextColumn(int offset) { return offset % 16 + 59; }

// The byte at `offset` as the dump shows it: its two hex digits and its
// text cell, highlighted (reverse video on monochrome, yellow in colour) or
// in the dump's own colours.
void ExpectCell(const sim::Screen& s, int offset, const std::string& hex, char text,
                bool highlighted, bool colour, const std::string& what) {
  const int row = HexRow(offset), column = HexColumn(offset), cell = TextColumn(offset);
  const std::string shown = s.Row(row);
  EXPECT_EQ(shown.substr(column - 1, 2), hex) << what << " at " << offset << "\n" << s.Dump();
  EXPECT_EQ(shown[cell - 1], text) << what << " at " << offset;
  for (int c : {column, column + 1, cell}) {
    if (colour) {
      EXPECT_EQ(s.At(row, c).attr, highlighted ? 0x06 : 0x02) << what << " at " << offset;
    } else {
      EXPECT_EQ(s.Reverse(row, c), highlighted) << what << " at " << offset;
    }
  }
}

// P, 4 1 4 2 and ESC twice, in both colour settings: highlighted at once,
// the question; Y keeps them in normal colours, N brings the old bytes back;
// only E writes them, Q drops them.
TEST(TovaniPatch, HexBytesAndTheQuestion) {
  const std::string edit = "p4142" + kEsc + kEsc;
  const std::string patched = With(kData, 0, "AB");
  for (bool colour : {false, true}) {
    const std::string mode = colour ? "colour: " : "monochrome: ";
    sim::Result r = Patch(edit, colour);
    EXPECT_EQ(r.screen.Row(25), kQuestion) << mode << r.screen.Dump();
    ExpectCell(r.screen, 0, "41", 'A', true, colour, mode + "asked");
    ExpectCell(r.screen, 1, "42", 'B', true, colour, mode + "asked");
    ExpectCell(r.screen, 2, "01", '.', false, colour, mode + "asked");
    EXPECT_EQ(FileOf(r), kData);

    r = Patch(edit + "xy", colour);
    EXPECT_EQ(r.screen.Bells(), 1) << mode << "x is no answer";
    EXPECT_EQ(r.screen.Row(25), "") << mode;
    EXPECT_EQ(r.screen.Row(22), " Command :") << mode;
    ExpectCell(r.screen, 0, "41", 'A', false, colour, mode + "kept");
    ExpectCell(r.screen, 1, "42", 'B', false, colour, mode + "kept");
    EXPECT_EQ(FileOf(r), kData) << mode << "kept in memory only";

    r = Patch(edit + "n", colour);
    ExpectCell(r.screen, 0, "01", '.', false, colour, mode + "thrown away");
    ExpectCell(r.screen, 1, "01", '.', false, colour, mode + "thrown away");
  }
  struct Case {
    const char* what;
    std::string keys;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"Y, then E writes", "y" + kEsc + kEsc, patched},
      {"Y, then e", "ye", patched},
      {"Y, then Q drops", "yq", kData},
      {"N, then E", "ne", kData},
      {"Y, another block, back, E", "y" + kDown + kUp + "e", patched},
  };
  for (const Case& c : cases) {
    const sim::Result r = Patch(edit + c.keys + kEsc);
    EXPECT_EQ(r.exitCode, 0) << c.what;
    EXPECT_EQ(FileOf(r), c.file) << c.what;
  }
  // N leaves nothing in the store: read again, the block has its old bytes.
  const sim::Result r = Patch(edit + "n" + kDown + kUp);
  EXPECT_EQ(r.screen.Row(3).substr(0, 10), "00   01 01") << r.screen.Dump();
  // A block patched again starts from its stored bytes; N goes back to them.
  const sim::Result again =
      Patch(edit + "y" + "p" + kRight + "7a" + kEsc + kEsc + "n" + "e" + kEsc);
  EXPECT_EQ(FileOf(again), patched);
}

// A typed character that is no hex digit opens the String field with it;
// the bytes go in as typed, highlighted.
TEST(TovaniPatch, TextAsTyped) {
  const std::string edit = "p" + kRight + kRight + kRight + "xyz" + kCr;
  for (bool colour : {false, true}) {
    const std::string mode = colour ? "colour: " : "monochrome: ";
    const sim::Result r = Patch(edit, colour);
    EXPECT_EQ(r.screen.Row(23), "START POSITION:06") << mode << r.screen.Dump();
    EXPECT_EQ(r.screen.Row(24), "") << mode << "the String field is gone";
    ExpectCell(r.screen, 3, "78", 'x', true, colour, mode);
    ExpectCell(r.screen, 4, "79", 'y', true, colour, mode);
    ExpectCell(r.screen, 5, "7A", 'z', true, colour, mode);
    ExpectCell(r.screen, 6, "01", '.', false, colour, mode);
  }
  const sim::Result field = Patch("p" + kRight + kRight + kRight + "xy");
  EXPECT_EQ(field.screen.Row(24), "String:xy");
  struct Case {
    const char* what;
    std::string keys;
    size_t offset;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"x y z at 3", edit, 3, "xyz"},
      {"a and b open the hex entry", "p" + kRight + kRight + kRight + "ab" + kEsc, 3, "\xAB"},
      {"kanji and katakana", "p" + kCr + "\x93\xFA\xB6 " + kCr, 0, "\x93\xFA\xB6 "},
      {"a space first", "p" + kRight + " a" + kCr, 1, " a"},
  };
  for (const Case& c : cases) {
    const sim::Result r = Patch(c.keys + kEsc + "ye" + kEsc);
    EXPECT_EQ(FileOf(r), With(kData, c.offset, c.bytes)) << c.what;
  }
}

// An entry that changes nothing, even an empty String entry, is still an
// entry: the question is asked. Without one (or when every entry was left
// with ESC) the edit ends without it.
TEST(TovaniPatch, WhenTheQuestionIsAsked) {
  struct Case {
    const char* what;
    std::string keys;
    bool asked;
  };
  const std::vector<Case> cases = {
      {"CR, then ESC in the String field", "p" + kCr + kEsc + kEsc, true},
      {"bytes, then a DATA(HEX) field left with ESC", "p41" + kEsc + "5" + kEsc + kEsc, true},
      {"ESC at once", "p" + kEsc, false},
      {"a DATA(HEX) field left with ESC", "p5" + kEsc + kEsc, false},
      {"a fill left at END POSITION", "p" + kCls + kEsc + kEsc, false},
      {"a fill left at its DATA(HEX)", "p" + kCls + kRight + kCr + kEsc + kEsc, false},
  };
  for (const Case& c : cases) {
    const sim::Result r = Patch(c.keys);
    EXPECT_EQ(r.screen.Row(25), c.asked ? kQuestion : "") << c.what << "\n" << r.screen.Dump();
    if (!c.asked) {
      EXPECT_EQ(r.screen.Row(22), " Command :") << c.what;
    }
  }
  const sim::Result r = Patch("p" + kCr + kEsc + kEsc + "ye" + kEsc);
  EXPECT_EQ(FileOf(r), kData);
}

// CLS at START POSITION 10h, the up arrow (END POSITION 00h), 2 0: 00h..10h
// become 20h, and the ends are shown swapped.
TEST(TovaniPatch, AFilledRangeWithSwappedEnds) {
  const std::string choose = "p" + kDown + kCls + kUp + "2";
  sim::Result r = Patch(choose);
  EXPECT_EQ(r.screen.Row(23), "START POSITION:00  END POSITION:10     DATA(HEX):2")
      << r.screen.Dump();
  for (bool colour : {false, true}) {
    const std::string mode = colour ? "colour: " : "monochrome: ";
    r = Patch(choose + "0", colour);
    EXPECT_EQ(r.screen.Row(23), "START POSITION:10") << mode << "the fill leaves the start alone";
    for (int p = 0; p <= 0x10; ++p) ExpectCell(r.screen, p, "20", ' ', true, colour, mode);
    ExpectCell(r.screen, 0x11, "01", '.', false, colour, mode);
  }
  r = Patch(choose + "0" + kEsc + "ye" + kEsc);
  EXPECT_EQ(FileOf(r), With(kData, 0, std::string(17, ' ')));
}

// At the end of the block: hex from FEh stores two bytes and ends, text at
// FFh one byte; the next START POSITION is 00.
TEST(TovaniPatch, EntriesAtTheEndOfTheBlock) {
  struct Case {
    const char* what;
    std::string keys;
    std::string bytes;  // at FEh
  };
  const std::vector<Case> cases = {
      {"hex from FEh", "p" + kLeft + kLeft + "aabb", "\xAA\xBB"},
      {"text at FFh", "p" + kLeft + "xyz" + kCr, "\x01x"},
  };
  for (const Case& c : cases) {
    sim::Result r = Patch(c.keys);
    EXPECT_EQ(r.screen.Row(23), "START POSITION:00") << c.what << "\n" << r.screen.Dump();
    r = Patch(c.keys + kEsc + "ye" + kEsc);
    EXPECT_EQ(FileOf(r), With(kData, 0xFE, c.bytes)) << c.what;
  }
}

// The String field ends before the last column: a long text never wraps or
// scrolls the screen, and keeps what fits.
TEST(TovaniPatch, TheStringFieldFitsItsRow) {
  const std::string typed(90, 'w');
  sim::Result r = Patch("p" + kCr + typed);
  EXPECT_EQ(r.screen.Scrolls(), 0);
  EXPECT_EQ(r.screen.Row(24), "String:" + std::string(72, 'w')) << r.screen.Dump();
  EXPECT_EQ(r.screen.Row(1).substr(0, 15), "Tovani V1.08(D)");
  r = Patch("p" + kCr + typed + kCr + kEsc + "ye" + kEsc);
  EXPECT_EQ(FileOf(r), With(kData, 0, std::string(71, 'w')));
}

// The short last block is written with its own length: the file keeps its
// size, and bytes patched past its end are dropped.
TEST(TovaniPatch, TheShortLastBlock) {
  // Block 4 holds 40 bytes (0..27h): fill 20h..3Fh with 11h.
  const std::string edit =
      "4" + kCr + "p" + kDown + kDown + kCls + kDown + kDown + kLeft + "11" + kEsc;
  sim::Result r = Patch(edit + "y");
  ExpectCell(r.screen, 0x3F, "11", '.', false, false, "shown up to 3Fh");
  ExpectCell(r.screen, 0x40, "00", '.', false, false, "shown up to 3Fh");
  r = Patch(edit + "ye" + kEsc);
  EXPECT_EQ(FileOf(r), With(kData, 3 * 256 + 0x20, std::string(8, '\x11')));
  EXPECT_EQ(FileOf(r).size(), kData.size());
}

// A block wholly past the end of the file (shown with "EOF") cannot be
// patched: refused with a message, the loop goes on, the file stays.
// What another program did to the file meanwhile stays: only the bytes the
// user entered are written, each where it was entered, and none past the
// file's end as it stands when they are written.
TEST(TovaniPatch, OnlyTheBytesEnteredAreWritten) {
  Folder f;
  f.Write("A.BIN", kData);
  const std::string path = f.path() + "/A.BIN";
  // Two bytes at 0, a text at 50h of block 1; a byte at 20h of the short
  // last block (4), one at E0h past the file's end there.
  const std::string down5 = kDown + kDown + kDown + kDown + kDown;
  const std::string down12 = down5 + down5 + kDown + kDown;
  sim::Setup s = f.Setup("4142" + kEsc + down5 + kLeft + kLeft + "xy" + kCr + kEsc + "y" + kDown +
                         kDown + "5A" + kEsc + down12 + kLeft + "5B" + kEsc + kEsc + "y");
  const sim::Result r = sim::RunCode(s, [&path] {
    using namespace tovani;
    CurrentFile.handle = plat::FileOpen("A.BIN", plat::kOpenReadWrite);
    for (int i = 0; i < 6; ++i) CurrentFile.FullPath[i] = "A.BIN"[i];
    EmptyPatchStore();
    for (BlockNumber block : {1, 4}) {
      LoadBlock(CurrentFile.handle, block, CurrentFile.buffer);
      PatchCommand(CurrentFile.handle, CurrentFile.buffer, block);
    }
    // Another program changes a byte of block 1 beside the patched ones and
    // adds 300 bytes at the end.
    FILE* other = fopen(path.c_str(), "r+b");
    fseek(other, 2, SEEK_SET);
    fputc('X', other);
    fseek(other, 0, SEEK_END);
    fwrite(std::string(300, 'T').data(), 1, 300, other);
    fclose(other);
    plat::StampOfHandle(CurrentFile.handle, &CurrentFile.stamp);  // so that no question is asked
    WriteBackPatches();
  });
  EXPECT_EQ(r.failure, "");
  std::string expected = kData + std::string(300, 'T');
  expected = With(expected, 0, "AB");
  expected = With(expected, 2, "X");
  expected = With(expected, 0x50, "xy");
  expected = With(expected, 3 * 256 + 0x20, "Z");
  expected = With(expected, 3 * 256 + 0xE0, "[");  // the file reaches there now
  EXPECT_EQ(f.Read("A.BIN"), expected);
}

TEST(TovaniPatch, ABlockPastTheEndIsRefused) {
  const std::string full = NumberedBlocks(3);
  struct Case {
    const char* what;
    std::string data, block;
  };
  const std::vector<Case> cases = {
      {"after a short last block", kData, "5"},
      {"far past the end", kData, "9"},
      {"after a full last block", full, "4"},
      {"an empty file", "", "1"},
  };
  for (const Case& c : cases) {
    sim::Result r = Patch(c.block + kCr + "p", false, c.data);
    EXPECT_EQ(r.screen.Row(2).substr(0, 17), "EOF: CANNOT PATCH") << c.what << "\n"
                                                                  << r.screen.Dump();
    EXPECT_EQ(r.screen.Bells(), 1) << c.what;
    EXPECT_EQ(r.screen.Row(22), " Command :") << c.what;
    EXPECT_EQ(r.screen.Row(23), "") << c.what << ": no edit";
    r = Patch(c.block + kCr + "p4142" + kEsc + kEsc + "ye" + kEsc, false, c.data);
    EXPECT_EQ(r.exitCode, 0) << c.what;
    EXPECT_EQ(FileOf(r), c.data) << c.what;
  }
}

// 32 different blocks fill the store; a 33rd is refused before its edit,
// while a stored block can still be patched; E writes all 32.
TEST(TovaniPatch, ThirtyTwoBlocksFillTheStore) {
  const std::string data = NumberedBlocks(40);
  std::string keys;
  std::string expected = data;
  for (int b = 1; b <= 32; ++b) {
    keys += std::to_string(b) + kCr + "pff" + kEsc + kEsc + "y";
    expected[(b - 1) * 256] = '\xFF';
  }
  sim::Result r = Patch(keys + "33" + kCr + "p", false, data);
  EXPECT_EQ(r.screen.Row(2).substr(0, 23), "PATCH FULL! (32 BLOCKS)") << r.screen.Dump();
  EXPECT_EQ(r.screen.Row(23), "");
  EXPECT_EQ(r.screen.Row(22), " Command :");
  EXPECT_EQ(r.screen.Row(3).substr(0, 7), "00   21") << "block 33 as it was";

  keys += "33" + kCr + "p" + "5" + kCr + "p" + kRight + "ee" + kEsc + kEsc + "y" + "e" + kEsc;
  expected[4 * 256 + 1] = '\xEE';
  r = Patch(keys, false, data);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(FileOf(r), expected);
}

// Faults while the blocks are written back: the blocks go in front to
// back, and one that cannot be written stops it. Row 25 says what failed,
// which blocks were not written (still stored, so that E tries them again,
// and only them) and which were; the program goes on with the file. The
// file is committed before it counts as written.
TEST(TovaniPatch, FaultsWhileWritingBack) {
  const std::string data = NumberedBlocks(3);
  // Blocks 2, 3 and 1 filled with AAh, in that order, then E.
  const std::string fill = "p" + kCls + kLeft + "aa" + kEsc + "y";
  const std::string keys = "2" + kCr + fill + "3" + kCr + fill + "1" + kCr + fill + "e";
  const std::string block(256, '\xAA');
  struct Case {
    const char* what;
    hostfs::FaultPlan faults;
    std::string first, again;  // row 25 after E, and after E once more ("": written)
    std::string file;
  };
  std::vector<Case> cases(5);
  cases[0] = {"no fault", {}, "", "", block + block + block};
  cases[1] = {"the disk full in block 2",
              {},
              "DISK FULL!  NOT WRITTEN (KEPT): 2-3  WRITTEN: 1",
              "DISK FULL!  NOT WRITTEN (KEPT): 2-3",
              block + std::string(100, '\xAA') + std::string(156, '\x02') + data.substr(512)};
  cases[1].faults.diskFullAfterBytes = 256 + 100;
  cases[2] = {"a write error in block 2",
              {},
              "WRITE ERROR  NOT WRITTEN (KEPT): 2-3  WRITTEN: 1",
              "WRITE ERROR  NOT WRITTEN (KEPT): 2-3",
              block + data.substr(256)};
  cases[2].faults.writeErrorAfterBytes = 256;
  cases[3] = {"the commit fails",
              {},
              "WRITE ERROR  NOT WRITTEN (KEPT): 1-3",
              "WRITE ERROR  NOT WRITTEN (KEPT): 1-3",
              block + block + block};
  cases[3].faults.commitError = true;
  cases[4] = {"the close after the commit fails", {}, "", "", block + block + block};
  cases[4].faults.closeError = true;
  for (const Case& c : cases) {
    for (bool again : {false, true}) {
      sim::Setup s = BaseSetup(kOpen + keys + (again ? "xe" : "") + "xq" + kEsc);
      s.files = {{"A.BIN", data}};
      s.faults = c.faults;
      const sim::Result r = sim::Run(s);
      EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.screen.Dump();
      EXPECT_EQ(FileOf(r), c.file) << c.what;
      const std::string& said = again ? c.again : c.first;
      const std::string row25 = Locate(25, 1) + "\x1b[7m";  // ShowErrorAndWait on monochrome
      const size_t at = r.console.rfind(row25);
      if (said.empty()) {
        EXPECT_EQ(at, std::string::npos) << c.what << ": nothing said on row 25\n"
                                         << Visible(r.console);
        continue;
      }
      ASSERT_NE(at, std::string::npos) << c.what << "\n" << Visible(r.console);
      EXPECT_EQ(r.console.substr(at + row25.size(), said.size() + 1), said + "\x1b")
          << c.what << ", again " << again;
    }
  }
}

}  // namespace
}  // namespace tovani_test
