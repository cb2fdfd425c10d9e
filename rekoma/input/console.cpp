#include "input/console.h"

#include "format.h"
#include "input/text.h"
#include "platform.h"

namespace rekoma {

namespace {
// Start and end scan lines of the blinking cursor.
constexpr uint8_t kInsertShape[2] = {5, 6};
constexpr uint8_t kOverwriteShape[2] = {1, 5};

// The AX screen's columns, which the full-screen parts are drawn for; the
// rows they need are the platform's (FullScreenRows: 25, or 24 on Linux).
constexpr uint8_t kFullScreenColumns = 80;
}  // namespace

uint8_t ReadKey() { return plat::ReadKey(); }

void SetCursorShape(bool insert) {
  const uint8_t* shape = insert ? kInsertShape : kOverwriteShape;
  plat::SetCursorLines(shape[0], shape[1]);
}

namespace {

constexpr int kHexColumns = 4;  // "<81>"

int ByteColumns(uint8_t b) { return IsControlByte(b) ? 2 : 1; }

// The columns of the character of `n` bytes (CharBytes) at `c`.
int CharColumns(const char* c, int n) {
  const uint8_t first = static_cast<uint8_t>(c[0]);
  if (!IsLead(first)) return ByteColumns(first);
  if (n == 1) return kHexColumns;
  const uint8_t second = static_cast<uint8_t>(c[1]);
  return IsTrail(second) ? 2 : kHexColumns + ByteColumns(second);
}

// Plain bytes gathered for one write; marked ones written on their own,
// between the two sequences of reverse video.
class ShownWriter {
 public:
  explicit ShownWriter(bool inReverse) : inReverse_(inReverse) {}
  ~ShownWriter() { Flush(); }
  void Plain(const char* bytes, int n) {
    for (int i = 0; i < n; ++i) {
      if (count_ == static_cast<int>(sizeof buffer_)) Flush();
      buffer_[count_++] = bytes[i];
    }
  }
  void Marked(const char* text, int n) {
    Flush();
    plat::Print(inReverse_ ? esc::kNormal : esc::kReverse);
    plat::ConsoleWrite(text, static_cast<uint16_t>(n));
    plat::Print(inReverse_ ? esc::kReverse : esc::kNormal);
  }
  // One byte that is no character on its own: a control byte, or any other.
  void Byte(uint8_t b) {
    if (IsControlByte(b)) {
      const char caret[2] = {'^', static_cast<char>(b == 0x7F ? '?' : b + 0x40)};
      Marked(caret, 2);
    } else {
      const char c = static_cast<char>(b);
      Plain(&c, 1);
    }
  }
  void LoneFirstByte(uint8_t b) {
    static const char kHex[] = "0123456789ABCDEF";
    const char hex[kHexColumns] = {'<', kHex[b >> 4], kHex[b & 0x0F], '>'};
    Marked(hex, kHexColumns);
  }

 private:
  void Flush() {
    if (count_ > 0) plat::ConsoleWrite(buffer_, static_cast<uint16_t>(count_));
    count_ = 0;
  }
  bool inReverse_;
  char buffer_[32];
  int count_ = 0;
};

}  // namespace

int ShownWidth(const char* text, int bytes) {
  int columns = 0;
  for (int i = 0; i < bytes && text[i] != 0;) {
    const int n = CharBytes(text, i);
    columns += CharColumns(text + i, n);
    i += n;
  }
  return columns;
}

void WriteShown(const char* text, int maxColumns, bool inReverse) {
  const int total = ShownWidth(text, TextLength(text));
  // The columns the text may fill before the mark of a cut.
  const int room = maxColumns > 0 && total > maxColumns ? maxColumns - 2 : total;
  ShownWriter out(inReverse);
  int columns = 0;
  for (int i = 0; text[i] != 0;) {
    const int n = CharBytes(text, i);
    const int width = CharColumns(text + i, n);
    if (columns + width > room) {
      out.Plain("\x81\x63", 2);  // "…"
      return;
    }
    columns += width;
    const uint8_t first = static_cast<uint8_t>(text[i]);
    if (!IsLead(first)) {
      out.Byte(first);
    } else if (n == 2 && IsTrail(static_cast<uint8_t>(text[i + 1]))) {
      out.Plain(text + i, 2);
    } else {
      out.LoneFirstByte(first);
      if (n == 2) out.Byte(static_cast<uint8_t>(text[i + 1]));
    }
    i += n;
  }
}

void MoveCursorTo(int row, int column) { plat::Print("\x1b[%d;%dH", row, column); }

void CursorBack(int n) {
  static const char kBackspaces[8] = {8, 8, 8, 8, 8, 8, 8, 8};
  while (n > 0) {
    // Sent in runs of up to eight: n = 20 gives 8, 8 and 4.
    const int chunk = n > 8 ? 8 : n;
    plat::ConsoleWrite(kBackspaces, static_cast<uint16_t>(chunk));
    n -= chunk;
  }
}

void CursorForward() { plat::Print("\x1b[1C"); }

void Bell() { plat::ConsoleWrite("\a", 1); }

bool FullScreenFits() {
  uint8_t rows = 0, columns = 0;
  plat::ScreenSize(&rows, &columns);
  return rows >= plat::FullScreenRows() && columns >= kFullScreenColumns;
}

void SayScreenTooSmall() {
  uint8_t rows = 0, columns = 0;
  plat::ScreenSize(&rows, &columns);
  const uint8_t needed = plat::FullScreenRows();
  plat::Print(plat::kScreenTooSmall, kFullScreenColumns, needed, columns, rows, "rekoma",
              kFullScreenColumns, needed, columns, rows);
}

}  // namespace rekoma
