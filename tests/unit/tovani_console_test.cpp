// tovani's console layer: cursor positions, colours in both settings, keys
// through the extended-key table, the pushback slot and the status poll.
#include <string>
#include <vector>

#include "tovani_fixture.h"

namespace tovani_test {
namespace {

// Numbers below ten are padded with a zero, so Locate(3, 7) must send 03;07. The last call goes to
// the bottom right corner, and the two cursor checks then confirm that the row is sent first and
// that counting starts at 1.
TEST(TovaniConsole, LocateAlwaysWritesTwoDigitsEach) {
  const sim::Result r = sim::RunCode({}, [] {
    tovani::Locate(1, 56);
    tovani::Locate(3, 7);
    tovani::Locate(25, 80);
  });
  EXPECT_EQ(Visible(r.console), Visible("\x1b[01;56H\x1b[03;07H\x1b[25;80H"));
  EXPECT_EQ(r.screen.CursorRow(), 25);
  EXPECT_EQ(r.screen.CursorCol(), 80);
}

// Both ways to end a line send CR and LF. The second argument of PutText is an upper limit: "bcd"
// with 2 gives "bc", while "e\0f" with 3 gives just "e". Without it the text goes out up to its
// zero byte.
TEST(TovaniConsole, LineEndsAndTexts) {
  const sim::Result r = sim::RunCode({}, [] {
    tovani::PutNewLine();
    tovani::PutChar('\n');
    tovani::PutChar('a');
    tovani::PutText("bcd", 2);
    tovani::PutText("e\0f", 3);  // stops at the zero byte
    tovani::PutText("gh");
  });
  EXPECT_EQ(Visible(r.console), Visible("\r\n\r\nabcegh"));
}

// In colour, 3xh sets the text and 4xh the background, and the low digit picks the same colour in
// both: 32h sends 31 and 42h sends 41. On monochrome the text codes tested send nothing, 48h
// returns to normal video and the other background codes give reverse.
TEST(TovaniConsole, SetColorInBothSettings) {
  struct Case {
    char mode;
    uint8_t code;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {'M', 0x36, ""},         {'M', 0x37, ""},         {'M', 0x42, "\x1b[7m"},
      {'M', 0x47, "\x1b[7m"},  {'M', 0x41, "\x1b[7m"},  {'M', 0x48, "\x1b[0m"},
      {'C', 0x31, "\x1b[34m"}, {'C', 0x32, "\x1b[31m"}, {'C', 0x33, "\x1b[35m"},
      {'C', 0x34, "\x1b[32m"}, {'C', 0x35, "\x1b[36m"}, {'C', 0x36, "\x1b[33m"},
      {'C', 0x37, "\x1b[37m"}, {'C', 0x38, "\x1b[30m"}, {'C', 0x41, "\x1b[44m"},
      {'C', 0x42, "\x1b[41m"}, {'C', 0x47, "\x1b[47m"}, {'C', 0x48, "\x1b[40m"},
      {'X', 0x42, "\x1b[41m"},  // anything but "M" is colour
  };
  for (const Case& c : cases) {
    const sim::Result r = sim::RunCode({}, [&c] {
      tovani::ColorMode = c.mode;
      tovani::SetColor(c.code);
    });
    EXPECT_EQ(Visible(r.console), Visible(c.bytes)) << c.mode << " " << std::hex << int(c.code);
  }
}

TEST(TovaniConsole, ErrorsAndLabelsInReverseOnMonochromeAndInColourOtherwise) {
  for (const char mode : {'M', 'C'}) {
    const sim::Result r = sim::RunCode({}, [mode] {
      tovani::ColorMode = mode;
      tovani::ShowError("FILE NOT FOUND");
      tovani::ShowLabel(22, 1, " Command ");
      tovani::PutText("x");
    });
    EXPECT_EQ(r.screen.Row(2), "FILE NOT FOUND");
    // The label fills columns 1 to 9. ShowLabel adds the colon in column 10 itself and leaves the
    // cursor in column 11, where the x lands.
    EXPECT_EQ(r.screen.Row(22), " Command :x");
    if (mode == 'M') {
      EXPECT_TRUE(r.screen.Reverse(2, 1));
      EXPECT_TRUE(r.screen.Reverse(22, 9));
      EXPECT_FALSE(r.screen.Reverse(22, 10)) << "the colon is in normal video";
    } else {
      // The high digit of an attribute is the background and the low digit the text. The colon
      // must be back at 07h, or the label's blue would run on into what is typed after it.
      EXPECT_EQ(r.screen.At(2, 1).attr, 0x47) << "white on red";
      EXPECT_EQ(r.screen.At(22, 1).attr, 0x17) << "white on blue";
      EXPECT_EQ(r.screen.At(22, 10).attr, 0x07);
    }
  }
}

// Every extended key of the table, a function key that is not in it, and
// the ordinary keys that give the same codes.
TEST(TovaniConsole, KeyTableAndOrdinaryKeys) {
  struct Case {
    std::string keys;
    int code;
  };
  const std::vector<Case> cases = {
      {kLeft, 0x08}, {kUp, 0x0B},    {kDown, 0x0A},  {kRight, 0x0C}, {kIns, 0x12}, {kDel, 0x7F},
      {kHome, 0x1E}, {kEnd, 0x00},   {kPgUp, 0x0A},  {kPgDn, 0x0B},  {kF1, 0x00},  {"\x08", 0x08},
      {"a", 0x61},   {"\x03", 0x03}, {"\x1a", 0x1A}, {"\x88", 0x88},
  };
  for (const Case& c : cases) {
    sim::Setup s;
    // The second GetKey must return this "!" (33). If an extended key left its second byte unread,
    // that byte would turn up here instead.
    s.keys = c.keys + "!";
    const Reported r = RunReported(s, [] {
      const int code = tovani::GetKey();
      const int next = tovani::GetKey();
      Report(std::to_string(code) + " " + std::to_string(next));
    });
    EXPECT_EQ(r.report, std::to_string(c.code) + " 33") << Visible(c.keys);
  }
}

// The expected report reads in order: 0 for the accepted x, -1 for the refused y, x from the slot
// ahead of a from the keyboard, + for the waiting b, - because b is gone, and - again because a
// pushed back zero does not count as a key.
TEST(TovaniConsole, PushbackSlotAndPolling) {
  sim::Setup s;
  s.keys = "ab";
  const Reported r = RunReported(s, [] {
    std::string out;
    out += std::to_string(tovani::UngetKey('x'));
    out += std::to_string(tovani::UngetKey('y'));  // the slot is full: refused
    out += static_cast<char>(tovani::GetKey());
    out += static_cast<char>(tovani::GetKey());
    out += tovani::PollKey(1) ? "+" : "-";  // "b" is waiting: read and dropped
    out += tovani::PollKey(50) ? "+" : "-";
    tovani::UngetKey(0);  // lost
    out += tovani::PollKey(5) ? "+" : "-";
    Report(out);
  });
  EXPECT_EQ(r.report, "0-1xa+--");
}

}  // namespace
}  // namespace tovani_test
