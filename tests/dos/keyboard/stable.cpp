#include "stable.h"

#include <stdio.h>

#include <chrono>
#include <thread>

#include "sjis.h"

namespace kb {
namespace {

// Changes a second: blinking characters change 4.4 times, the cursor 8.75.
constexpr double kCursorPace = 6.5;

using Pixels = std::array<uint8_t, kCellWidth * kCellHeight>;

// True when `over` is `under` with a band of whole pixel rows drawn over it
// in the colour `fg` (-1: any), as the cursor is drawn in the foreground.
bool CursorOver(const Pixels& under, const Pixels& over, int fg) {
  int first = -1, last = -1;
  for (int y = 0; y < kCellHeight; ++y) {
    bool differs = false;
    for (int x = 0; x < kCellWidth; ++x) {
      differs = differs || under[y * kCellWidth + x] != over[y * kCellWidth + x];
    }
    if (!differs) continue;
    if (first < 0) first = y;
    last = y;
  }
  // Rows within the band that did not change were of the band's colour
  // already (a box-drawing line under a block cursor).
  if (first < 0) return false;
  const uint8_t colour = over[first * kCellWidth];
  if (fg >= 0 && colour != fg) return false;
  for (int y = first; y <= last; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      if (over[y * kCellWidth + x] != colour) return false;
    }
  }
  return true;
}

struct CellHistory {
  std::vector<CellCode> codes;  // the distinct cells seen, in order of appearance
  std::vector<int> sequence;    // per shot: index into codes, or -1 (not decoded)
  bool underCursor = false;     // decoded under the cursor in some shot
};

// How often a second the cell switched between its looks over the window.
double Pace(const CellHistory& h, double seconds) {
  int changes = 0, previous = -1;
  for (int s : h.sequence) {
    if (s < 0) continue;
    if (previous >= 0 && s != previous) ++changes;
    previous = s;
  }
  return seconds > 0 ? changes / seconds : 0;
}

int Changes(const CellHistory& h) {
  int changes = 0, previous = -1;
  for (int s : h.sequence) {
    if (s < 0) continue;
    if (previous >= 0 && s != previous) ++changes;
    previous = s;
  }
  return changes;
}

}  // namespace

Shot DecodeShot(const GlyphTable& glyphs, const Image& image, double time) {
  Shot shot;
  shot.time = time;
  shot.looks.resize(kRows * kCols);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) shot.looks[r * kCols + c] = glyphs.Decode(image, r, c);
  }
  return shot;
}

namespace {

// The look-alike of `code` in the attribute `attr` that `fits` accepts, if any.
template <typename Fits>
bool AlikeIn(const GlyphTable& glyphs, CellCode code, uint8_t attr, Fits fits, CellCode* out) {
  for (const CellCode& alike : glyphs.LookAlikes(code)) {
    if (alike.attr == attr && fits(alike.ch)) {
      *out = alike;
      return true;
    }
  }
  return false;
}

}  // namespace

void ResolveLookAlikes(const GlyphTable& glyphs, Cells* cells) {
  for (int r = 0; r < kRows; ++r) {
    int left = -1;      // the attribute of the cell to the left, when known
    bool lead = false;  // the cell to the left is a first byte waiting for its second
    for (int c = 0; c < kCols; ++c) {
      Cell& cell = cells->cell[r][c];
      if (!cell.known) {
        left = -1;
        lead = false;
        continue;
      }
      const int solid = (cell.code.attr & 0x80) == 0 ? glyphs.SolidColour(cell.code) : -1;
      const bool pair = lead;
      if (left >= 0) {
        const uint8_t attr = static_cast<uint8_t>(left);
        if (pair && solid >= 0 && solid == (attr & 0x0F)) {
          cell.code = {0xDB, attr};  // a full block in the character's colour
        } else if (!pair && solid >= 0 && solid == ((attr >> 4) & 7)) {
          cell.code = {0x20, attr};  // a blank in the row's colours
        } else if (pair) {
          AlikeIn(glyphs, cell.code, attr, sjis::IsTrail, &cell.code);
        } else {
          AlikeIn(
              glyphs, cell.code, attr, [](uint8_t) { return true; }, &cell.code);
        }
      }
      lead = !pair && sjis::IsLead(cell.code.ch);
      left = cell.code.attr;
    }
  }
}

Cells SingleShot(const Shot& shot) {
  Cells out;
  for (int i = 0; i < kRows * kCols; ++i) {
    const Look& look = shot.looks[i];
    Cell& cell = out.cell[i / kCols][i % kCols];
    cell.known = look.kind != Look::kUnknown;
    cell.code = look.code;
    if (look.kind == Look::kCursor) {
      out.cursorRow = i / kCols + 1;
      out.cursorCol = i % kCols + 1;
    }
  }
  return out;
}

namespace {

CellHistory History(const std::vector<Shot>& window, int i) {
  CellHistory h;
  for (const Shot& shot : window) {
    const Look& look = shot.looks[i];
    if (look.kind == Look::kUnknown) {
      h.sequence.push_back(-1);
      continue;
    }
    h.underCursor = h.underCursor || look.kind == Look::kCursor;
    int index = -1;
    for (size_t k = 0; k < h.codes.size(); ++k) {
      if (h.codes[k] == look.code) index = static_cast<int>(k);
    }
    if (index < 0) {
      index = static_cast<int>(h.codes.size());
      h.codes.push_back(look.code);
    }
    h.sequence.push_back(index);
  }
  return h;
}

// Per shot: 1 while blinking characters show, 0 while hidden, -1 not known.
// Taken from a cell that shows a glyph in one phase only.
std::vector<int> BlinkPhase(const GlyphTable& glyphs, const std::vector<CellHistory>& cells,
                            double seconds) {
  for (const CellHistory& h : cells) {
    if (h.codes.size() != 2 || Changes(h) < 2 || Pace(h, seconds) >= kCursorPace) continue;
    const bool solid0 = glyphs.SolidColour(h.codes[0]) >= 0;
    const bool solid1 = glyphs.SolidColour(h.codes[1]) >= 0;
    if (solid0 == solid1) continue;
    const int shown = solid0 ? 1 : 0;
    CellCode blink;
    if (!glyphs.BlinkOf(h.codes[shown], h.codes[1 - shown], &blink)) continue;
    std::vector<int> phase;
    for (int s : h.sequence) phase.push_back(s < 0 ? -1 : s == shown ? 1 : 0);
    return phase;
  }
  return {};
}

// Of two looks that alternate slowly, the one shown while blinking
// characters show; -1 when the phase is not known.
int ShownLook(const CellHistory& h, const std::vector<int>& phase) {
  if (phase.size() != h.sequence.size()) return -1;
  int votes[2] = {0, 0};
  for (size_t k = 0; k < phase.size(); ++k) {
    if (phase[k] == 1 && h.sequence[k] >= 0) ++votes[h.sequence[k]];
  }
  if (votes[0] == votes[1]) return -1;
  return votes[0] > votes[1] ? 0 : 1;
}

}  // namespace

Verdict Merge(const GlyphTable& glyphs, const std::vector<Shot>& window) {
  Verdict v;
  if (window.empty()) return v;
  const double seconds = window.back().time - window.front().time;
  std::vector<CellHistory> histories;
  histories.reserve(kRows * kCols);
  for (int i = 0; i < kRows * kCols; ++i) histories.push_back(History(window, i));
  const std::vector<int> phase = BlinkPhase(glyphs, histories, seconds);
  int cursors = 0;
  for (int i = 0; i < kRows * kCols; ++i) {
    const int row = i / kCols, col = i % kCols;
    const CellHistory& h = histories[i];
    bool undecoded = false;
    for (int seen : h.sequence) undecoded = undecoded || seen < 0;
    Cell& cell = v.cells.cell[row][col];
    const char* problem = nullptr;
    bool cursorHere = false;
    if (h.codes.empty()) {
      problem = "matches no glyph";
    } else if (h.codes.size() == 1) {
      cell.code = h.codes[0];
      cursorHere = h.underCursor || undecoded;
    } else if (h.codes.size() == 2 && Changes(h) >= 2) {
      const CellCode a = h.codes[0], b = h.codes[1];
      const Pixels pa = glyphs.Render(a, true), pb = glyphs.Render(b, true);
      const bool fast = Pace(h, seconds) >= kCursorPace;
      CellCode blink;
      int shown = ShownLook(h, phase);
      if (shown < 0) {
        // No phase to go by: the look with a glyph is the shown one; of two
        // colours, the one that cannot be a background (8-15).
        const int ca = glyphs.SolidColour(a), cb = glyphs.SolidColour(b);
        shown = ca < 0 ? 0 : cb < 0 ? 1 : ca > 7 ? 0 : cb > 7 ? 1 : ca > cb ? 0 : 1;
      }
      // A blank cell's foreground, the cursor's colour, is not known.
      const int fgA = glyphs.SolidColour(a) >= 0 ? -1 : a.attr & 0x0F;
      const int fgB = glyphs.SolidColour(b) >= 0 ? -1 : b.attr & 0x0F;
      if (fast && CursorOver(pa, pb, fgA)) {
        cell.code = a;
        cursorHere = true;
      } else if (fast && CursorOver(pb, pa, fgB)) {
        cell.code = b;
        cursorHere = true;
      } else if (!fast && glyphs.BlinkOf(h.codes[shown], h.codes[1 - shown], &blink)) {
        cell.code = blink;
      } else {
        problem = "changed";
      }
    } else {
      problem = "changed";
    }
    if (cursorHere) {
      ++cursors;
      v.cells.cursorRow = row + 1;
      v.cells.cursorCol = col + 1;
    }
    if (problem != nullptr) {
      cell.known = false;
      if (v.unsettled++ < 3) {
        std::string seen;
        char code[16];
        for (const CellCode& c : h.codes) {
          snprintf(code, sizeof code, " %02X/%02X", c.ch, c.attr);
          seen += code;
        }
        if (!v.example.empty()) v.example += "; ";
        v.example += "row " + std::to_string(row + 1) + ", column " + std::to_string(col + 1) +
                     " " + problem + " (seen" + (seen.empty() ? " nothing" : seen) + ")";
      }
    }
  }
  if (cursors > 1 && v.unsettled == 0) {
    v.unsettled = cursors;
    v.example = std::to_string(cursors) + " cells looked like the cursor";
  }
  v.settled = v.unsettled == 0;
  if (v.settled) ResolveLookAlikes(glyphs, &v.cells);
  return v;
}

void Tear(Image* image) {
  const int shift = kCellHeight / 2;
  for (int y = image->height - 1; y >= image->height / 2 + shift; --y) {
    for (int x = 0; x < image->width; ++x) {
      image->pixels[static_cast<size_t>(y) * image->width + x] =
          image->pixels[static_cast<size_t>(y - shift) * image->width + x];
    }
  }
}

bool ReadSettled(const GlyphTable& glyphs, ShotSource& source, const ReadOptions& options,
                 Cells* out, ReadReport* report, std::string* error) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  std::vector<Shot> window;
  std::string lastSize;
  *report = ReadReport();
  for (;;) {
    Image image;
    if (!source.Take(&image, error)) return false;
    ++report->shots;
    if (report->shots == options.tornShot) Tear(&image);
    if (image.width != kScreenWidth || image.height != kScreenHeight) {
      // A mode switch in progress, or a program in another video mode.
      window.clear();
      lastSize = std::to_string(image.width) + "x" + std::to_string(image.height);
    } else {
      window.push_back(DecodeShot(glyphs, image, elapsed()));
      while (window.size() > static_cast<size_t>(options.minShots) &&
             window.back().time - window[1].time >= options.window) {
        window.erase(window.begin());
      }
      if (window.size() >= static_cast<size_t>(options.minShots) &&
          window.back().time - window.front().time >= options.window) {
        const Verdict v = Merge(glyphs, window);
        if (v.settled) {
          *out = v.cells;
          report->seconds = elapsed();
          return true;
        }
        ++report->unsettledWindows;
        if (report->firstProblem.empty()) report->firstProblem = v.example;
        lastSize.clear();
      }
    }
    if (elapsed() > options.timeout) {
      if (!lastSize.empty()) {
        *error = "the DOSBox window is " + lastSize + ", not the 640x400 of 80x25 text";
      } else {
        const Verdict v = Merge(glyphs, window);
        *error = "the screen did not settle within " +
                 std::to_string(options.timeout).substr(0, 4) +
                 " s: " + std::to_string(v.unsettled) + " cells kept changing (" + v.example + ")";
      }
      report->seconds = elapsed();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(options.interval));
  }
}

}  // namespace kb
