// The console's mender on the consoles people run the DOS build on: the
// simulated machine's console device with the AX's rules, DOSBox 0.74's and
// DOSBox-X's. Whatever a program writes, the screen must come out as the AX
// console shows the same bytes, and the AX console must get the bytes
// exactly as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "consoles.h"
#include "platform.h"
#include "sim.h"

namespace {

using sim::Console;
using test_common::Cells;
using test_common::ConsoleName;

// A screen full of text: rows 1-24 of "rNN" and letters, in white on blue
// from row 13 on, so that a blank where text should be and a wrong colour
// both show.
std::string TextScreen() {
  std::string bytes = "\x1b[2J";
  for (int row = 1; row <= 24; ++row) {
    if (row == 13) bytes += "\x1b[37;44m";
    char line[96];
    snprintf(line, sizeof line, "r%02d abcdefghijklmnopqrstuvwxyz 0123456789 ABCDEFGHIJKLMNOP\r\n",
             row);
    bytes += line;
  }
  return bytes + "\x1b[0m";
}

// Writes the pieces one ConsoleWrite each, or byte by byte through
// ConsoleDirect (DOS 06h), as tovani writes.
sim::Result Write(Console console, const std::vector<std::string>& pieces, bool direct = false,
                  long memoryParagraphs = 0x9000) {
  sim::Setup s;
  s.console = console;
  s.memoryParagraphs = memoryParagraphs;
  return sim::RunCode(s, [&] {
    for (const std::string& piece : pieces) {
      if (direct) {
        for (char c : piece) plat::ConsoleDirect(static_cast<uint8_t>(c));
      } else {
        plat::ConsoleWrite(piece.data(), static_cast<uint16_t>(piece.size()));
      }
    }
  });
}

std::string Joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const std::string& p : pieces) all += p;
  return all;
}

struct Case {
  const char* what;
  std::vector<std::string> pieces;
};

// Each sequence where a wrong console would show it, and the ways a program
// sends it: whole, split over writes, twice (the second time rewritten at
// once), after a first time that tells nothing.
const std::vector<Case> kCases = {
    {"0J mid-screen", {TextScreen(), "\x1b[10;20H\x1b[0J", "after"}},
    {"J without its 0", {TextScreen(), "\x1b[10;20H\x1b[J", "after"}},
    {"0J in coloured rows, the pen coloured", {TextScreen(), "\x1b[20;5H\x1b[33;41m\x1b[0J", "x"}},
    {"0J on the last row", {TextScreen(), "\x1b[25;40H\x1b[0J", "x"}},
    {"1J mid-screen", {TextScreen(), "\x1b[12;30H\x1b[1J", "after"}},
    {"1J in the last column", {TextScreen(), "\x1b[12;80H\x1b[1J", "x"}},
    {"0J split over three writes", {TextScreen(), "\x1b[10;20H\x1b", "[0", "J", "after"}},
    {"0J twice", {TextScreen(), "\x1b[10;20H\x1b[0J", "one", "\x1b[5;1H\x1b[0J", "two"}},
    {"0J first at home, then mid-screen",
     {"\x1b[H\x1b[0J", TextScreen(), "\x1b[10;20H\x1b[0J", "after"}},
    {"2K mid-line", {TextScreen(), "\x1b[7;30H\x1b[2K", "after"}},
    {"2K in coloured text", {TextScreen(), "\x1b[15;9H\x1b[2K", "x"}},
    {"2K twice", {TextScreen(), "\x1b[7;30H\x1b[2K", "\x1b[9;3H\x1b[2K", "x"}},
    {"2K in column 1, then mid-line", {TextScreen(), "\x1b[7;1H\x1b[2K", "\x1b[9;3H\x1b[2K", "x"}},
    {"2K on a blank row, then on text",
     {TextScreen(), "\x1b[25;10H\x1b[2K", "\x1b[3;50H\x1b[2K", "x"}},
    {"1L mid-screen", {TextScreen(), "\x1b[5;10H\x1b[1L", "inserted"}},
    {"L without a count, twice", {TextScreen(), "\x1b[1;1H\x1b[L", "a", "\x1b[1;1H\x1b[L", "b"}},
    {"3L", {TextScreen(), "\x1b[20;1H\x1b[3L", "x"}},
    {"1L on the last row", {TextScreen(), "\x1b[25;1H\x1b[1L", "x"}},
    {"1L on blank rows, then on text",
     {TextScreen(), "\x1b[25;1H\x1b[1L", "\x1b[2;1H\x1b[1L", "x"}},
    {"all three, kanji around them",
     {TextScreen(), "\x1b[6;11H\x93\xfa\x96\x7b\x1b[2K\x93\xfa", "\x1b[8;1H\x1b[1L\xb1\xb2",
      "\x1b[16;3H\x1b[0J\x96\x7b"}},
    {"text after ESC[0m over reversed cells",
     {TextScreen(), "\x1b[3;1H\x1b[7m reversed \x1b[0m:", "\x1b[3;1Hplain again", "\x1b[4;1Hmore"}},
    {"text after ESC[m and ESC[1;0m over coloured cells",
     {TextScreen(), "\x1b[14;5H\x1b[m\x1b[14;5Hab", "\x1b[15;5H\x1b[1;0mcd\x1b[7mrev\x1b[0mef"}},
    {"kanji and controls after ESC[0m, then ASCII",
     {TextScreen(), "\x1b[20;1H\x1b[0m\x93\xfa\x96\x7b\r\n\xb1 ok"}},
    {"text after ESC[0m over white cells, then over coloured ones",
     {TextScreen(), "\x1b[0m\x1b[2;1Hwhite", "\x1b[13;1Hblue row", "\x1b[0m\x1b[16;1Hagain"}},
    {"other sequences untouched",
     {TextScreen(), "\x1b[3;5H\x1b[0K\x1b[1M\x1b[2J\x1b[1;2;3;4;5;6;7;8;9;10m\x1b[4;4Hx"}},
};

TEST(Mender, EveryConsoleShowsTheAxScreen) {
  for (const Case& c : kCases) {
    const sim::Result ax = Write(Console::kRedirected, c.pieces);
    for (const Console console : test_common::kConsoles) {
      for (const bool direct : {false, true}) {
        const sim::Result r = Write(console, c.pieces, direct);
        EXPECT_EQ(Cells(r.screen), Cells(ax.screen))
            << c.what << " on " << ConsoleName(console) << (direct ? " (06h)" : "")
            << "\n--- as the AX shows it\n"
            << ax.screen.Dump() << "--- here\n"
            << r.screen.Dump();
      }
    }
  }
}

TEST(Mender, TheAxConsoleGetsEveryByteAsWritten) {
  for (const Case& c : kCases) {
    for (const bool direct : {false, true}) {
      const sim::Result r = Write(Console::kAx, c.pieces, direct);
      EXPECT_EQ(r.console, Joined(c.pieces)) << c.what << (direct ? " (06h)" : "");
      // By the service the program used: nothing moves from 06h to 40h.
      for (const auto& w : r.writes)
        EXPECT_EQ(w.first, direct ? sim::Service::kDirect : sim::Service::kWriteHandle) << c.what;
    }
  }
}

// Once a console has shown it does not honour a sequence, it gets the
// rewritten form: the sequence itself is sent the first time only.
TEST(Mender, AConsoleThatGetsASequenceWrongGetsItOnceOnly) {
  const struct {
    Console console;
    std::string sequence;
    int sent;  // times the sequence reaches the console
  } cases[] = {
      {Console::kDosBox, "\x1b[0J", 1},  {Console::kDosBox, "\x1b[2K", 1},
      {Console::kDosBox, "\x1b[1L", 1},  {Console::kDosBoxX, "\x1b[0J", 1},
      {Console::kDosBoxX, "\x1b[2K", 1}, {Console::kDosBoxX, "\x1b[1L", 3},
  };
  for (const auto& c : cases) {
    std::vector<std::string> pieces = {TextScreen()};
    for (int row : {4, 9, 14}) pieces.push_back("\x1b[" + std::to_string(row) + ";7H" + c.sequence);
    const std::string bytes = Write(c.console, pieces).console;
    int sent = 0;
    for (size_t at = bytes.find(c.sequence); at != std::string::npos;
         at = bytes.find(c.sequence, at + 1))
      ++sent;
    EXPECT_EQ(sent, c.sent) << ConsoleName(c.console) << " " << c.sequence.substr(1);
  }
}

// Without memory for the copy of the cells, an erase cannot be looked at: it
// is sent rewritten, and the screen is still the AX's.
TEST(Mender, WithoutMemoryTheRewrittenFormStillShowsTheAxScreen) {
  const std::vector<std::string> pieces = {TextScreen(), "\x1b[10;20H\x1b[0J", "after",
                                           "\x1b[3;3H\x1b[1L", "ins"};
  const sim::Result ax = Write(Console::kRedirected, pieces);
  for (const Console console : test_common::kConsoles) {
    const sim::Result r = Write(console, pieces, false, 0);
    EXPECT_EQ(Cells(r.screen), Cells(ax.screen)) << ConsoleName(console) << "\n" << r.screen.Dump();
  }
}

// A sequence left open goes to the console as it stands before a child
// program writes, so the child's bytes come after it, in order.
TEST(Mender, AnOpenSequenceGoesOutBeforeAChildWrites) {
  sim::Setup s;
  s.console = Console::kDosBox;
  s.children.push_back(sim::ChildScript{0, "child\r\n", ""});
  const sim::Result r = sim::RunCode(s, [] {
    plat::ConsoleWrite("ab\x1b[3", 5);
    plat::Exec("C:\\COMMAND.COM", "/C echo child");
    plat::ConsoleWrite("1mcd", 4);
  });
  EXPECT_EQ(r.console, "ab\x1b[3child\r\n1mcd");
}

}  // namespace
