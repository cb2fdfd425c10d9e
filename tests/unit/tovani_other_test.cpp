// The commands for other files: W (blocks of the current file, patches
// included, into a new file; never over an existing one) and T (another
// file shown block by block), with their prompts, messages and faults.
#include <string>
#include <vector>

#include "tovani_fixture.h"

namespace tovani_test {
namespace {

const std::string kOpen = "a.bin" + kCr;
const std::string kEofFound = " EOF検出! どれかキーを押してください。";
const std::string kKeyHelp = "<ESC>:終了  ←･↑:前のブロック  その他:次のブロック";

// 600 bytes: block 1 of 01h bytes, block 2 of 02h, then 88 bytes of 03h.
const std::string kSource = NumberedBlocks(2, 88);

// The first byte of the block shown, at row 3.
std::string FirstByte(const sim::Screen& screen) { return screen.Row(3).substr(5, 2); }

// ---- W ------------------------------------------------------------------------------

TEST(TovaniWrite, ThreeBlocksFromBlock2OfA600ByteFile) {
  const std::string keys = kOpen + "2" + kCr + "w" + "out.bin" + kCr + "3" + kCr;
  sim::Result r = RunTovani({{"A.BIN", kSource}}, keys);
  EXPECT_EQ(r.failure, "keys exhausted");
  EXPECT_EQ(r.screen.Row(22), " Command : 他のファイルへ出力");
  EXPECT_EQ(r.screen.Row(23), "ファイル名:OUT.BIN");
  EXPECT_EQ(r.screen.Row(24), "BLOCKS:3" + kEofFound) << r.screen.Dump();
  // A key, and the copy is done.
  r = RunTovani({{"A.BIN", kSource}}, keys + "x");
  EXPECT_EQ(r.files["C:\\OUT.BIN"],
            std::string(256, '\x02') + std::string(88, '\x03') + std::string(168, '\0'));
  EXPECT_EQ(r.files["C:\\A.BIN"], kSource);
  EXPECT_EQ(r.screen.Row(22), " Command :");
  for (int row = 23; row <= 25; ++row) EXPECT_EQ(r.screen.Row(row), "") << row;
}

TEST(TovaniWrite, CountsThatWriteAllOrNothing) {
  struct Case {
    std::string count;
    std::string out;
    bool asksAgain;  // the name prompt comes back
  };
  const std::vector<Case> cases = {
      {"2", kSource.substr(0, 512), false},  // as many blocks as there are: no EOF message
      {"0", "", false},                      // an empty file
      {kEsc, "", true},                      // the empty file stays
      {"", "", true},                        // CR on nothing
  };
  for (const Case& c : cases) {
    const sim::Result r =
        RunTovani({{"A.BIN", kSource}}, kOpen + "w" + "out.bin" + kCr + c.count + kCr);
    ASSERT_EQ(r.files.count("C:\\OUT.BIN"), 1u) << Visible(c.count);
    EXPECT_EQ(r.files.at("C:\\OUT.BIN"), c.out) << Visible(c.count);
    if (c.asksAgain) {
      EXPECT_EQ(r.screen.Row(23), "ファイル名:OUT.BIN") << Visible(c.count) << r.screen.Dump();
      EXPECT_EQ(r.screen.Row(24), "") << Visible(c.count);
    } else {
      EXPECT_EQ(r.screen.Row(22), " Command :") << Visible(c.count) << r.screen.Dump();
    }
  }
  // A count above 32767 counts as it stands: the whole file, up to its end.
  const sim::Result big =
      RunTovani({{"A.BIN", kSource}}, kOpen + "w" + "out.bin" + kCr + "40000" + kCr + "x");
  EXPECT_EQ(big.files.at("C:\\OUT.BIN"), kSource + std::string(168, '\0'));
  // The empty file left by ESC is refused when the name is taken again.
  const sim::Result r = RunTovani({{"A.BIN", kSource}}, kOpen + "w" + "out.bin" + kCr + kEsc + kCr);
  EXPECT_EQ(r.screen.Row(25), "FILE EXIST");
}

TEST(TovaniWrite, AnExistingNameIsNeverWritten) {
  Folder f;
  f.Write("A.BIN", kSource);
  f.Write("OLD.BIN", "keep");
  f.MakeFolder("DIR");
  for (const std::string name : {"old.bin", "dir"}) {
    sim::Result r = sim::Run(f.Setup(kOpen + "w" + name + kCr));
    EXPECT_EQ(r.screen.Row(25), "FILE EXIST") << name << r.screen.Dump();
    EXPECT_TRUE(r.screen.Reverse(25, 1));
    EXPECT_TRUE(r.screen.Reverse(25, 10));
    EXPECT_FALSE(r.screen.Reverse(25, 11));
    // A key: the message goes, the name prompt comes back with the name.
    r = sim::Run(f.Setup(kOpen + "w" + name + kCr + "x"));
    EXPECT_EQ(r.screen.Row(25), "") << name;
    EXPECT_EQ(r.screen.Row(23).substr(0, 11), "ファイル名:");
    EXPECT_EQ(r.screen.Row(23).substr(11), name == "dir" ? "DIR" : "OLD.BIN");
    EXPECT_EQ(r.screen.CursorRow(), 23);
    EXPECT_EQ(r.screen.CursorCol(), 12);
  }
  EXPECT_EQ(f.Read("OLD.BIN"), "keep");
}

// Runs W on A.BIN (the current file, block `block`) with the keys, the
// patch store as `patch` sets it up, and faults; what A.BIN's folder holds
// afterwards is in `f`.
sim::Result RunWrite(
    const Folder& f, const std::string& keys, int16_t block,
    const std::function<void()>& patch = [] {},
    const std::function<void(sim::Setup&)>& faults = [](sim::Setup&) {}) {
  sim::Setup s = f.Setup(keys);
  faults(s);
  return sim::RunCode(s, [&] {
    using namespace tovani;
    CurrentFile.handle = plat::FileOpen("A.BIN", plat::kOpenReadWrite);
    EmptyPatchStore();
    patch();
    WriteToOtherFile(CurrentFile.handle, block);
  });
}

TEST(TovaniWrite, APatchedBlockIsCopiedWithItsPatch) {
  Folder f;
  f.Write("A.BIN", kSource);
  const sim::Result r = RunWrite(f, "out.bin" + kCr + "3" + kCr, 1, [] {
    using namespace tovani;
    PatchStore.numbers[0] = 2;
    for (uint8_t& b : PatchStore.data[0]) b = 'P';
    PatchStore.count = 1;
  });
  EXPECT_EQ(r.failure, "");
  EXPECT_EQ(f.Read("OUT.BIN"), std::string(256, '\x01') + std::string(256, 'P') +
                                   std::string(88, '\x03') + std::string(168, '\0'));
  EXPECT_EQ(f.Read("A.BIN"), kSource) << "the patch is not written to the file";
}

TEST(TovaniWrite, FaultsLeaveNoPartialFile) {
  struct Case {
    const char* what;
    std::function<void(sim::Setup&)> fault;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"read error", [](sim::Setup& s) { s.faults.readError = true; }, "READ ERROR"},
      {"disk full at once", [](sim::Setup& s) { s.faults.diskFullAfterBytes = 0; }, "DISK FULL"},
      {"disk full inside block 2", [](sim::Setup& s) { s.faults.diskFullAfterBytes = 300; },
       "DISK FULL"},
      {"write error at block 2", [](sim::Setup& s) { s.faults.writeErrorAfterBytes = 256; },
       "WRITE ERROR"},
      {"the close fails", [](sim::Setup& s) { s.faults.closeError = true; }, "WRITE ERROR"},
  };
  for (const Case& c : cases) {
    Folder f;
    f.Write("A.BIN", kSource);
    const std::string keys = "out.bin" + kCr + "2" + kCr;
    sim::Result r = RunWrite(
        f, keys, 1, [] {}, c.fault);
    EXPECT_EQ(r.failure, "keys exhausted") << c.what;
    EXPECT_EQ(r.screen.Row(25), c.message) << c.what << r.screen.Dump();
    EXPECT_TRUE(r.screen.Reverse(25, 1)) << c.what;
    EXPECT_EQ(f.Read("OUT.BIN"), "<missing>") << c.what;
    // A key: the message is blanked and W is over.
    r = RunWrite(
        f, keys + "x", 1, [] {}, c.fault);
    EXPECT_EQ(r.failure, "") << c.what;
    EXPECT_EQ(r.screen.Row(25), "") << c.what;
    EXPECT_EQ(f.Read("A.BIN"), kSource) << c.what;
  }
}

TEST(TovaniWrite, ANameThatCannotBeMade) {
  Folder f;
  f.Write("A.BIN", kSource);
  sim::Result r = RunWrite(
      f, "out.bin" + kCr, 1, [] {}, [](sim::Setup& s) { s.faults.createRefused = true; });
  EXPECT_EQ(r.screen.Row(25), "CAN'T CREATE");
  r = RunWrite(
      f, "out.bin" + kCr + "x", 1, [] {}, [](sim::Setup& s) { s.faults.createRefused = true; });
  EXPECT_EQ(r.screen.Row(23), "ファイル名:OUT.BIN") << r.screen.Dump();
  EXPECT_EQ(r.screen.Row(25), "");
  r = RunWrite(f, "nodir\\out.bin" + kCr, 1);
  EXPECT_EQ(r.screen.Row(25), "CAN'T CREATE") << "a folder that does not exist";
}

// ---- T ------------------------------------------------------------------------------

// B.BIN: block 1 of 11h bytes, then `tail` bytes of 22h.
sim::Result ShowOther(int tail, const std::string& keys) {
  const std::string other = std::string(256, '\x11') + std::string(tail, '\x22');
  return RunTovani({{"A.BIN", kSource}, {"B.BIN", other}}, kOpen + "t" + "b.bin" + kCr + keys);
}

TEST(TovaniShow, BlockByBlockUntilTheShortLastOne) {
  struct Case {
    const char* what;
    int tail;  // bytes of B.BIN after its first block
    std::string keys;
    std::string first;   // the first byte shown; "" when the display ended
    std::string second;  // the byte at offset 30h (44 bytes end before it)
  };
  const std::vector<Case> cases = {
      {"block 1", 44, "", "11", "11"},
      {"block 2 of a 300-byte file: 44 bytes and zeros", 44, "x", "22", "00"},
      {"the key after the short block ends it", 44, "xx", "", ""},
      {"up on block 1 stays on block 1", 44, kUp, "11", "11"},
      {"left goes back", 256, "x" + kLeft, "11", "11"},
      {"up goes back", 256, "x" + kUp, "11", "11"},
      {"512 bytes: block 2 full", 256, "x", "22", "22"},
      {"512 bytes: an empty block 3", 256, "xx", "00", "00"},
      {"512 bytes: then the end", 256, "xxx", "", ""},
      {"ESC ends it", 256, kEsc, "", ""},
  };
  for (const Case& c : cases) {
    const sim::Result r = ShowOther(c.tail, c.keys);
    EXPECT_EQ(r.failure, "keys exhausted") << c.what;
    EXPECT_EQ(r.screen.Row(1).substr(31, 5), "A.BIN") << c.what;
    if (c.first.empty()) {
      // The current file's block again, and the command prompt.
      EXPECT_EQ(FirstByte(r.screen), "01") << c.what << r.screen.Dump();
      EXPECT_EQ(r.screen.Row(22), " Command :") << c.what;
      EXPECT_EQ(r.screen.Row(24), "") << c.what;
      continue;
    }
    EXPECT_EQ(FirstByte(r.screen), c.first) << c.what << r.screen.Dump();
    EXPECT_EQ(r.screen.Row(6).substr(5, 2), c.second) << c.what;
    // The block takes rows 2 to 21 and clears the rows below; the keys stay.
    EXPECT_EQ(r.screen.Row(22), "") << c.what;
    EXPECT_EQ(r.screen.Row(24), kKeyHelp) << c.what;
  }
}

TEST(TovaniShow, AFileThatIsNotThere) {
  sim::Result r = RunTovani({{"A.BIN", kSource}}, kOpen + "t" + "none.bin" + kCr);
  EXPECT_EQ(r.screen.Row(25), "FILE NOT FOUND");
  r = RunTovani({{"A.BIN", kSource}}, kOpen + "t" + "none.bin" + kCr + "x");
  EXPECT_EQ(r.screen.Row(25), "");
  EXPECT_EQ(r.screen.Row(23), "ファイル名:NONE.BIN");
  // ESC at the name: back to the current block.
  r = RunTovani({{"A.BIN", kSource}}, kOpen + "t" + kEsc);
  EXPECT_EQ(r.screen.Row(22), " Command :");
  EXPECT_EQ(FirstByte(r.screen), "01");
}

TEST(TovaniShow, AReadError) {
  sim::Setup s = BaseSetup("b.bin" + kCr);
  s.files = {{"B.BIN", "data"}};
  s.faults.readError = true;
  sim::Result r = sim::RunCode(s, [] { tovani::ShowOtherFile(); });
  EXPECT_EQ(r.failure, "keys exhausted");
  EXPECT_EQ(r.screen.Row(25), "READ ERROR");
  EXPECT_EQ(r.screen.Row(3), "") << "no block shown";
  s.keys += "x";
  r = sim::RunCode(s, [] { tovani::ShowOtherFile(); });
  EXPECT_EQ(r.failure, "") << "the display ends after the message";
  EXPECT_EQ(r.screen.Row(25), "");
}

}  // namespace
}  // namespace tovani_test
