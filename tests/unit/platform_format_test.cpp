// The formatter both builds print with: texts longer than a 16-bit count
// still arrive whole, in a buffer, through a sink and on the console.
#include <gtest/gtest.h>
#include <stdarg.h>

#include <string>

#include "format.h"
#include "sim.h"

namespace {

void Append(void* context, const char* bytes, uint16_t count) {
  static_cast<std::string*>(context)->append(bytes, count);
}

std::string Formatted(const char* format, ...) {
  std::string out;
  va_list args;
  va_start(args, format);
  plat::FormatTo(Append, &out, format, args);
  va_end(args);
  return out;
}

TEST(Formatter, TextsLongerThanSixtyFourKilobytesArriveWhole) {
  const std::string big(100000, 'a');
  const std::string marked = big + "z";  // 100,001 bytes: not a multiple of any piece size
  EXPECT_EQ(Formatted("<%s>", marked.c_str()), "<" + marked + ">");
  EXPECT_EQ(Formatted("%70000s", "x"), std::string(69999, ' ') + "x");
  EXPECT_EQ(Formatted("%-70000s|", "x"), "x" + std::string(69999, ' ') + "|");
  EXPECT_EQ(Formatted(marked.c_str()), marked) << "a long run of the format itself";

  // In a buffer: cut to its size, never past it.
  char small[8];
  EXPECT_EQ(plat::Format(small, sizeof small, "%s", marked.c_str()), 7);
  EXPECT_EQ(std::string(small), "aaaaaaa");
}

TEST(Formatter, TheConsoleStreamWritesALongTextWhole) {
  const std::string big = std::string(70000, 'b') + "\n" + std::string(70000, 'c');
  const sim::Result r = sim::RunCode(sim::Setup{}, [&] { plat::Print("[%s]", big.c_str()); });
  EXPECT_EQ(r.console, "[" + std::string(70000, 'b') + "\r\n" + std::string(70000, 'c') + "]");
}

}  // namespace
