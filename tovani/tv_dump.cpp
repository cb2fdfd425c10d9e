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

void FormatHexLine(const uint8_t* row, char* line) {
  int at = 0;
  for (int c = 0; c < 16; ++c) {
    if (c == 8) line[at++] = ' ';
    line[at++] = ' ';
    line[at++] = kHexDigits[row[c] >> 4];
    line[at++] = kHexDigits[row[c] & 0x0F];
  }
}

}  // namespace

uint8_t ShownPairs[kBlockBytes / 8];

bool ShownAsItself(uint8_t b) { return (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF); }

bool IsShiftJisPair(const uint8_t* p) {
  const uint8_t a = p[0], b = p[1];
  const bool lead = (a >= 0x81 && a <= 0x9F) || (a >= 0xE0 && a <= 0xFD);
  const bool trail = (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
  return lead && trail;
}

uint16_t PairCode(const uint8_t* p) {
  if (DumpMode == 'A') return 0;
  if (DumpMode == 'J') {
    const uint16_t s = JisToShiftJis(static_cast<uint16_t>(p[0] << 8 | p[1]));
    const uint8_t high = static_cast<uint8_t>(s >> 8);
    return (high >= 0x80 && high <= 0x9F) || high >= 0xE0 ? s : 0;
  }
  return IsShiftJisPair(p) ? 1 : 0;
}

void FormatBlock(const uint8_t* buffer, FormattedBlock* out) {
  for (uint8_t& bits : out->pairs) bits = 0;
  bool carry = false;  // the row starts with the second byte of a character shown above
  for (int r = 0; r < kBlockRows; ++r) {
    const uint8_t* row = buffer + 16 * r;
    FormatHexLine(row, out->hex[r]);
    char* text = out->text[r];
    int t = 0;
    for (int c = 0; c < 16;) {
      if (carry) {
        text[t++] = '.';
        carry = false;
        ++c;
        continue;
      }
      const int offset = 16 * r + c;
      const uint16_t k = offset == kBlockBytes - 1 ? 0 : PairCode(buffer + offset);
      if (k == 0) {
        text[t++] = ShownAsItself(row[c]) ? static_cast<char>(row[c]) : '.';
        ++c;
        continue;
      }
      if (DumpMode == 'J') {
        text[t++] = static_cast<char>(k >> 8);
        text[t++] = static_cast<char>(k & 0xFF);
      } else {
        text[t++] = static_cast<char>(row[c]);
        text[t++] = static_cast<char>(buffer[offset + 1]);
      }
      out->pairs[offset / 8] = static_cast<uint8_t>(out->pairs[offset / 8] | 1 << (offset % 8));
      if (c == 15) carry = true;
      c += 2;
    }
    if (t == 16) text[t] = ' ';
  }
}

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
    PutText(lines.text[r], kTextLineBytes);
    PutNewLine();
  }
  SetColor(colour::kWhite);
}

int LoadBlock(int handle, BlockNumber n, uint8_t* buffer) {
  const int r = ReadBlock(handle, n, buffer);
  if (r < 0) FailWith("READ ERROR", 255);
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

void LocateTextCell(uint16_t offset) {
  const int r = (offset & 0xFF) / 16, c = offset % 16;
  Locate(r + r / 4 + 3, c + 59);
}

// ---- Printing -------------------------------------------------------------------

void PrintChar(uint8_t c) { plat::PrinterWrite(c); }

void PrintText(const char* text, int count) {
  for (int i = 0; count == 0 ? text[i] != 0 : i < count; ++i) {
    PrintChar(static_cast<uint8_t>(text[i]));
  }
}

// A path as the screen shows it: its one-byte letters in capitals.
void PrintShown(const char* text) {
  for (int i = 0; text[i] != 0; ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (IsLeadByte(c) && text[i + 1] != 0) {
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

constexpr char kPrintHeader[] = "       0  1  2  3  4  5  6  7   8  9  A  B  C  D  E  F";
constexpr char kWideHeader[] =
    "Address  0  1  2  3  4  5  6  7   8  9  A  B  C  D  E  F "
    "  10 11 12 13 14 15 16 17  18 19 1A 1B 1C 1D 1E 1F";
constexpr char kBlockNumberLabel[] = "Block No : ";
constexpr char kFileLabel[] = "FILE = ";
constexpr int kBlocksPerPage = 6;
constexpr int kRangeFieldWidth = 15;
constexpr uint8_t kFormFeed = 0x0C;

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
    PrintText(printLines.text[r], kTextLineBytes);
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
      PrintText(printLines.text[r - 1], kTextLineBytes);
      PrintText(printLines.text[r], kTextLineBytes);
    }
  }
  PrintNewLine();
}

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
