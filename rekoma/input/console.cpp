#include "input/console.h"

#include "format.h"
#include "platform.h"

namespace rekoma {

namespace {
// Start and end scan lines of the blinking cursor.
constexpr uint8_t kInsertShape[2] = {5, 6};
constexpr uint8_t kOverwriteShape[2] = {1, 5};

// The AX screen's columns, which the full-screen parts are drawn for; the
// rows they need are the platform's (FullScreenRows: 25, or 24 on Linux).
constexpr uint8_t kFullScreenColumns = 80;
// The size needed and the size found: columns, rows, columns, rows.
constexpr char kScreenTooSmall[] =
    "画面が %u桁%u行 より小さいため表示できません (いまは %u桁%u行)\n"
    "rekoma needs a terminal of at least %ux%u; this one is %ux%u\n";
}  // namespace

uint8_t ReadKey() { return plat::ReadKey(); }

void SetCursorShape(bool insert) {
  const uint8_t* shape = insert ? kInsertShape : kOverwriteShape;
  plat::SetCursorLines(shape[0], shape[1]);
}

void WriteRaw(const char* s) {
  const char* start = s;
  for (;; ++s) {
    if (*s == '\n') {
      plat::ConsoleWrite(start, static_cast<uint16_t>(s + 1 - start));
      plat::ConsoleWrite("\r", 1);
      start = s + 1;
    } else if (*s == 0) {
      if (s > start) plat::ConsoleWrite(start, static_cast<uint16_t>(s - start));
      return;
    }
  }
}

void MoveCursorTo(int row, int column) { plat::Print("\x1b[%d;%dH", row, column); }

void CursorBack(int n) {
  static const char kBackspaces[8] = {8, 8, 8, 8, 8, 8, 8, 8};
  while (n > 0) {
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
  plat::Print(kScreenTooSmall, kFullScreenColumns, needed, columns, rows, kFullScreenColumns, needed,
              columns, rows);
}

}  // namespace rekoma
