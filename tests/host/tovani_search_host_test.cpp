// build/host/tovani's search in a terminal on a slow disk (slow_disk.cpp):
// a search that runs for seconds shows how far it got on row 23 and stops
// on ESC; keys from a pipe are keys written beforehand, never taken for it.
#include <gtest/gtest.h>

#include <string>

#include "host_session.h"
#include "terminal_screen.h"

namespace host_test {
namespace {

const std::string kTovani = TOVANI_PROGRAM;
const std::string kEsc = "\x1b", kDown = "\x1b[B";
const std::string kSlowDisk = "LD_PRELOAD=" SLOW_DISK_PRELOAD;

// 16 MB: 128 of the Linux build's 128 KB reads, each 10 or 40 ms on the slow
// disk; the text at the file's end.
std::string BigFile() {
  std::string data(16 << 20, '.');
  data.replace(data.size() - 100, 3, "XYZ");
  return data;
}

TEST(TovaniSearchOnLinux, ALongSearchShowsHowFarItGotAndEscStopsIt) {
  TempFolder dir;
  dir.Write("big.bin", BigFile());
  PtySession s(Launch{{kTovani, "big.bin"}, dir.path(), {kSlowDisk, "AX_SLOW_READ_MS=40"}});
  auto rowHas = [&](int row, const std::string& text) {
    return s.ReadUntil(
        [&](const std::string& out) {
          return ScreenOf(out).Text(row).find(text) != std::string::npos;
        },
        10000);
  };
  ASSERT_TRUE(rowHas(22, " Command :")) << ScreenOf(s.output()).Dump();
  s.Send("2\r");
  ASSERT_TRUE(rowHas(1, "BLOCK = 2 ")) << ScreenOf(s.output()).Dump();
  const std::string block2 = ScreenOf(s.output()).Text(3);
  s.Send("fXYZ\r");
  ASSERT_TRUE(rowHas(23, "SEARCH BLOCK=")) << ScreenOf(s.output()).Dump();
  const TerminalScreen first = ScreenOf(s.output());
  EXPECT_NE(first.Text(23).find("/65536 "), std::string::npos) << first.Text(23);
  EXPECT_NE(first.Text(23).find("END:<ESC>"), std::string::npos) << first.Text(23);
  // It shows again, further on.
  ASSERT_TRUE(s.ReadUntil([&](const std::string& out) {
    const std::string row = ScreenOf(out).Text(23);
    return row.find("SEARCH BLOCK=") == 0 && row != first.Text(23);
  })) << ScreenOf(s.output()).Dump();
  s.Send(kEsc);
  ASSERT_TRUE(s.ReadUntil([](const std::string& out) {
    const TerminalScreen screen = ScreenOf(out);
    return screen.Text(22) == " Command :" && screen.Text(23).empty();
  })) << ScreenOf(s.output()).Dump();
  const TerminalScreen after = ScreenOf(s.output());
  EXPECT_NE(after.Text(1).find("BLOCK = 2 "), std::string::npos) << after.Dump();
  EXPECT_EQ(after.Text(3), block2) << "the block shown is the one before the search";
  EXPECT_EQ(after.Text(2).find("READ ERROR"), std::string::npos);
  s.Send("q" + kEsc);
  EXPECT_EQ(s.Wait(10000), 0);
}

// Piped keys: ESC right after the text is for the match, not for the
// search, which runs to the file's end and finds it.
TEST(TovaniSearchOnLinux, PipedKeysAreNotTakenForAStop) {
  TempFolder dir;
  dir.Write("big.bin", BigFile());
  const PipeResult p =
      RunWithPipes(Launch{{kTovani, "big.bin"}, dir.path(), {kSlowDisk, "AX_SLOW_READ_MS=10"}},
                   "fXYZ\r" + kEsc + "q" + kEsc, 20000);
  EXPECT_EQ(p.status, 0);
  EXPECT_NE(p.output.find("SEARCH BLOCK="), std::string::npos) << "the search ran long";
  EXPECT_NE(p.output.find("INDEX=9C"), std::string::npos) << Visible(p.output.substr(0, 400));
}

}  // namespace
}  // namespace host_test
