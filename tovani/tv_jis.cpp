#include "tv_jis.h"

#include <stdarg.h>

#include "format.h"
#include "platform.h"
#include "tv_dump.h"
#include "tv_edump.h"
#include "tv_main.h"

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
  PutText(code == colour::kOnBlack ? "\x1b[0m" : "\x1b[7m");
}

void ResetColors() {
  SetColor(colour::kWhite);
  SetColor(colour::kOnBlack);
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

void PutShown(const char* text, int from, bool capitals) {
  for (int i = 0; text[i] != 0;) {
    const bool pair = IsLead(static_cast<uint8_t>(text[i])) && text[i + 1] != 0;
    const int length = pair ? 2 : 1;
    for (int k = 0; k < length; ++k) {
      uint8_t c = static_cast<uint8_t>(text[i + k]);
      if (capitals && !pair && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 0x20);
      if (c < 0x20 || c == 0x7F) c = '?';
      if (i + k >= from) PutChar(c);
    }
    i += length;
  }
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
    SetColor(colour::kOnBlue);
    SetColor(colour::kWhite);
  } else {
    SetColor(colour::kOnWhite);
    SetColor(colour::kBlack);
  }
  Locate(row, column);
  PutText(text);
  SetColor(colour::kOnBlack);
  SetColor(colour::kWhite);
  PutChar(':');
}

void ShowError(const char* text) {
  Locate(2, 1);
  SetColor(colour::kOnRed);
  SetColor(colour::kWhite);
  PutText(text);
  SetColor(colour::kOnBlack);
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
  SetColor(colour::kYellow);
  PutText(kPressAnyKey);
  SetColor(colour::kWhite);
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
  SetColor(colour::kGreen);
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
  SetColor(colour::kWhite);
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
    SetColor(colour::kBlack);
    SetColor(colour::kOnWhite);
    PutHexByte(buffer[start]);
    SetColor(colour::kOnBlack);
    int end = ChoosePosition(22, 51, kEndPosition, start);
    LocateHexCell(static_cast<uint16_t>(start));
    SetColor(colour::kGreen);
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
  // A number that does not fit in 32 bits is no number to show: its digits
  // would come out as another value (9999999999 as 540BE3FF).
  uint32_t v = 0;
  if (notation == Notation::kDecimal) {
    for (int k = 0; IsDecimalDigit(number[k]); ++k) {
      const uint32_t digit = static_cast<uint32_t>(number[k] - '0');
      if (v > (0xFFFFFFFFu - digit) / 10u) return -1;
      v = v * 10u + digit;
    }
    *value = v;
    return 1;
  }
  for (int k = 0; HexDigitValue(number[k]) >= 0; ++k) {
    if (v > 0x0FFFFFFFu) return -1;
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
    if (InputField(23, 15, FieldKind::kCapitals, text, kNumberTextLength) == 0) return;
    // The whole text in the field is read: a full field reports one
    // character less than it holds.
    uint32_t value = 0;
    const int r = ParseNumberText(text, &value);
    Locate(24, 1);
    SetColor(colour::kCyan);
    if (r < 0) {
      ClearToScreenEnd();
      PutText(kNumberError);
      continue;
    }
    PutText(kResultLine);
    SetColor(colour::kWhite);
    Locate(24, 7);
    PutFormat("%08lX", static_cast<unsigned long>(value));
    Locate(24, 24);
    PutFormat("%-ld", static_cast<long>(static_cast<int32_t>(value)));
    Locate(24, 43);
    PutFormat("%-lu", static_cast<unsigned long>(value));
  }
}

// ---- Patch edit -------------------------------------------------------------

uint16_t PatchPosition = 0;

namespace {

constexpr char kDataLabel[] = "DATA(HEX)";
constexpr char kStringLabel[] = "String";
constexpr char kWriteQuestion[] = "WRITE! OK (Y/N) : ";
constexpr char kPatchFull[] = "PATCH FULL! (32 BLOCKS)";
constexpr char kPatchPastEof[] = "EOF: CANNOT PATCH";

// The String field starts at column 8 and ends before the last column, so
// that typing never wraps onto row 25 or scrolls the screen.
constexpr int kStringCells = 72;

// An entered byte in the dump: yellow, or reverse video on a monochrome
// display; and back to normal colours.
void HighlightOn() {
  if (ColorMode != 'M') {
    SetColor(colour::kYellow);
  } else {
    SetColor(colour::kOnWhite);
    SetColor(colour::kBlack);
  }
}

void HighlightOff() {
  if (ColorMode == 'M') SetColor(colour::kOnBlack);
  SetColor(colour::kWhite);
}

// The text cell of an entered byte: the byte itself when it shows as one
// cell, otherwise ".".
uint8_t TextCell(uint8_t c) {
  return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xDF) ? c : '.';
}

// The bytes the edit in progress entered, a bit a byte as PatchStore keeps
// them: kept with the block when the edit is kept.
uint8_t editChanged[kBlockBytes / 8];

bool PairShownAt(uint16_t offset) { return (ShownPairs[offset / 8] >> (offset % 8) & 1) != 0; }

// When the text column shows a two-byte character with the byte at offset
// p, that character is drawn over as the single cells of its two bytes (in
// the dump's colours, the highlight set again afterwards), before p's cell
// gets its new byte: a console that draws only the cells written (DOS/V's)
// would otherwise keep the other half of its glyph on the screen. One that
// ran over from the end of a row gives the cell it took there back to the
// row's closing blank.
void BreakShownPair(const uint8_t* copy, uint16_t p) {
  uint16_t start;
  if (PairShownAt(p)) {
    start = p;
  } else if (p > 0 && PairShownAt(static_cast<uint16_t>(p - 1))) {
    start = static_cast<uint16_t>(p - 1);
  } else {
    return;
  }
  ShownPairs[start / 8] = static_cast<uint8_t>(ShownPairs[start / 8] & ~(1 << (start % 8)));
  const auto cell = [&](uint16_t b) { PutChar(ShownAsItself(copy[b]) ? copy[b] : '.'); };
  SetColor(ColorMode == 'M' ? colour::kOnBlack : colour::kGreen);
  LocateTextCell(start);
  cell(start);
  if (start % 16 == 15) PutChar(' ');  // the text line's 17th cell
  LocateTextCell(static_cast<uint16_t>(start + 1));
  cell(static_cast<uint16_t>(start + 1));
  HighlightOn();
}

// One byte into the copy at offset p, shown at once in both columns of the
// dump (in the colours already set).
void EnterByte(uint8_t* copy, uint16_t p, uint8_t v) {
  BreakShownPair(copy, p);
  LocateHexCell(p);
  PutFormat("%02X", v);
  LocateTextCell(p);
  PutChar(TextCell(v));
  copy[p] = v;
  editChanged[p / 8] = static_cast<uint8_t>(editChanged[p / 8] | 1 << (p % 8));
}

bool IsHexDigit(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether block n has bytes in the file. A block wholly past its end shows
// as zeros with "EOF"; it cannot be patched, since the write-back never
// makes the file longer.
bool BlockInFile(int handle, BlockNumber n) {
  const plat::FileOffset size = plat::FileSeek(handle, 0, plat::kSeekEnd);
  if (size < 0) FailWith("READ ERROR", 255);
  return static_cast<plat::FileOffset>(n - 1) * kBlockBytes < size;
}

}  // namespace

bool PatchHexBytes(uint8_t* copy, uint16_t p) {
  ShowLabel(23, 22, kDataLabel);
  bool result = false;
  for (;;) {
    const int32_t v = NumberField(23, 32, NumberKind::kHexByte);
    if (v == -1) break;
    p %= kBlockBytes;
    HighlightOn();
    EnterByte(copy, p, static_cast<uint8_t>(v));
    ++p;
    result = true;
    HighlightOff();
    if (p == kBlockBytes) break;
    Locate(23, 16);  // the START POSITION value follows the entry
    PutFormat("%02X", p);
  }
  PatchPosition = p % kBlockBytes;
  Locate(23, 22);
  ClearToScreenEnd();
  return result;
}

bool PatchString(uint8_t* copy, uint16_t p) {
  static char text[kStringCells + 1];
  ShowLabel(24, 1, kStringLabel);
  text[0] = 0;
  // At most the bytes up to the end of the block: the field reports one
  // less than its width, and one byte at FEh and at FFh.
  int width = p == 0xFF ? 2 : kBlockBytes - p;
  if (width > kStringCells) width = kStringCells;
  const int n = InputField(24, 8, FieldKind::kAsTyped, text, width);
  HighlightOn();
  for (int i = 0; i < n; ++i) EnterByte(copy, p++, static_cast<uint8_t>(text[i]));
  PatchPosition = p % kBlockBytes;
  HighlightOff();
  Locate(24, 1);
  ClearToScreenEnd();
  return true;
}

bool PatchFill(uint8_t* copy, uint16_t start) {
  GetKey();  // the CLS that chose the fill
  const int chosen = PositionSelector(23, 20, kEndPosition, -1);
  if (chosen == -1) {
    Locate(23, 20);
    ClearToScreenEnd();
    return false;
  }
  uint16_t end = static_cast<uint16_t>(chosen);
  if (start > end) {
    const uint16_t t = start;
    start = end;
    end = t;
    Locate(23, 16);
    PutFormat("%02X", start);
    Locate(23, 33);
    PutFormat("%02X", end);
  }
  ShowLabel(23, 40, kDataLabel);
  const int32_t v = NumberField(23, 50, NumberKind::kHexByte);
  bool result = false;
  if (v != -1) {
    HighlightOn();
    for (uint16_t p = start; p <= end; ++p) EnterByte(copy, p, static_cast<uint8_t>(v));
    SetColor(colour::kWhite);
    result = true;
  }
  Locate(23, 20);
  ClearToScreenEnd();
  if (ColorMode == 'M') SetColor(colour::kOnBlack);
  return result;
}

bool EditPatchCopy(uint8_t* copy) {
  Locate(22, 1);
  ClearToScreenEnd();
  PatchPosition = 0;
  bool changed = false;
  for (;;) {
    const int p = PositionSelector(23, 1, nullptr, PatchPosition);
    if (p == -1) return changed;
    PatchPosition = static_cast<uint16_t>(p);
    bool r;
    if (IsHexDigit(PositionKey)) {
      r = PatchHexBytes(copy, PatchPosition);
    } else if (PositionKey == key::kCls) {
      r = PatchFill(copy, PatchPosition);
    } else {
      r = PatchString(copy, PatchPosition);  // also CR, which leaves no key
    }
    changed = changed || r;
  }
}

BlockNumber PatchCommand(int handle, uint8_t* buffer, BlockNumber block) {
  PatchStoreState& s = PatchStore;
  Locate(22, 1);
  ClearToScreenEnd();
  int slot = 0;
  while (slot < s.count && s.numbers[slot] != block) ++slot;
  // Refused before the edit starts: the store and the file stay as they are.
  const char* refusal = nullptr;
  if (!BlockInFile(handle, block)) {
    refusal = kPatchPastEof;
  } else if (slot == s.count && s.count == kPatchSlots) {
    refusal = kPatchFull;
  }
  if (refusal != nullptr) {
    ShowError(refusal);
    Beep();
    return block;
  }
  uint8_t* copy = s.data[slot];
  if (slot == s.count) {
    // A new entry, not yet counted: the block as shown, nothing entered.
    for (int i = 0; i < kBlockBytes; ++i) copy[i] = buffer[i];
    for (uint8_t& bits : s.changed[slot]) bits = 0;
  }
  for (uint8_t& bits : editChanged) bits = 0;
  if (!EditPatchCopy(copy)) return block;

  Locate(25, 1);
  SetColor(colour::kYellow);
  PutText(kWriteQuestion);
  uint8_t k;
  while ((k = GetKey()) != 'Y' && k != 'y' && k != 'N' && k != 'n') Beep();
  SetColor(colour::kWhite);
  if (k == 'Y' || k == 'y') {
    for (int i = 0; i < kBlockBytes; ++i) buffer[i] = copy[i];
    for (int i = 0; i < kBlockBytes / 8; ++i)
      s.changed[slot][i] = static_cast<uint8_t>(s.changed[slot][i] | editChanged[i]);
    s.numbers[slot] = block;
    if (slot == s.count) ++s.count;
  } else {
    // The edit's changes are thrown away; a new entry's slot stays free.
    for (int i = 0; i < kBlockBytes; ++i) copy[i] = buffer[i];
  }
  Locate(22, 1);
  ClearToScreenEnd();
  ShowBlock(buffer);
  return block;
}

// ---- Byte position prompt ---------------------------------------------------

uint16_t SelectedPosition = 0;
uint8_t PositionKey = 0;

namespace {

constexpr char kStartPosition[] = "START POSITION";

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
