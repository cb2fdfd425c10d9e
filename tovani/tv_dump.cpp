#include "tv_dump.h"

#include "format.h"
#include "platform.h"
#include "tv_edump.h"
#include "tv_jis.h"
#include "tv_main.h"

namespace tovani {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kHeader[] = "      0  1  2  3  4  5  6  7   8  9  A  B  C  D  E  F";
constexpr char kTextHeader[] = "0123456789ABCDEF";

// Writes 49 bytes and no terminator: sixteen cells of a blank and two digits, plus one extra blank
// before cell 8.
void FormatHexLine(const uint8_t* row, char* line) {
  int at = 0;
  for (int c = 0; c < 16; ++c) {
    if (c == 8) line[at++] = ' ';
    line[at++] = ' ';
    line[at++] = kHexDigits[row[c] >> 4];
    line[at++] = kHexDigits[row[c] & 0x0F];
  }
}

// One character of the text column: the bytes of the block it takes, and
// what stands in its first cells (the rest of its bytes' cells show ".").
struct TextChar {
  uint8_t bytes;   // 1..4
  uint8_t cells;   // the cells `shown` takes: 1, or 2 for a two-byte (wide) one
  uint8_t length;  // bytes of `shown`: Shift-JIS, in mode "U" UTF-8
  char shown[4];
};

bool IsEucByte(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

// UTF-8: a character of two or three bytes as its glyph, one cell or two as
// the screen gives it; one of four bytes (emoji and the like) as "?", and so
// is one the screen cannot show; a control as "."; any byte that starts no
// whole character (a stray continuation byte, a character cut off by the
// end of the block, an overlong form) as ".". `t` holds the byte alone.
void Utf8Char(const uint8_t* p, int left, TextChar* t) {
  const uint8_t b = p[0];
  int bytes = 0;
  uint32_t c = 0, least = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    bytes = 2, c = b & 0x1F, least = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    bytes = 3, c = b & 0x0F, least = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    bytes = 4, c = b & 0x07, least = 0x10000;
  }
  if (bytes == 0 || bytes > left) return;
  for (int i = 1; i < bytes; ++i) {
    if ((p[i] & 0xC0) != 0x80) return;
    c = c << 6 | (p[i] & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;
  t->bytes = static_cast<uint8_t>(bytes);
  if (c < 0xA0) return;  // a control: "."
  const uint8_t cells = bytes == 4 ? 0 : plat::UnicodeCells(c);
  t->shown[0] = '?';
  if (cells == 0) return;
  t->cells = cells;
  t->length = static_cast<uint8_t>(bytes);
  for (int i = 0; i < bytes; ++i) t->shown[i] = static_cast<char>(p[i]);
}

// The character that starts at `offset` of the block in the current
// DumpMode, into `t`. A character lies wholly in the block: the last byte of
// the block starts none of two bytes. EUC-JP: two bytes A1h-FEh are the
// kanji of that JIS X 0208 code, 8Eh and a byte A1h-DFh a half-width
// katakana; 8Fh and two bytes A1h-FEh a character of JIS X 0212, which
// Shift-JIS has not got ("?").
void CharAt(const uint8_t* buffer, int offset, TextChar* t) {
  const uint8_t* p = buffer + offset;
  const int left = kBlockBytes - offset;
  const uint8_t b = p[0];
  t->bytes = t->cells = t->length = 1;
  t->shown[0] = ShownAsItself(b) ? static_cast<char>(b) : '.';
  if constexpr (plat::kUnicodeScreens) {
    if (DumpMode == 'U') return Utf8Char(p, left, t);
  }
  if (left < 2) return;
  if (DumpMode == 'E') {
    if (b == 0x8E && p[1] >= 0xA1 && p[1] <= 0xDF) {
      t->bytes = 2;
      t->shown[0] = static_cast<char>(p[1]);
      return;
    }
    if (b == 0x8F && left >= 3 && IsEucByte(p[1]) && IsEucByte(p[2])) {
      t->bytes = 3;
      t->shown[0] = '?';
      return;
    }
  }
  const uint16_t k = PairCode(p);
  if (k == 0) return;
  const uint16_t shown = DumpMode == 'K' ? static_cast<uint16_t>(b << 8 | p[1]) : k;
  t->bytes = t->cells = t->length = 2;
  t->shown[0] = static_cast<char>(shown >> 8);
  t->shown[1] = static_cast<char>(shown);
}

}  // namespace

uint8_t ShownPairs[kBlockBytes / 8];

// ASCII, and half-width katakana where a lone byte can be one (not in
// EUC-JP or UTF-8, whose bytes from 80h on belong to characters of several
// bytes).
bool ShownAsItself(uint8_t b) {
  if (b >= 0x20 && b <= 0x7E) return true;
  return DumpMode != 'E' && DumpMode != 'U' && b >= 0xA1 && b <= 0xDF;
}

bool IsShiftJisPair(const uint8_t* p) {
  return (IsLead(p[0]) || p[0] == 0xFD) && sjis::IsTrail(p[1]);
}

uint16_t PairCode(const uint8_t* p) {
  if (DumpMode == 'A' || DumpMode == 'U') return 0;
  if (DumpMode == 'E') {
    if (!IsEucByte(p[0]) || !IsEucByte(p[1])) return 0;
    return JisToShiftJis(static_cast<uint16_t>((p[0] & 0x7F) << 8 | (p[1] & 0x7F)));
  }
  if (DumpMode == 'J') {
    const uint16_t s = JisToShiftJis(static_cast<uint16_t>(p[0] << 8 | p[1]));
    const uint8_t high = static_cast<uint8_t>(s >> 8);
    return (high >= 0x80 && high <= 0x9F) || high >= 0xE0 ? s : 0;
  }
  return IsShiftJisPair(p) ? 1 : 0;
}

void FormatBlock(const uint8_t* buffer, FormattedBlock* out) {
  for (uint8_t& bits : out->pairs) bits = 0;
  // Cells still to show "." for the bytes of a character begun before (in
  // the row above, for one that runs over its end).
  int dots = 0;
  // Mode "U": a wide character whose first byte ends the row above; its
  // glyph stands at the start of this row, over the cells of its other bytes.
  TextChar moved{};
  TextChar t;
  for (int r = 0; r < kBlockRows; ++r) {
    FormatHexLine(buffer + 16 * r, out->hex[r]);
    char* text = out->text[r];  // never more than kTextLineBytes (tv_dump.h)
    int length = 0, cells = 0;
    auto put = [&](const TextChar& c) {
      if (c.cells == 2) {
        const int offset = 16 * r + cells;  // where the two-cell glyph stands
        out->pairs[offset / 8] = static_cast<uint8_t>(out->pairs[offset / 8] | 1 << (offset % 8));
      }
      for (int i = 0; i < c.length; ++i) text[length++] = c.shown[i];
      cells += c.cells;
    };
    if (plat::kUnicodeScreens && moved.bytes != 0) {
      put(moved);
      dots = moved.bytes - 1 - moved.cells;
      moved.bytes = 0;
    }
    while (cells < 16) {
      if (dots > 0) {
        text[length++] = '.';
        ++cells;
        --dots;
        continue;
      }
      CharAt(buffer, 16 * r + cells, &t);
      dots = t.bytes - (cells + t.cells > 16 ? 1 : t.cells);
      if (plat::kUnicodeScreens && cells + t.cells > 16 && DumpMode == 'U') {
        // UTF-8 keeps to the 16 cells: a wide glyph goes to the next row,
        // over the cells of the character's other bytes ("?" where there
        // are not enough).
        if (t.bytes - 1 >= t.cells) {
          moved = t;
          dots = 0;
        } else {
          dots = t.bytes - 1;
        }
        t.shown[0] = moved.bytes != 0 ? '.' : '?';
        t.cells = t.length = 1;
      }
      // A two-byte character in the row's last cell otherwise ends this
      // row with both its bytes, in a 17th cell; the next row begins with
      // ".".
      put(t);
    }
    if (cells == 16) text[length++] = ' ';
    out->textLength[r] = static_cast<uint8_t>(length);
  }
}

namespace {

// The length of the UTF-8 character whose first byte is `b` (mode "U" text
// lines hold only whole ones), 1 for any other byte.
int Utf8Length(uint8_t b) { return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1; }

uint32_t Utf8Code(const char* p, int length) {
  const uint8_t first = static_cast<uint8_t>(p[0]);
  uint32_t c = length == 2 ? first & 0x1Fu : length == 3 ? first & 0x0Fu : first & 0x07u;
  for (int i = 1; i < length; ++i) c = c << 6 | (static_cast<uint8_t>(p[i]) & 0x3Fu);
  return c;
}

// A text line of FormatBlock, to the console or to the printer: its bytes
// as they are, but in mode "U", where its characters beyond ASCII are UTF-8
// and go to `putGlyph`.
template <typename PutByte, typename PutGlyph>
void WriteTextLine(const char* text, int length, PutByte putByte, PutGlyph putGlyph) {
  if (!plat::kUnicodeScreens || DumpMode != 'U') {
    for (int i = 0; i < length; ++i) putByte(static_cast<uint8_t>(text[i]));
    return;
  }
  for (int i = 0; i < length;) {
    const int n = Utf8Length(static_cast<uint8_t>(text[i]));
    if (n == 1 || i + n > length) {
      putByte(static_cast<uint8_t>(text[i++]));
      continue;
    }
    putGlyph(Utf8Code(text + i, n));
    i += n;
  }
}

}  // namespace

void ShowBlock(const uint8_t* buffer) {
  static FormattedBlock lines;
  FormatBlock(buffer, &lines);
  for (int i = 0; i < kBlockBytes / 8; ++i) ShownPairs[i] = lines.pairs[i];
  Locate(2, 1);
  ClearToScreenEnd();
  const bool mono = ColorMode == 'M';
  SetColor(mono ? colour::kOnWhite : colour::kMagenta);
  PutText(kHeader);
  PutText("     ");
  PutText(kTextHeader);
  if (mono) SetColor(colour::kOnBlack);
  for (int r = 0; r < kBlockRows; ++r) {
    if (r % 4 == 0) PutNewLine();
    SetColor(colour::kMagenta);
    PutChar(static_cast<uint8_t>(kHexDigits[r]));
    PutChar('0');
    SetColor(colour::kGreen);
    PutText("  ");
    PutText(lines.hex[r], kHexLineBytes);
    PutText("     ");
    WriteTextLine(lines.text[r], lines.textLength[r], PutChar, [](uint32_t c) {
      if constexpr (plat::kUnicodeScreens) plat::ConsoleUnicode(c);
    });
    PutNewLine();
  }
  SetColor(colour::kWhite);
}

int LoadBlock(int handle, BlockNumber n, uint8_t* buffer) {
  const int r = ReadBlock(handle, n, buffer);
  if (r < 0) FailWith("READ ERROR", 255);
  // A short or empty read would otherwise leave bytes of the previous block in view.
  for (int i = r; i < kBlockBytes; ++i) buffer[i] = 0;
  return r;
}

int GotoBlock(int handle, BlockNumber n, uint8_t* buffer) {
  const int r = LoadBlock(handle, n, buffer);
  ShowBlock(buffer);
  if (r == 0) ShowError("EOF");
  return r;
}

void LocateHexCell(uint16_t offset) {
  const int r = (offset & 0xFF) / 16, c = offset % 16;
  Locate(r + r / 4 + 3, 3 * c + c / 8 + 6);
}

// Column 59 follows the 4-column row label, 49 hex columns and 5 blanks.
void LocateTextCell(uint16_t offset) {
  const int r = (offset & 0xFF) / 16, c = offset % 16;
  Locate(r + r / 4 + 3, c + 59);
}

// ---- Printing -------------------------------------------------------------------

void PrintChar(uint8_t c) { plat::PrinterWrite(c); }

// A count of 0 means text up to its terminator, not nothing. Formatted lines have no terminator
// and need their real length.
void PrintText(const char* text, int count) {
  for (int i = 0; count == 0 ? text[i] != 0 : i < count; ++i) {
    PrintChar(static_cast<uint8_t>(text[i]));
  }
}

// A path as the screen shows it: its one-byte letters in capitals.
void PrintShown(const char* text) {
  for (int i = 0; text[i] != 0; ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (IsLead(c) && text[i + 1] != 0) {
      PrintChar(c);
      c = static_cast<uint8_t>(text[++i]);
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<uint8_t>(c - 0x20);
    }
    PrintChar(c);
  }
}

void PrintNewLine() {
  PrintChar('\r');
  PrintChar('\n');
}

namespace {

// A text line in Shift-JIS for the printer: in mode "U" a character shows
// as its Shift-JIS form where that takes the cells its glyph takes on the
// screen, otherwise as "?" in each of them; so the printed column keeps to
// the screen's cells.
void PrintTextLine(const FormattedBlock& lines, int r) {
  WriteTextLine(lines.text[r], lines.textLength[r], PrintChar, [](uint32_t c) {
    if constexpr (plat::kUnicodeScreens) {
      const uint16_t s = plat::UnicodeToShiftJis(c);
      const int cells = plat::UnicodeCells(c);
      if (s >= 0x100 && cells == 2) {
        PrintChar(static_cast<uint8_t>(s >> 8));
        PrintChar(static_cast<uint8_t>(s));
        return;
      }
      if (s != 0 && s < 0x100 && cells == 1) {
        PrintChar(static_cast<uint8_t>(s));
        return;
      }
      for (int i = 0; i < cells; ++i) PrintChar('?');
    }
  });
}

}  // namespace

namespace {

constexpr char kPrintHeader[] = "       0  1  2  3  4  5  6  7   8  9  A  B  C  D  E  F";
constexpr char kWideHeader[] =
    "Address  0  1  2  3  4  5  6  7   8  9  A  B  C  D  E  F "
    "  10 11 12 13 14 15 16 17  18 19 1A 1B 1C 1D 1E 1F";
constexpr char kBlockNumberLabel[] = "Block No : ";
constexpr char kFileLabel[] = "FILE = ";
constexpr int kBlocksPerPage = 6;
constexpr int kRangeFieldWidth = 15;
constexpr uint8_t kFormFeed = 0x0C;

// Shared by both block printers; each call overwrites it.
FormattedBlock printLines;

void PrintDecimal(int32_t value) {
  char digits[12];
  plat::Format(digits, sizeof digits, "%ld", static_cast<long>(value));
  PrintText(digits, 0);
}

void PrintBlockLine(BlockNumber block) {
  PrintText(kBlockNumberLabel, 0);
  PrintDecimal(block);
  PrintNewLine();
}

// The decimal number at the start of a range field, as a block number:
// white space, an optional sign, the digits up to the first other
// character ("12X" is 12, no digits 0). Saturates instead of wrapping, so
// that a long number stays larger than any block number.
int32_t FieldNumber(const char* text) {
  int i = 0;
  while (text[i] == ' ' || text[i] == '\t') ++i;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int32_t v = 0;
  for (; text[i] >= '0' && text[i] <= '9'; ++i) {
    // Accepts a digit only below 100000000, so the result is at most 999999999 and fits in 32
    // bits. Further digits are dropped.
    if (v < 100000000) v = v * 10 + (text[i] - '0');
  }
  return negative ? -v : v;
}

}  // namespace

void PrintOneBlock(const uint8_t* buffer, BlockNumber block) {
  PutFormat("PRINT OUT Block : %ld", static_cast<long>(block));
  FormatBlock(buffer, &printLines);
  PrintBlockLine(block);
  PrintNewLine();
  PrintText(kPrintHeader, 0);
  PrintText("     ", 0);
  PrintText(kTextHeader, 0);
  PrintNewLine();
  for (int r = 0; r < kBlockRows; ++r) {
    if (r % 4 == 0) PrintNewLine();
    PrintChar(static_cast<uint8_t>(kHexDigits[r]));
    PrintText("0   ", 0);
    PrintText(printLines.hex[r], kHexLineBytes);
    PrintText("     ", 0);
    PrintTextLine(printLines, r);
    PrintNewLine();
  }
  PrintNewLine();
}

void PrintWideBlock(const uint8_t* buffer, BlockNumber block) {
  FormatBlock(buffer, &printLines);
  PrintNewLine();
  PrintBlockLine(block);
  PrintText(kWideHeader, 0);
  PrintText("     ", 0);
  PrintText(kTextHeader, 0);
  PrintChar(' ');
  PrintText(kTextHeader, 0);
  // The file offset of a line's first byte: block - 1 (four hex digits at
  // least, more past 16 MB), the row, "0".
  const unsigned long high = static_cast<unsigned long>(block - 1);
  for (int r = 0; r < kBlockRows; ++r) {
    if (r % 2 == 0) {
      PrintNewLine();
      char address[16];
      plat::Format(address, sizeof address, "%04lX%X0 ", high, r);
      PrintText(address, 0);
    } else {
      PrintText("  ", 0);
    }
    PrintText(printLines.hex[r], kHexLineBytes);
    if (r % 2 == 1) {
      PrintText("     ", 0);
      PrintTextLine(printLines, r - 1);
      PrintTextLine(printLines, r);
    }
  }
  PrintNewLine();
}

// Asks for ranges until the start field returns 0; a 0 from the end field goes back to the start
// field. A range whose start lies above its end prints nothing.
void PrintRange(int handle) {
  static char startText[kRangeFieldWidth + 1];
  static char endText[kRangeFieldWidth + 1];
  static uint8_t block[kBlockBytes];
  for (int i = 0; i <= kRangeFieldWidth; ++i) startText[i] = endText[i] = 0;
  for (;;) {
    ShowLabel(23, 1, "Start Block");
    ClearToScreenEnd();
    if (InputField(23, 13, FieldKind::kCapitals, startText, kRangeFieldWidth) == 0) break;
    ShowLabel(23, 30, "End Block");
    ClearToScreenEnd();
    if (InputField(23, 40, FieldKind::kCapitals, endText, kRangeFieldWidth) == 0) continue;
    // Block numbers run from 1 to the last block: a start below 1 (0, or a
    // text without digits) is block 1, and an end above the last block
    // number ends there (the end of the file comes first).
    BlockNumber first = FieldNumber(startText), last = FieldNumber(endText);
    if (first < 1) first = 1;
    if (last > LastBlock()) last = LastBlock();
    // k counts from the start of the range, so pages do not depend on block numbers. For blocks 3
    // to 10, the file name is printed before 3 and 9, and a form feed after 8 and 10.
    for (BlockNumber cur = first, k = 0; cur <= last; ++cur, ++k) {
      // The block is read before its page is begun: a page header is never
      // printed without a block under it.
      if (LoadBlock(handle, cur, block) == 0) {
        ShowError("EOF");
        break;
      }
      if (k % kBlocksPerPage == 0) {
        PrintText(kFileLabel, 0);
        PrintShown(CurrentFile.FullPath);
        PrintNewLine();
        PrintNewLine();
      }
      Locate(22, 11);
      PutFormat("Printing Block : %ld", static_cast<long>(cur));
      PrintWideBlock(block, cur);
      if (k % kBlocksPerPage == kBlocksPerPage - 1 || cur == last) PrintChar(kFormFeed);
      Locate(22, 11);
      ClearToScreenEnd();
    }
  }
  Locate(22, 11);
  ClearToScreenEnd();
}

}  // namespace tovani
