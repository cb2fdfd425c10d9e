// tovani's block formatting: the input is a mode byte and a block (256
// bytes, zeros after the input's end, as a short last block shows). In every
// mode FormatBlock must give the rows the README describes, and the dump,
// the one-block print and the wide print must draw them without sending
// the console a control byte or the cursor off the screen.
//
// The rows (README, "tovani" and "Settings"): sixteen bytes a row as " HH"
// with one more space before the ninth; the text column shows a byte
// 20h-7Eh or A1h-DFh as itself and every other byte as "."; in mode K a
// Shift-JIS character (first byte 81h-9Fh or E0h-FDh, second 40h-7Eh or
// 80h-FCh) as its two bytes, in mode J two bytes 21h-7Eh each as the kanji
// of that JIS code; a character takes the cells of both its bytes, one that
// starts in a row's last cell runs over into a 17th, and the next row shows
// "." for its second byte. A row of 16 cells ends with a space. The last
// byte of the block starts no character.
#include <string.h>

#include <string>

#include "tovani_common.h"
#include "tv_dump.h"
#include "tv_edump.h"

namespace {

constexpr char kModes[] = {'A', 'K', 'J'};

bool Shown(uint8_t b) { return (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF); }

bool IsSjisPair(uint8_t a, uint8_t b) {
  return ((a >= 0x81 && a <= 0x9F) || (a >= 0xE0 && a <= 0xFD)) &&
         ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC));
}

bool IsJis(uint8_t b) { return b >= 0x21 && b <= 0x7E; }

// The Shift-JIS code of a JIS code (both bytes 21h-7Eh).
std::string JisKanji(uint8_t j1, uint8_t j2) {
  const uint8_t s1 = static_cast<uint8_t>(((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0));
  uint8_t s2;
  if (j1 & 1) {
    s2 = static_cast<uint8_t>(j2 + (j2 >= 0x60 ? 0x20 : 0x1F));
  } else {
    s2 = static_cast<uint8_t>(j2 + 0x7E);
  }
  return std::string{static_cast<char>(s1), static_cast<char>(s2)};
}

std::string HexRow(const uint8_t* row) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (int c = 0; c < 16; ++c) {
    if (c == 8) out += ' ';
    out += ' ';
    out += digits[row[c] >> 4];
    out += digits[row[c] & 15];
  }
  return out;
}

// The text column of every row, in `mode`.
void TextRows(const uint8_t* block, char mode, std::string rows[16]) {
  bool carry = false;
  for (int r = 0; r < 16; ++r) {
    std::string& t = rows[r];
    t.clear();
    for (int c = 0; c < 16;) {
      const int at = 16 * r + c;
      if (carry) {
        t += '.';
        carry = false;
        ++c;
        continue;
      }
      const uint8_t a = block[at];
      const uint8_t b = at < 255 ? block[at + 1] : 0;
      bool pair = false;
      if (at < 255 && mode == 'K' && IsSjisPair(a, b)) {
        t += static_cast<char>(a);
        t += static_cast<char>(b);
        pair = true;
      } else if (at < 255 && mode == 'J' && IsJis(a) && IsJis(b)) {
        t += JisKanji(a, b);
        pair = true;
      }
      if (!pair) {
        t += Shown(a) ? static_cast<char>(a) : '.';
        ++c;
        continue;
      }
      if (c == 15) carry = true;
      c += 2;
    }
    if (t.size() == 16) t += ' ';
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const char mode = kModes[in.Byte() % 3];
  uint8_t block[tovani::kBlockBytes] = {};
  const std::string bytes = in.Take(tovani::kBlockBytes);
  memcpy(block, bytes.data(), bytes.size());

  fuzz::Setup s = tovani_fuzz::BaseSetup();
  static tovani::FormattedBlock out;
  const fuzz::Outcome o = fuzz::Run(s, [&] {
    tovani::DumpMode = mode;
    tovani::FormatBlock(block, &out);
    tovani::ShowBlock(block);
    tovani::PrintOneBlock(block, 1);
    tovani::PrintWideBlock(block, 32767);
  });
  if (o.end != fuzz::End::kReturned) fuzz::Finding("formatting a block ended the program");

  std::string text[16];
  TextRows(block, mode, text);
  for (int r = 0; r < 16; ++r) {
    const std::string hex(out.hex[r], tovani::kHexLineBytes);
    if (hex != HexRow(block + 16 * r))
      fuzz::Finding("mode %c, row %d: hex \"%s\", expected \"%s\"", mode, r, hex.c_str(),
                    HexRow(block + 16 * r).c_str());
    const std::string shown(out.text[r], tovani::kTextLineBytes);
    if (shown != text[r])
      fuzz::Finding("mode %c, row %d: text \"%s\", expected \"%s\"", mode, r, shown.c_str(),
                    text[r].c_str());
  }
  return 0;
}
