#include "tv_jis.h"

#include <stdarg.h>

#include "format.h"
#include "platform.h"
#include "tv_dump.h"
#include "tv_edump.h"

namespace tovani {

// ---- Console output ---------------------------------------------------------------

namespace {

// ANSI colour digit of each colour number 1..8.
constexpr char kAnsiDigit[8] = {'4', '1', '5', '2', '6', '3', '7', '0'};

constexpr char kPressAnyKey[] = "どれかキーを押してください。";

void PutDigits2(int value) {
  PutChar(static_cast<uint8_t>('0' + value / 10 % 10));
  PutChar(static_cast<uint8_t>('0' + value % 10));
}

void PutFormatted(void*, const char* bytes, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) PutChar(static_cast<uint8_t>(bytes[i]));
}

uint8_t pushedBack = 0;  // the pushback slot; 0 when empty

}  // namespace

void Locate(int row, int column) {
  PutChar(0x1B);
  PutChar('[');
  PutDigits2(row);
  PutChar(';');
  PutDigits2(column);
  PutChar('H');
}

void SetColor(uint8_t code) {
  const uint8_t kind = static_cast<uint8_t>(code >> 4);
  if (ColorMode != 'M') {
    PutChar(0x1B);
    PutChar('[');
    PutChar(static_cast<uint8_t>('0' + kind));
    PutChar(static_cast<uint8_t>(kAnsiDigit[(code - 1) & 7]));
    PutChar('m');
    return;
  }
  if (kind != 4) return;  // foreground colours have no monochrome form
  PutText(code == 0x48 ? "\x1b[0m" : "\x1b[7m");
}

void ResetColors() {
  SetColor(0x37);
  SetColor(0x48);
}

void PutChar(uint8_t c) {
  if (c == '\n') plat::ConsoleDirect('\r');
  plat::ConsoleDirect(c);
}

int PutText(const char* text, int count) {
  int n = 0;
  while ((count == 0 || n < count) && text[n] != 0) PutChar(static_cast<uint8_t>(text[n++]));
  return n;
}

void PutFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  plat::FormatTo(PutFormatted, nullptr, format, args);
  va_end(args);
}

void PutNewLine() {
  plat::ConsoleDirect('\r');
  plat::ConsoleDirect('\n');
}

void Beep() { PutChar(0x07); }
void ClearScreen() { PutText("\x1b[2J"); }
void ClearToScreenEnd() { PutText("\x1b[0J"); }
void ClearToLineEnd() { PutText("\x1b[0K"); }

void ShowLabel(int row, int column, const char* text) {
  if (ColorMode != 'M') {
    SetColor(0x41);
    SetColor(0x37);
  } else {
    SetColor(0x47);
    SetColor(0x38);
  }
  Locate(row, column);
  PutText(text);
  SetColor(0x48);
  SetColor(0x37);
  PutChar(':');
}

void ShowError(const char* text) {
  Locate(2, 1);
  SetColor(0x42);
  SetColor(0x37);
  PutText(text);
  SetColor(0x48);
}

void FailWith(const char* text, uint8_t code) {
  ShowError(text);
  plat::LeaveMessage(text);
  plat::Exit(code);
}

void ClearMessage(int width) {
  Locate(2, 1);
  for (int i = 0; i < width; ++i) PutChar(' ');
}

// ---- Keys ---------------------------------------------------------------------

uint8_t GetKey() {
  if (pushedBack != 0) {
    const uint8_t c = pushedBack;
    pushedBack = 0;
    return c;
  }
  const uint8_t c = plat::ReadKey();
  if (c != 0) return c;
  if (!plat::KeyWaiting()) return 0;
  const uint8_t scan = plat::ReadKey();
  for (const KeyTableEntry& e : KeyTable) {
    if (e.scan == scan) return e.code;
  }
  return 0;
}

int UngetKey(uint8_t c) {
  if (pushedBack != 0) return -1;
  pushedBack = c;
  return 0;
}

bool PollKey(int tries) {
  for (int i = 0; i < tries; ++i) {
    if (pushedBack != 0 || plat::KeyWaiting()) {
      GetKey();
      return true;
    }
  }
  return false;
}

void WaitAnyKey() {
  Locate(25, 25);
  SetColor(0x36);
  PutText(kPressAnyKey);
  SetColor(0x37);
  GetKey();
}

// ---- JIS conversion -----------------------------------------------------------

uint16_t JisToShiftJis(uint16_t code) {
  if (code == 0x2121) return 0x8140;
  const uint8_t j1 = static_cast<uint8_t>(code >> 8), j2 = static_cast<uint8_t>(code);
  if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return 0;
  unsigned s2 = j2 + 0x1Fu;
  unsigned t = j1 >> 1;
  if ((j1 & 1) == 0) {
    t -= 1;
    s2 += 0x5E;
  }
  if (s2 >= 0x7F) ++s2;
  const unsigned s1 = t < 0x2F ? t + 0x71 : t + 0xB1;
  return static_cast<uint16_t>(s1 << 8 | s2);
}

namespace {

constexpr char kJisTitle[] = "JIS → SHIFT JIS 変換表示";
constexpr char kEndPosition[] = "END POSITION";
constexpr int kJisMaxSpan = 0xBF;  // at most C0h bytes are converted
constexpr int kJisLineBytes = 64;  // byte positions per output line
constexpr int kJisFirstColumn = 6;

void PutHexByte(uint8_t b) { PutFormat("%02X", b); }

// A position from PositionSelector. A typed key that ended the choice has no
// meaning here: it is read and dropped, and the prompt goes on from where the
// cursor stood, so no key is left waiting to end the next prompt.
int ChoosePosition(int row, int column, const char* label, int start) {
  for (;;) {
    const int p = PositionSelector(row, column, label, start);
    if (PositionKey == 0) return p;
    GetKey();
    PositionKey = 0;
    start = p;
  }
}

// Rows 23 to 25 from column 6: the bytes start..end, each pair that is a
// JIS code as its Shift-JIS character, each other byte as itself or ".".
// A two-byte character takes two byte positions, so the columns keep to the
// bytes; one whose second byte ends a line moves the next line one column
// right.
void ShowConverted(const uint8_t* buffer, int start, int end) {
  Locate(23, kJisFirstColumn);
  ClearToScreenEnd();
  SetColor(0x34);
  int shown = 0;
  for (int i = start; i <= end; ++i) {
    if (shown % kJisLineBytes == 0 && shown != 0) {
      PutNewLine();
      PutText("     ");
    }
    const uint16_t s =
        i < 0xFF ? JisToShiftJis(static_cast<uint16_t>(buffer[i] << 8 | buffer[i + 1])) : 0;
    if (s == 0) {
      const uint8_t b = buffer[i];
      PutChar((b >= 0x20 && b <= 0x7E) || (b >= 0xA0 && b <= 0xDF) ? b : '.');
    } else {
      PutChar(static_cast<uint8_t>(s >> 8));
      PutChar(static_cast<uint8_t>(s));
      ++i;
      ++shown;
      // The new line only when bytes follow: after the third line it would
      // scroll the screen.
      if (shown % kJisLineBytes == 0 && i < end) {
        PutNewLine();
        PutText("      ");
      }
    }
    ++shown;
  }
}

}  // namespace

void JisConversionDisplay(const uint8_t* buffer) {
  Locate(22, 1);
  SetColor(0x37);
  PutText(kJisTitle);
  ClearToScreenEnd();
  int start = 0;
  for (;;) {
    Locate(22, 31);
    ClearToLineEnd();
    start = ChoosePosition(22, 31, nullptr, start);
    if (start < 0) break;
    // The start byte marked in black on white while the end is chosen.
    LocateHexCell(static_cast<uint16_t>(start));
    SetColor(0x38);
    SetColor(0x47);
    PutHexByte(buffer[start]);
    SetColor(0x48);
    int end = ChoosePosition(22, 51, kEndPosition, start);
    LocateHexCell(static_cast<uint16_t>(start));
    SetColor(0x34);
    PutHexByte(buffer[start]);
    if (end <= start) {
      // Nothing to convert: the output area is emptied, all of it, so that
      // no part of an earlier conversion stays behind.
      Locate(23, 1);
      ClearToScreenEnd();
      continue;
    }
    if (end > start + kJisMaxSpan) end = start + kJisMaxSpan;
    ShowConverted(buffer, start, end);
  }
  Locate(22, 1);
  ClearToScreenEnd();
}

// ---- Number conversion --------------------------------------------------------

namespace {

constexpr char kNumberTitle[] = " 10進←→16進変換表示";
constexpr char kNumberLabel[] = "DATA(Hex/Dec)";
constexpr char kNumberError[] = "入力データに誤りがあります";
constexpr char kResultLine[] = "HEX :         H  DEC :             UINT :           ";
constexpr int kNumberTextLength = 10;

enum class Notation : uint8_t { kUndetermined, kDecimal, kHex };

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int ParseNumberText(const char* text, uint32_t* value) {
  int i = 0;
  while (text[i] == ' ') ++i;
  if (text[i] == 0) return -1;
  const char* number = text + i;
  Notation notation = Notation::kUndetermined;
  for (;; ++i) {
    const char c = text[i];
    if (IsDecimalDigit(c)) {
      if (notation == Notation::kUndetermined) notation = Notation::kDecimal;
    } else if (HexDigitValue(c) >= 0) {
      notation = Notation::kHex;
    } else if (c == 'X' || c == 'x' || c == '$') {
      notation = Notation::kHex;
      number = text + i + 1;
      break;
    } else if (c == 'H') {
      notation = Notation::kHex;
      break;
    } else {
      if (notation == Notation::kUndetermined) return -1;
      break;
    }
  }
  uint32_t v = 0;
  if (notation == Notation::kDecimal) {
    for (int k = 0; IsDecimalDigit(number[k]); ++k)
      v = v * 10u + static_cast<uint32_t>(number[k] - '0');
    *value = v;
    return 1;
  }
  for (int k = 0; HexDigitValue(number[k]) >= 0; ++k) {
    v = v << 4 | static_cast<uint32_t>(HexDigitValue(number[k]));
  }
  *value = v;
  return 2;
}

void NumberConversion() {
  static char text[kNumberTextLength + 1];
  PutText(kNumberTitle);
  ClearToScreenEnd();
  for (;;) {
    ShowLabel(23, 1, kNumberLabel);
    ClearToLineEnd();
    for (char& c : text) c = 0;
    if (InputField(23, 15, 'C', text, kNumberTextLength) == 0) return;
    // The whole text in the field is read: a full field reports one
    // character less than it holds.
    uint32_t value = 0;
    const int r = ParseNumberText(text, &value);
    Locate(24, 1);
    SetColor(0x35);
    if (r < 0) {
      ClearToScreenEnd();
      PutText(kNumberError);
      continue;
    }
    PutText(kResultLine);
    SetColor(0x37);
    Locate(24, 7);
    PutFormat("%08lX", static_cast<unsigned long>(value));
    Locate(24, 24);
    PutFormat("%-ld", static_cast<long>(static_cast<int32_t>(value)));
    Locate(24, 43);
    PutFormat("%-lu", static_cast<unsigned long>(value));
  }
}

// ---- Patch edit -------------------------------------------------------------

// Comes with the patch edit; until then nothing is changed.
int16_t PatchCommand(int, uint8_t*, int16_t block) { return block; }

// ---- Byte position prompt ---------------------------------------------------

uint16_t SelectedPosition = 0;
uint8_t PositionKey = 0;

namespace {

constexpr char kStartPosition[] = "START POSITION";

int TextLength(const char* text) {
  int n = 0;
  while (text[n] != 0) ++n;
  return n;
}

}  // namespace

int PositionSelector(int row, int column, const char* label, int start) {
  if (label == nullptr) label = kStartPosition;
  const int valueColumn = column + TextLength(label) + 1;
  if (start != -1) SelectedPosition = static_cast<uint16_t>(start);
  SelectedPosition &= 0xFF;
  ShowLabel(row, column, label);
  for (;;) {
    Locate(row, valueColumn);
    PutFormat("%02X", SelectedPosition);
    LocateHexCell(SelectedPosition);
    const uint8_t k = GetKey();
    PositionKey = k;
    const uint16_t p = SelectedPosition;
    switch (k) {
      case key::kCr: PositionKey = 0; return p;
      case key::kEsc: PositionKey = 0; return -1;
      case key::kTab: SelectedPosition = (p + 8) & 0xF8; break;
      case key::kDown: SelectedPosition = (p + 0x10) & 0xFF; break;
      case key::kUp: SelectedPosition = (p - 0x10) & 0xFF; break;
      case key::kRight: SelectedPosition = (p + 1) & 0xFF; break;
      case key::kLeft: SelectedPosition = (p - 1) & 0xFF; break;
      default:
        if (k == key::kCls || (k >= 0x20 && k <= 0x7F)) {
          UngetKey(k);
          return p;
        }
        break;  // other control codes, 00h and bytes 80h..FFh mean nothing here
    }
  }
}

}  // namespace tovani
