// tovani's number conversion (N): the input is a list of texts (split at
// zero bytes), each typed into "DATA(Hex/Dec)" and ended with Enter. Every
// text must give the number the README's notations give, shown on row 24 in
// hex, signed and unsigned decimal, or the error message; ParseNumberText
// alone must read every text (any bytes, not only what the field lets
// through) the same way.
//
// The notations (README, "Number conversion"): after leading spaces, digits
// alone are decimal; a letter A-F makes the number hexadecimal, and so
// does an "H" (which ends it) after it or an "X", "x" or "$" before it (the
// number starts after it); reading stops at the first other character; a
// text that begins with any other character is not a number, nor is a
// number that does not fit in 32 bits.
#include <string.h>

#include <string>
#include <vector>

#include "screen.h"
#include "tovani_common.h"
#include "tv_jis.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// 1 decimal, 2 hexadecimal, -1 not a number.
int Expected(const std::string& text, uint32_t* value) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return -1;
  size_t start = i;
  bool hex = false, decided = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      decided = true;
    } else if (HexValue(c) >= 0) {
      hex = decided = true;
    } else if (c == 'X' || c == 'x' || c == '$') {
      hex = decided = true;
      start = i + 1;
      break;
    } else if (c == 'H') {
      hex = decided = true;
      break;
    } else {
      break;
    }
  }
  if (!decided) return -1;
  uint32_t v = 0;
  for (size_t k = start; k < text.size(); ++k) {
    const int d = HexValue(text[k]);
    if (d < 0 || (!hex && d > 9)) break;
    const uint64_t next = hex ? uint64_t{v} << 4 | static_cast<uint64_t>(d)
                              : uint64_t{v} * 10u + static_cast<uint64_t>(d);
    if (next > 0xFFFFFFFFu) return -1;
    v = static_cast<uint32_t>(next);
  }
  *value = v;
  return hex ? 2 : 1;
}

// Row 24 as the conversion leaves it for a text: the result line with the
// value written over it at columns 7, 24 and 43, or the message.
std::string ResultRow(int r, uint32_t v) {
  if (r < 0)
    return "\x93\xfc\x97\xcd\x83\x66\x81\x5b\x83\x5e\x82\xc9\x8c\xeb\x82\xe8\x82\xaa"
           "\x82\xa0\x82\xe8\x82\xdc\x82\xb7";  // 入力データに誤りがあります
  std::string row = "HEX :         H  DEC :             UINT :           ";
  char number[16];
  snprintf(number, sizeof number, "%08X", v);
  row.replace(6, strlen(number), number);
  snprintf(number, sizeof number, "%d", static_cast<int32_t>(v));
  row.replace(23, strlen(number), number);
  snprintf(number, sizeof number, "%u", v);
  row.replace(42, strlen(number), number);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// A field's text as InputField (kind "C") keeps it when the keys are typed
// one after another: capitals, ten characters with the cursor staying on
// the tenth, so that the next key types over it; a space deletes from the
// cursor to the end, so it drops that tenth character and is nothing
// otherwise (the cursor is past the text).
std::string AsTyped(const std::string& keys) {
  std::string text;
  bool second = false;
  for (char ch : keys) {
    uint8_t c = static_cast<uint8_t>(ch);
    const bool trail = second && c >= 0x40;
    second = false;
    if (c == ' ') {
      if (text.size() == 10) text.pop_back();
      continue;
    }
    if (!trail && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 0x20);
    if (text.size() == 10) text.pop_back();
    text += static_cast<char>(c);
    second = !trail && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> texts;
  for (size_t at = 0; at <= input.size() && texts.size() < 4;) {
    size_t end = input.find('\0', at);
    if (end == std::string::npos) end = input.size();
    texts.push_back(input.substr(at, end - at));
    at = end + 1;
  }

  // The parser alone, over any bytes.
  for (const std::string& t : texts) {
    uint32_t want = 0, got = 0;
    const int r = Expected(t, &want);
    const int parsed = tovani::ParseNumberText(t.c_str(), &got);
    if (parsed != r || (r > 0 && got != want))
      fuzz::Finding("\"%s\" read as %d, %08X; expected %d, %08X", t.c_str(), parsed, got, r, want);
  }

  // The N command: the texts typed one after another (without control
  // keys, which edit, so that the text typed is the text kept), each ended
  // with Enter; row 24 after the last of them, for the first one, two...
  // typed, and Enter on the empty field at the end.
  fuzz::Setup s = tovani_fuzz::BaseSetup();
  s.keepConsole = true;
  for (const std::string& t : texts) {
    std::string keys;
    for (char c : t) {
      if (static_cast<uint8_t>(c) >= 0x20 && c != 0x7F) keys += c;
    }
    const std::string text = AsTyped(keys);
    if (text.empty()) break;  // Enter on an empty field ends N
    s.keys += keys + "\r";
    fuzz::Setup run = s;
    run.keys += "\r";
    const fuzz::Outcome o = fuzz::Run(run, [] { tovani::NumberConversion(); });
    if (o.end != fuzz::End::kReturned) fuzz::Finding("N did not end on Enter in an empty field");
    console::Screen screen;
    screen.Feed(o.console);
    uint32_t v = 0;
    const std::string want = ResultRow(Expected(text, &v), v);
    if (screen.Row(24) != want)
      fuzz::Finding("\"%s\" shows \"%s\", expected \"%s\"", text.c_str(), screen.Row(24).c_str(),
                    want.c_str());
  }
  return 0;
}
