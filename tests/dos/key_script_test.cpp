// The key-script encoder: the bytes the cases press, and the lines it
// refuses rather than pressing something else.
#include "key_script.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Expected bytes that contain 00h are built with an explicit length: three times 00h 50h and one
// 1Bh make the 7 of the second case. Without it the string would end at its first NUL.
TEST(KeyScript, WordsBecomeTheBytesDosReads) {
  struct Case {
    const char* words;
    std::string bytes;
  } cases[] = {
      {R"("sample.bin" Enter)", "sample.bin\r"},
      {"Down*3 Esc", std::string("\0P\0P\0P\x1b", 7)},
      {"Ctrl-Z Ctrl-B BS Tab Space", "\x1a\x02\b\t "},
      {"F1 F10 F12 Shift-Tab", std::string("\0;\0D\0\x86\0\x0f", 8)},
      {"x00 x7f xFC", std::string("\0\x7f\xfc", 3)},
      // Escapes inside a text; a kanji whose second byte is 5Ch stays whole.
      {R"("f\\x78\"y表")", "f\\x78\"y\x95\x5c"},
      {R"("ｶﾀ日")", "\xb6\xc0\x93\xfa"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // Fresh strings for each case, because EncodeKeys appends and would otherwise carry over the
    // bytes of the case before.
    std::string bytes, error;
    EXPECT_TRUE(key_script::EncodeKeys(c.words, &bytes, &error)) << c.words << ": " << error;
    EXPECT_EQ(bytes, c.bytes) << c.words;
  }
}

// The messages are compared whole, so rewording one in the encoder means changing it here too. The
// counts 0 and 201 lie just outside the accepted range on either side.
TEST(KeyScript, BadWordsAreRefusedWithTheReason) {
  struct Case {
    const char* words;
    const char* error;
  } cases[] = {
      {"Entr", "no key named Entr"},
      {"F13", "no key named F13"},
      {"Ctrl-a", "no key named Ctrl-a"},
      {R"("open)", "a text without its closing quote"},
      {"Down*0", "a repeat count of 1 to 200 after *"},
      {"Down*201", "a repeat count of 1 to 200 after *"},
  };
  for (const Case& c : cases) {
    std::string bytes, error;
    EXPECT_FALSE(key_script::EncodeKeys(c.words, &bytes, &error)) << c.words;
    EXPECT_EQ(error, c.error) << c.words;
  }
}

TEST(KeyScript, AScriptIsCommentsAndKeysLines) {
  std::string bytes, error;
  ASSERT_TRUE(key_script::EncodeScript("# what the case is for\r\n\nkeys \"a\" Enter\r\n"
                                       "  # indented\n\tkeys Up\n",
                                       &bytes, &error))
      << error;
  // Four bytes from two keys lines: "a", the carriage return, then 00h 48h for Up. The CRLF
  // endings, the blank line and the indented comment add nothing.
  EXPECT_EQ(bytes, std::string("a\r\0H", 4));
  bytes.clear();
  EXPECT_FALSE(key_script::EncodeScript("keys \"a\"\ntype b\n", &bytes, &error));
  EXPECT_EQ(error, "2: unknown step 'type' (a key script has keys lines)");
  // The bad key is on the second line, and the comment above it is counted: the error must begin
  // with 2.
  EXPECT_FALSE(key_script::EncodeScript("# one\nkeys Nope\n", &bytes, &error));
  EXPECT_EQ(error, "2: no key named Nope");
}

}  // namespace
