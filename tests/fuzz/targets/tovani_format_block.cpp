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
// byte of the block starts no character. Mode E (EUC-JP): two bytes A1h-FEh
// as the kanji of that JIS code (the bytes less 80h), 8Eh and A1h-DFh as
// that katakana and ".", 8Fh and two bytes A1h-FEh as "?" and two dots;
// other bytes from 80h on as ".". Mode U (UTF-8, the well-formed sequences
// of the Unicode standard): a character of two or three bytes as its glyph
// in the cells the screen gives it, then "." for its bytes' other cells; a
// control (below A0h) as dots, one of four bytes or one the screen cannot
// show as "?" and dots; a wide glyph whose first byte is in a row's last
// cell shows at the start of the next row after a "."; every row keeps to
// 16 cells.
#include <string.h>

#include <string>

#include "tovani_common.h"
#include "tv_dump.h"
#include "tv_edump.h"

namespace {

constexpr char kModes[] = {'A', 'K', 'J', 'E', 'U'};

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

// The bytes of the well-formed UTF-8 sequence at p (at most `left`), 0
// when none starts there.
int Utf8Sequence(const uint8_t* p, int left) {
  struct Form {
    uint8_t first, last, second, secondLast;
    int bytes;
  };
  static const Form kForms[] = {
      {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
      {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
      {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
  };
  for (const Form& f : kForms) {
    if (p[0] < f.first || p[0] > f.last) continue;
    if (f.bytes > left || p[1] < f.second || p[1] > f.secondLast) return 0;
    for (int i = 2; i < f.bytes; ++i)
      if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return f.bytes;
  }
  return 0;
}

uint32_t Utf8Value(const uint8_t* p, int bytes) {
  uint32_t c = p[0] & (bytes == 2 ? 0x1F : bytes == 3 ? 0x0F : 0x07);
  for (int i = 1; i < bytes; ++i) c = c << 6 | (p[i] & 0x3F);
  return c;
}

// A character of modes E and U: its bytes, what stands in its first cells
// and how many cells that takes.
struct Char {
  int bytes = 1, cells = 1;
  std::string shown;
};

Char CharOf(const uint8_t* block, int at, char mode) {
  const uint8_t a = block[at];
  const int left = 256 - at;
  Char c;
  c.shown = std::string(1, a >= 0x20 && a <= 0x7E ? static_cast<char>(a) : '.');
  if (mode == 'E') {
    auto euc = [](uint8_t b) { return b >= 0xA1 && b <= 0xFE; };
    if (left >= 2 && a == 0x8E && block[at + 1] >= 0xA1 && block[at + 1] <= 0xDF) {
      c.bytes = 2;
      c.shown = std::string(1, static_cast<char>(block[at + 1]));
    } else if (left >= 3 && a == 0x8F && euc(block[at + 1]) && euc(block[at + 2])) {
      c.bytes = 3;
      c.shown = "?";
    } else if (left >= 2 && euc(a) && euc(block[at + 1])) {
      c.bytes = c.cells = 2;
      c.shown = JisKanji(a & 0x7F, block[at + 1] & 0x7F);
    }
    return c;
  }
  const int bytes = Utf8Sequence(block + at, left);
  if (bytes == 0) return c;
  c.bytes = bytes;
  const uint32_t value = Utf8Value(block + at, bytes);
  const int cells = bytes == 4 || value < 0xA0 ? 0 : plat::UnicodeCells(value);
  c.shown = value < 0xA0 ? "." : "?";
  if (cells == 0) return c;
  c.cells = cells;
  c.shown = std::string(reinterpret_cast<const char*>(block + at), static_cast<size_t>(bytes));
  return c;
}

// The text column of every row in mode E or U: the characters laid over
// the cells of their bytes.
void TextRowsOfCharacters(const uint8_t* block, char mode, std::string rows[16]) {
  int cells[17] = {};
  auto put = [&](int row, const std::string& text, int width) {
    rows[row] += text;
    cells[row] += width;
  };
  auto dots = [&](int from, int to) {  // the cells of the bytes from..to-1
    for (int at = from; at < to; ++at) put(at / 16, ".", 1);
  };
  for (int r = 0; r < 16; ++r) rows[r].clear();
  for (int at = 0; at < 256;) {
    const Char c = CharOf(block, at, mode);
    const int row = at / 16, col = at % 16;
    if (col + c.cells <= 16 || mode == 'E') {  // in mode E perhaps in a 17th cell
      put(row, c.shown, c.cells);
      dots(at + (col + c.cells <= 16 ? c.cells : 1), at + c.bytes);
    } else if (c.bytes - 1 >= c.cells) {
      put(row, ".", 1);
      put(row + 1, c.shown, c.cells);
      dots(at + 1 + c.cells, at + c.bytes);
    } else {
      put(row, "?", 1);
      dots(at + 1, at + c.bytes);
    }
    at += c.bytes;
  }
  for (int r = 0; r < 16; ++r)
    if (cells[r] == 16) rows[r] += ' ';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const char mode = kModes[in.Byte() % 5];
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
  if (mode == 'E' || mode == 'U')
    TextRowsOfCharacters(block, mode, text);
  else
    TextRows(block, mode, text);
  for (int r = 0; r < 16; ++r) {
    const std::string hex(out.hex[r], tovani::kHexLineBytes);
    if (hex != HexRow(block + 16 * r))
      fuzz::Finding("mode %c, row %d: hex \"%s\", expected \"%s\"", mode, r, hex.c_str(),
                    HexRow(block + 16 * r).c_str());
    const std::string shown(out.text[r], out.textLength[r]);
    if (shown != text[r])
      fuzz::Finding("mode %c, row %d: text \"%s\", expected \"%s\"", mode, r, shown.c_str(),
                    text[r].c_str());
  }
  return 0;
}
