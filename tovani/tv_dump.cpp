#include "tv_dump.h"

#include "platform.h"
#include "tv_edump.h"
#include "tv_jis.h"
#include "tv_main.h"

namespace tovani {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kHeader[] = "      0  1  2  3  4  5  6  7   8  9  A  B  C  D  E  F";
constexpr char kTextHeader[] = "0123456789ABCDEF";

// A byte shown as itself in a one-byte cell: ASCII and half-width katakana.
bool ShownAsItself(uint8_t b) { return (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF); }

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
      if (c == 15) carry = true;
      c += 2;
    }
    if (t == 16) text[t] = ' ';
  }
}

void ShowBlock(const uint8_t* buffer) {
  static FormattedBlock lines;
  FormatBlock(buffer, &lines);
  Locate(2, 1);
  ClearToScreenEnd();
  const bool mono = ColorMode == 'M';
  SetColor(mono ? 0x47 : 0x33);
  PutText(kHeader);
  PutText("     ");
  PutText(kTextHeader);
  if (mono) SetColor(0x48);
  for (int r = 0; r < kBlockRows; ++r) {
    if (r % 4 == 0) PutNewLine();
    SetColor(0x33);
    PutChar(static_cast<uint8_t>(kHexDigits[r]));
    PutChar('0');
    SetColor(0x34);
    PutText("  ");
    PutText(lines.hex[r], kHexLineBytes);
    PutText("     ");
    PutText(lines.text[r], kTextLineBytes);
    PutNewLine();
  }
  SetColor(0x37);
}

int LoadBlock(int handle, int16_t n, uint8_t* buffer) {
  const int r = ReadBlock(handle, n, buffer);
  if (r < 0) FailWith("READ ERROR", 255);
  for (int i = r; i < kBlockBytes; ++i) buffer[i] = 0;
  return r;
}

int GotoBlock(int handle, int16_t n, uint8_t* buffer) {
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

// Printing comes with its own work; until then O and L print nothing.
void PrintOneBlock(const uint8_t*, int16_t) {}
void PrintRange(int) {}

}  // namespace tovani
