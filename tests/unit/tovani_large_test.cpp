// tovani on files past the 32767 blocks (8 MB) of 16-bit block numbers: the
// last block, counts that do not wrap, a block number as wide as the
// largest, the search to the end of the file, printing and copying past
// 8 MB, and the write-back of the bytes entered only.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tovani_fixture.h"

namespace tovani_test {
namespace {

const std::string kOpen = "big.bin" + kCr;
const std::string kCls = "\x1a";

// A sparse file of `size` bytes on a folder of its own, with texts at
// offsets; the folder is drive C.
struct BigFile {
  Folder folder;
  BigFile(off_t size, const std::vector<std::pair<off_t, std::string>>& texts) {
    const std::string path = folder.path() + "/BIG.BIN";
    FILE* f = fopen(path.c_str(), "wb");
    for (const auto& t : texts) {
      fseeko(f, t.first, SEEK_SET);
      fwrite(t.second.data(), 1, t.second.size(), f);
    }
    fclose(f);
    EXPECT_EQ(truncate(path.c_str(), size), 0);
  }
  sim::Result Run(const std::string& keys) const { return sim::Run(folder.Setup(kOpen + keys)); }
};

// The block number at row 1 from column 56, up to the blank after it.
std::string Block(const sim::Screen& screen) {
  const std::string row = screen.Row(1);
  if (row.size() < 56) return "";
  const std::string rest = row.substr(55);
  return rest.substr(0, rest.find(' '));
}

// Row 1 from column 56 to 70: the block number and the blanks of its width.
std::string BlockCells(const sim::Screen& screen) {
  std::string cells;
  for (int col = 56; col <= 70; ++col) cells += static_cast<char>(screen.At(1, col).ch);
  return cells;
}

constexpr off_t kMB = 1024 * 1024;

TEST(TovaniLargeFiles, BlockNumbersRunToTheLastBlock) {
  // 100 MB: 409600 blocks, six digits.
  const BigFile f(100 * kMB, {{100 * kMB - 3, "END"}});
  const struct {
    const char* what;
    std::string keys;
    std::string block;
  } cases[] = {
      {"* to the last block", "*", "409600"},
      {"a count of 70000", "70000" + kDown, "70001"},
      {"a count past the end stops at the last block", "999999" + kDown, "409600"},
      {"back by 70000", "*" + std::string("70000") + kUp, "339600"},
      {"a block number typed after ESC", kEsc + "400000" + kCr, "400000"},
      {"a typed number past the end is the last block", kEsc + "999999" + kCr, "409600"},
      {"a count and CR", "123456" + kCr, "123456"},
      {"Down on the last block stays", "*" + kDown, "409600"},
  };
  for (const auto& c : cases) {
    const sim::Result r = f.Run(c.keys);
    EXPECT_EQ(r.failure, "keys exhausted") << c.what;
    EXPECT_EQ(Block(r.screen), c.block) << c.what << "\n" << r.screen.Dump();
  }
  const sim::Result last = f.Run("*");
  EXPECT_EQ(last.screen.Row(21).substr(0, 53),
            "F0   00 00 00 00 00 00 00 00  00 00 00 00 00 45 4E 44")
      << "the last block shows the file's last bytes\n"
      << last.screen.Dump();
  // The width of the largest number: block 1 and block 2 leave no digit
  // behind, and the entry's blanks are six cells.
  EXPECT_EQ(BlockCells(f.Run("*" + kCls).screen), "1              ");
  const sim::Result entry = f.Run("*" + kEsc + "1");
  EXPECT_NE(entry.console.find(Locate(1, 56) + "      " + Locate(1, 56) + "1"), std::string::npos)
      << "the entry's six cells, blanked: "
      << Visible(entry.console.substr(entry.console.size() - 40));
}

TEST(TovaniLargeFiles, ASmallFileKeepsFiveDigitsAndRunsTo32767) {
  const BigFile f(10 * 256, {});
  EXPECT_EQ(Block(f.Run("*").screen), "10");
  EXPECT_EQ(Block(f.Run("99999" + kDown).screen), "32767");
  const sim::Result r = f.Run(kEsc + "1");
  EXPECT_NE(r.console.find(Locate(1, 56) + "     " + Locate(1, 56) + "1"), std::string::npos)
      << Visible(r.console.substr(r.console.size() - 40));
}

TEST(TovaniLargeFiles, SearchReachesTheEndOfTheFile) {
  // 9 MB with texts at 8.5 MB (block 34817) and in the file's last bytes.
  const off_t at = 8 * kMB + kMB / 2;
  const BigFile f(9 * kMB, {{at + 7, "Needle"}, {9 * kMB - 6, "needle"}});
  const sim::Result found = f.Run("fNeedle" + kCr);
  EXPECT_EQ(Block(found.screen), "34817") << found.screen.Dump();
  EXPECT_EQ(found.screen.Row(23).substr(0, 9), "INDEX=07 ");
  // S finds both, the second in the last block.
  const sim::Result both = f.Run("sneedle" + kCr + kRight);
  EXPECT_EQ(Block(both.screen), "36864") << both.screen.Dump();
  EXPECT_EQ(both.screen.Row(23).substr(0, 9), "INDEX=FA ");
  const sim::Result none = f.Run("sneedle" + kCr + kRight + kRight);
  EXPECT_EQ(none.screen.Row(23), "NO MORE") << none.screen.Dump();
}

TEST(TovaniLargeFiles, TheInformationLineAndPrintingPast8MB) {
  const BigFile f(9 * kMB + 1, {{9 * kMB, "Z"}});
  const sim::Result info = f.Run("i");
  EXPECT_NE(info.screen.Row(24).find("SIZE=9437185 B.NO=36865"), std::string::npos)
      << info.screen.Dump();
  // O on the last block, L on a range across it: the block number and the
  // file address past 16 MB of addresses in four hex digits.
  sim::Setup s = f.folder.Setup(kOpen + "*o" + "l36864" + kCr + "36865" + kCr + kEsc);
  s.env["AX_PRINTER"] = "C:\\PRINTED.TXT";
  const sim::Result r = sim::Run(s);
  const std::string printed = f.folder.Read("PRINTED.TXT");
  EXPECT_EQ(printed.substr(0, 20), "Block No : 36865\r\n\r\n") << Visible(printed.substr(0, 60));
  EXPECT_NE(printed.find("Block No : 36864\r\n"), std::string::npos);
  EXPECT_NE(printed.find("\r\n8FFF00 "), std::string::npos) << "block 36864's first line";
  EXPECT_NE(printed.find("\r\n900000 "), std::string::npos) << "block 36865's first line";
}

// Past 2 GB and 4 GB (a Linux file): the size and the blocks as they are,
// the last block reached and shown.
TEST(TovaniLargeFiles, AFileOf5GB) {
  const off_t size = 5LL * 1024 * kMB + 10;
  const BigFile f(size, {{size - 10, "last bytes"}});
  const sim::Result info = f.Run("i");
  EXPECT_NE(info.screen.Row(24).find("SIZE=5368709130 B.NO=20971521"), std::string::npos)
      << info.screen.Dump();
  const sim::Result last = f.Run("*");
  EXPECT_EQ(Block(last.screen), "20971521");
  EXPECT_EQ(last.screen.Row(3).substr(5, 30), "6C 61 73 74 20 62 79 74  65 73")
      << last.screen.Dump();
}

TEST(TovaniLargeFiles, WritingBlocksPast32767) {
  const BigFile f(9 * kMB, {{9 * kMB - 256, std::string(256, 'L')}});
  // W from block 36863: a count of 5 copies the three blocks there are.
  const sim::Result r = f.Run(kEsc + "36862" + kCr + "w" + "out.bin" + kCr + "5" + kCr + "x");
  EXPECT_EQ(f.folder.Read("OUT.BIN"), std::string(512, '\0') + std::string(256, 'L'))
      << r.screen.Dump();
}

}  // namespace
}  // namespace tovani_test
