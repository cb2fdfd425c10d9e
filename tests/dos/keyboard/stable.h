// Reading a screen that does not hold still: DOSBox blinks the cursor and
// the characters with attribute bit 7, and a screenshot may catch a redraw
// half done. A screen is read from the shots of a short window of time:
// every cell must show one look throughout, or blink between two looks as
// the cursor or a blinking character does.
//
// DOSBox 0.74's VGA text mode, measured: at 70 frames a second, blinking
// characters turn on or off every 16 frames (0.23 s), the cursor every 8
// (0.11 s), both in step.
#pragma once

#include <string>
#include <vector>

#include "cells.h"
#include "glyphs.h"
#include "image.h"

namespace kb {

// One screenshot decoded.
struct Shot {
  double time = 0;          // seconds, on any clock that all shots of a window share
  std::vector<Look> looks;  // row after row, kRows * kCols
};
Shot DecodeShot(const GlyphTable& glyphs, const Image& image, double time);

// Of the cells that look alike, the one a program most likely wrote: the
// second byte of a Shift-JIS character in its first byte's attribute (a full
// block, DBh, is a common one: 保 is 95h DBh), else the attribute of the cell
// to the left. Screens compare alike either way; this is for what the bytes
// say (conditions, the rows as seen).
void ResolveLookAlikes(const GlyphTable& glyphs, Cells* cells);

// The cells of one shot: no blink seen, the cursor where a cell was decoded
// under it, unknown cells where nothing fitted.
Cells SingleShot(const Shot& shot);

struct Verdict {
  bool settled = false;
  Cells cells;          // when settled
  int unsettled = 0;    // cells that changed or matched nothing
  std::string example;  // the first of them, for the log
};

// The screen a window of shots shows, when it held still. A cell that
// alternates between two looks blinks when one is the other with its glyph
// hidden and they alternate at the characters' pace; it holds the cursor when
// one is the other with rows of one colour over it, at the cursor's pace. A
// cell seen under the cursor or not decoded in some shots is the cursor's.
Verdict Merge(const GlyphTable& glyphs, const std::vector<Shot>& window);

// Where shots come from: xwd in the runner, made-up images in tests.
class ShotSource {
 public:
  virtual ~ShotSource() = default;
  virtual bool Take(Image* out, std::string* error) = 0;
};

struct ReadOptions {
  double timeout = 10;     // seconds to wait for the screen to settle
  double window = 0.7;     // seconds of shots that must agree (three blinks)
  int minShots = 8;        // and at least this many shots
  double interval = 0.02;  // pause between two shots
  int tornShot = 0;        // a test's fault: the n-th shot (from 1) comes torn
};

struct ReadReport {
  int shots = 0;
  int unsettledWindows = 0;  // windows of shots that did not agree (each new shot
                             // closes a window)
  double seconds = 0;
  std::string firstProblem;  // the first window's unsettled cell
};

// Takes shots until a window of them settles: the screen then in `out`.
// False when the source fails or the screen has not settled by the timeout.
bool ReadSettled(const GlyphTable& glyphs, ShotSource& source, const ReadOptions& options,
                 Cells* out, ReadReport* report, std::string* error);

// Half a redraw: the lower half of the image shifted down by half a cell, as
// a shot taken while DOSBox was drawing a changed screen may look.
void Tear(Image* image);

}  // namespace kb
