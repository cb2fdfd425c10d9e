// tovani's search text and its escapes: the input (after a flags byte and a
// length byte) is a text typed after "Search String" and the file it is
// looked for in. Every match is stepped through with the right arrow; the
// offsets shown after "INDEX=" must be those of the text the README's
// escapes give, found in the file as F or S compares. Then the search core
// alone (FarFindText over a window holding the file's first bytes) must
// find, from every start, the place a plain search finds.
//
// Input: flags, length, the typed text (length bytes, its control bytes and
// zero bytes left out, at most 31: the field keeps 31), then the file.
//   flags bit 0: S (capitals and small letters alike), else F
//         bit 1: the file starts 32 KB less (bits 2-7) bytes of filler (the
//                byte after the text) in front, so that its bytes reach
//                the end of the first 32 KB window and the next one
//
// The escapes (README, "Search"): "\xHH" and "\XHH" a byte of two hex
// digits, one digit at the end of the text that digit, the byte 00 ends the
// text; "\\" a backslash; "\" and another character that character; the
// byte after a Shift-JIS first byte (80h-9Fh, E0h-FFh) is part of its
// character and never an escape. A hex digit is "0"-"9", and any other
// character counts its low four bits plus 9 ("A"-"F" and "a"-"f" are 10-15).
#include <algorithm>
#include <string>
#include <vector>

#include "tovani_common.h"
#include "tv_main.h"

namespace {

bool IsLead(uint8_t b) { return (b >= 0x80 && b <= 0x9F) || b >= 0xE0; }

uint8_t Digit(uint8_t c) { return c >= '0' && c <= '9' ? c - '0' : (c & 0x0F) + 9; }

std::string Parsed(const std::string& typed) {
  std::string out;
  for (size_t i = 0; i < typed.size();) {
    const uint8_t c = typed[i];
    if (IsLead(c)) {
      out += typed.substr(i, 2);
      i += 2;
    } else if (c != '\\') {
      out += static_cast<char>(c);
      ++i;
    } else if (i + 1 < typed.size() && typed[i + 1] == '\\') {
      out += '\\';
      i += 2;
    } else if (i + 1 < typed.size() && (typed[i + 1] == 'x' || typed[i + 1] == 'X')) {
      i += 2;
      if (i == typed.size()) break;
      uint8_t v = Digit(typed[i++]);
      if (i < typed.size()) v = static_cast<uint8_t>(v * 16 + Digit(typed[i++]));
      if (v == 0) break;
      out += static_cast<char>(v);
    } else {
      ++i;  // the backslash goes; the next character is taken as typed
    }
  }
  return out;
}

// The text with the ASCII letters in the other case, for S: a byte after a
// first byte stays as it is.
std::string OtherCase(const std::string& text) {
  std::string other = text;
  for (size_t k = 0; k < other.size(); ++k) {
    const uint8_t b = other[k];
    if (IsLead(b) && k + 1 < other.size()) {
      ++k;
    } else if (b >= 'a' && b <= 'z') {
      other[k] = static_cast<char>(b - 0x20);
    } else if (b >= 'A' && b <= 'Z') {
      other[k] = static_cast<char>(b + 0x20);
    }
  }
  return other;
}

std::vector<size_t> Matches(const std::string& file, const std::string& text,
                            const std::string& other) {
  std::vector<size_t> at;
  if (text.empty()) return at;
  for (size_t i = 0; i + text.size() <= file.size(); ++i) {
    size_t k = 0;
    while (k < text.size() && (file[i + k] == text[k] || file[i + k] == other[k])) ++k;
    if (k == text.size()) at.push_back(i);
  }
  return at;
}

// The offsets after every "INDEX=" at row 23, column 1 (two hex digits
// each). The cursor is sent there by an escape sequence, which neither the
// dump of the file's bytes nor the typed text can hold.
std::vector<int> ShownOffsets(const std::string& console) {
  static const std::string kIndex = "\x1b[23;01HINDEX=";
  std::vector<int> shown;
  for (size_t at = console.find(kIndex); at != std::string::npos;
       at = console.find(kIndex, at + 1)) {
    shown.push_back(
        static_cast<int>(strtol(console.substr(at + kIndex.size(), 2).c_str(), nullptr, 16)));
  }
  return shown;
}

constexpr size_t kSteps = 40;  // right arrows after the text

// The search core on a window of the file's first 32 KB (and the text's
// overlap after it) against the plain search, from every start.
void CompareTheCore(const std::string& file, const std::string& text, const std::string& other) {
  constexpr uint32_t kWindow = 32768;
  const uint32_t size = kWindow + plat::kFarTextLongest;
  std::string window = file.substr(0, size);
  window.resize(size, '\0');
  uint8_t bytes[plat::kFarTextLongest], fold[plat::kFarTextLongest];
  for (size_t k = 0; k < text.size(); ++k) {
    bytes[k] = static_cast<uint8_t>(text[k]);
    fold[k] = static_cast<uint8_t>(text[k] ^ other[k]);  // 20h for a letter of S, else 0
  }
  std::vector<size_t> at = Matches(window, text, other);
  const uint32_t end = kWindow;
  fuzz::Run(tovani_fuzz::BaseSetup(), [&] {
    const int block = plat::MemoryAllocate(size / 16);
    if (block < 0) fuzz::Finding("no memory for a window");
    plat::FarPut(static_cast<uint16_t>(block), 0, window.data(), size);
    plat::FarText prepared;
    plat::PrepareFarText(&prepared, bytes, fold, static_cast<uint16_t>(text.size()));
    // Each match is found from the start after the last one, from the
    // middle and from itself; past the last one nothing is.
    auto check = [&](uint32_t from) {
      const auto next = std::lower_bound(at.begin(), at.end(), from);
      const int expected = next != at.end() && *next < end ? static_cast<int>(*next) : -1;
      const int got = plat::FarFindText(static_cast<uint16_t>(block), from, end, prepared);
      if (got != expected)
        fuzz::Finding("the core from %u found %d, the plain search %d", from, got, expected);
      return got;
    };
    for (uint32_t from = 0; from < end;) {
      const int got = check(from);
      if (got < 0) {
        check(end - 1);
        break;
      }
      check((from + static_cast<uint32_t>(got)) / 2);
      check(static_cast<uint32_t>(got));
      from = static_cast<uint32_t>(got) + 1;
    }
    plat::MemoryFree(static_cast<uint16_t>(block));
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t flags = in.Byte();
  const uint8_t length = in.Byte();
  std::string typed;
  for (char c : in.Take(length)) {
    if (static_cast<uint8_t>(c) >= 0x20 && c != 0x7F && typed.size() < 31) typed += c;
  }
  std::string file = in.Rest();
  if (flags & 2) {
    const size_t filler = 32768 - (flags >> 2);
    file = std::string(filler, file.empty() ? 'x' : file[0]) + file;
  }
  const bool ignoreCase = flags & 1;

  fuzz::Setup s = tovani_fuzz::BaseSetup();
  s.files = {{"FILE.DAT", file}};
  s.keepConsole = true;
  s.keys = typed + "\r";
  for (size_t i = 0; i < kSteps; ++i) s.keys += std::string("\0\x4d", 2);
  s.keys += "x";

  tovani::BlockNumber block = 0;
  const fuzz::Outcome o = fuzz::Run(s, [&] {
    tovani::CurrentFile.handle = plat::FileOpen("FILE.DAT", plat::kOpenReadWrite);
    tovani::EmptyPatchStore();
    block = tovani::Search(tovani::CurrentFile.handle, 1, tovani::CurrentFile.buffer, ignoreCase);
  });

  const std::string text = Parsed(typed);
  const std::vector<size_t> matches = Matches(file, text, ignoreCase ? OtherCase(text) : text);
  const std::vector<int> shown = ShownOffsets(o.console);
  const size_t expected = std::min(matches.size(), kSteps + 1);
  if (shown.size() != expected) {
    fuzz::Finding("\"%s\" (%zu bytes parsed): %zu matches shown, %zu expected", typed.c_str(),
                  text.size(), shown.size(), expected);
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != static_cast<int>(matches[i] % 256))
      fuzz::Finding("match %zu shown at %02X, expected at %02zX", i + 1, shown[i],
                    matches[i] % 256);
  }
  if (matches.size() <= kSteps) {
    if (o.end != fuzz::End::kReturned) fuzz::Finding("the search did not end after its last match");
    const tovani::BlockNumber last =
        matches.empty() ? 1 : static_cast<tovani::BlockNumber>(matches.back() / 256 + 1);
    if (block != last) fuzz::Finding("the search ended on block %d, expected %d", block, last);
    const char* end = text.empty() ? nullptr : matches.empty() ? "NOT FOUND" : "NO MORE";
    if (end != nullptr && o.console.find(end) == std::string::npos)
      fuzz::Finding("no %s after the search", end);
  }
  if (!text.empty() && text.size() <= plat::kFarTextLongest)
    CompareTheCore(file, text, ignoreCase ? OtherCase(text) : text);
  return 0;
}
