// kbscreen: the keyboard runner's eyes and ears. Reads the DOSBox window
// (through xwd) as 80x25 cells, compares screens, turns the AX screen
// model's output into the same cells, and measures speaker captures.
//
//   kbscreen glyphs  --window WID --out TABLE [--origin TEXT] [--timeout S]
//   kbscreen screen  --window WID --glyphs TABLE --out CELLS [--timeout S] [--png FILE]
//                    [--torn N]
//   kbscreen snap    --window WID --glyphs TABLE --out CELLS [--png FILE]
//   kbscreen wait    --window WID --glyphs TABLE --out CELLS --timeout S [--since CELLS]
//                    CONDITION...
//   kbscreen wait    --window WID --glyphs TABLE --out CELLS --timeout S --like CELLS
//                    [--rows FROM-TO]
//   kbscreen check   [--glyphs TABLE] [--since CELLS] CELLS CONDITION...
//   kbscreen compare --glyphs TABLE | --exact [--rows FROM-TO] EXPECTED ACTUAL
//   kbscreen worms   --glyphs TABLE [--rows FROM-TO] [--min N] [--unknown N] BASE ANIMATED
//   kbscreen show    CELLS
//   kbscreen shared  TABLE
//   kbscreen sim     --out CELLS [--row N] BYTES
//   kbscreen tones   --out REPORT [--trim-start S] [--trim-end S] [--extra FILE] WAV
//   kbscreen tone    REPORT HZ [PERCENT] [MIN_SECONDS]
//   kbscreen sequence REPORT [--percent P] [--min S] HZ...
//   kbscreen silent  REPORT
//
// Conditions are those of cells.h (has TEXT, row N TEXT, prompt, ...).
// Exit status: 0 done (or the condition holds), 1 not (a difference, a
// timeout), 2 a usage error or an unreadable file.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cells.h"
#include "glyphs.h"
#include "image.h"
#include "stable.h"
#include "tones.h"

namespace {

using kb::Cells;
using kb::GlyphTable;

// kFalse also covers a shot that could not be taken; kUsage is what Fail returns unless told
// otherwise.
constexpr int kFalse = 1, kUsage = 2;

// The command line after the command's name. Options are keyed without their dashes, and a
// repeated one keeps its last value; the words stay in order, since commands take them by
// position.
struct Args {
  std::map<std::string, std::string> options;
  std::vector<std::string> words;
  bool Has(const std::string& name) const { return options.count(name) != 0; }
  std::string Get(const std::string& name, const std::string& fallback = "") const {
    const auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
  }
  // The fallback serves only an absent option: a value that atof cannot read counts as 0.
  double Number(const std::string& name, double fallback) const {
    return Has(name) ? atof(Get(name).c_str()) : fallback;
  }
};

// Options are "--name value" before the words, or a flag alone (--exact); a
// "--" ends them (the first one among the words is dropped too).
Args Parse(int argc, char** argv, int from) {
  Args a;
  int i = from;
  for (; i < argc; ++i) {
    if (strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    }
    // This flag takes no value. Without the case, `--exact A B` would take A as its value and
    // leave one screen to compare.
    if (strcmp(argv[i], "--exact") == 0) {
      a.options["exact"] = "";
      continue;
    }
    // Stops at the first word. A "--name" that is the last argument has no value left to take, so
    // it becomes a word too.
    if (strncmp(argv[i], "--", 2) != 0 || i + 1 >= argc) break;
    a.options[argv[i] + 2] = argv[i + 1];
    ++i;
  }
  // Remembers whether a "--" has already been used up, so that only one is dropped. `CELLS -- has
  // x` gives the words CELLS, has, x, while a second "--" would stay as part of the condition's
  // text.
  bool ended = i > from && strcmp(argv[i - 1], "--") == 0;
  for (; i < argc; ++i) {
    if (!ended && strcmp(argv[i], "--") == 0) {
      ended = true;
      continue;
    }
    a.words.push_back(argv[i]);
  }
  return a;
}

// Returns the status so that a command can report and leave in one statement.
int Fail(const std::string& message, int status = kUsage) {
  fprintf(stderr, "kbscreen: %s\n", message.c_str());
  return status;
}

// Binary mode keeps console bytes and WAVE data unchanged. An empty file is a success with an
// empty string; only a file that does not open gives false.
bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

bool WriteFile(const std::string& path, const std::string& text) {
  // Written beside and renamed, so that a reader never sees half a file.
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary);
    if (!out) return false;
    out << text;
    // Flushing here brings out a write error, such as a full disk, while the old file at `path` is
    // still whole.
    if (!out.flush()) return false;
  }
  // The block above has closed the stream by now, so the complete text is in place before the name
  // changes. Both names lie in the same directory, which keeps the rename within one file system.
  return rename(temporary.c_str(), path.c_str()) == 0;
}

bool LoadGlyphs(const std::string& path, GlyphTable* table, std::string* error) {
  std::string text;
  if (!ReadFile(path, &text)) {
    *error = "cannot read the glyph table " + path;
    return false;
  }
  return table->Load(text, error);
}

bool LoadCells(const std::string& path, Cells* cells, std::string* error) {
  std::string text;
  if (!ReadFile(path, &text)) {
    *error = "cannot read the screen " + path;
    return false;
  }
  // The path goes in front because a command may load two or three screens, and the parser's
  // reason alone would not tell which one is bad.
  if (!cells->Read(text, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

// Shots of one X window by xwd, on the display DISPLAY names.
class XwdSource : public kb::ShotSource {
 public:
  explicit XwdSource(const std::string& window) : window_(window) {}
  // Takes one shot: runs xwd, collects all it writes, and decodes that as an XWD image. `out` is
  // filled only when both steps succeed.
  bool Take(kb::Image* out, std::string* error) override {
    // What xwd says on stderr is dropped, so a failure shows only in its exit status or in missing
    // output.
    const std::string command = "xwd -silent -id " + window_ + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
      *error = "cannot run xwd";
      return false;
    }
    // The pipe is read to its end before pclose; closing it early could make xwd fail on a broken
    // pipe and spoil the status tested below.
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.append(buffer, n);
    const int status = pclose(pipe);
    // A missing xwd ends up here as well: popen succeeds once the shell starts, and the shell then
    // exits with a status other than 0.
    if (status != 0 || bytes.empty()) {
      *error = "xwd could not take the window " + window_ + " (has DOSBox gone?)";
      return false;
    }
    if (!kb::ReadXwd(bytes, out, error)) return false;
    // Kept because ReadSettled hands back cells, not pictures; the commands fetch this copy
    // afterwards for --png. A failed shot leaves the previous one in place.
    last_ = *out;
    return true;
  }
  const kb::Image& last() const { return last_; }

 private:
  std::string window_;
  // Has width 0 until a shot succeeds, which SavePng takes as nothing to save.
  kb::Image last_;
};

// A PNG of the shot for people, through ImageMagick (KBSCREEN_CONVERT names
// it); nothing when it is not there.
void SavePng(const kb::Image& image, const std::string& path) {
  const char* convert = getenv("KBSCREEN_CONVERT");
  // No --png, no converter named, or no shot taken yet: each means there is no picture to make.
  if (path.empty() || convert == nullptr || *convert == 0 || image.width == 0) return;
  const std::string command = std::string(convert) + " ppm:- 'png:" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "w");
  if (pipe == nullptr) return;
  // The picture travels as PPM through the converter's standard input, so no temporary file is
  // needed. pclose waits for the converter to end. No result is checked: a missing picture does
  // not change a command's exit status.
  const std::string ppm = kb::ToPpm(image);
  fwrite(ppm.data(), 1, ppm.size(), pipe);
  pclose(pipe);
}

// The condition: one word holding it all (spaces kept), or words joined.
bool Conditions(const std::vector<std::string>& words, size_t from, kb::Condition* out,
                std::string* error) {
  std::string text;
  // Words are joined by one space each, so `has key 61` as three arguments equals the same text
  // quoted. Runs of spaces survive only inside a quoted word. `from` skips words that are not part
  // of the condition, such as the screen's name in Check.
  for (size_t i = from; i < words.size(); ++i) text += (i > from ? " " : "") + words[i];
  return kb::ParseCondition(text, out, error);
}

// Learns the glyph table from a window that shows the table screen. It keeps taking shots until
// two in a row are equal and Learn accepts the picture; a still screen of another kind just leaves
// its reason in lastError and the loop goes on.
int Glyphs(const Args& a) {
  if (!a.Has("window") || !a.Has("out")) return Fail("glyphs: --window and --out are needed");
  XwdSource source(a.Get("window"));
  const double timeout = a.Number("timeout", 10);
  std::string error, lastError = "no shot";
  kb::Image previous;
  // The timeout is counted in pauses, not by a clock: 10 s allows 200 shots. The time xwd itself
  // takes comes on top, so the command can run longer than --timeout.
  for (int shot = 0; shot < timeout / 0.05; ++shot) {
    kb::Image image;
    // A shot that fails ends the command at once; only a picture that cannot be learned from is
    // tried again.
    if (!source.Take(&image, &error)) return Fail(error, kFalse);
    // Two shots alike: the screen is drawn and still.
    if (image.pixels == previous.pixels) {
      // The first shot cannot get here: `previous` starts without pixels, and ReadXwd accepts no
      // empty image.
      GlyphTable table;
      if (table.Learn(image, a.Get("origin", "unknown"), &lastError)) {
        if (!WriteFile(a.Get("out"), table.Save())) return Fail("cannot write " + a.Get("out"));
        SavePng(image, a.Get("png"));
        std::string shared;
        for (const auto& group : table.SharedGlyphs()) {
          shared += " (";
          for (size_t i = 0; i < group.size(); ++i) {
            char hex[8];
            snprintf(hex, sizeof hex, "%s%02X", i ? " " : "", group[i]);
            shared += hex;
          }
          shared += ")";
        }
        printf("glyph table made after %d shots; bytes sharing a glyph:%s\n", shot + 1,
               shared.empty() ? " none" : shared.c_str());
        return 0;
      }
    }
    previous = image;
    struct timespec pause = {0, 50 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  // The last picture is saved on failure too, to show what the window held instead of the table.
  SavePng(source.last(), a.Get("png"));
  return Fail("no glyph table screen within the timeout: " + lastError, kFalse);
}

// Serves both `screen` and `snap`. The first reads through ReadSettled, which merges many shots
// and so can deal with blinking and the cursor; with `single` one shot is decoded as it stands,
// whatever phase the blinking is in.
int Screen(const Args& a, bool single) {
  if (!a.Has("window") || !a.Has("glyphs") || !a.Has("out")) {
    return Fail("screen: --window, --glyphs and --out are needed");
  }
  GlyphTable glyphs;
  std::string error;
  if (!LoadGlyphs(a.Get("glyphs"), &glyphs, &error)) return Fail(error);
  XwdSource source(a.Get("window"));
  Cells cells;
  if (single) {
    kb::Image image;
    if (!source.Take(&image, &error)) return Fail(error, kFalse);
    // The size is checked before decoding, since the cells are cut from a picture of exactly the
    // full screen.
    if (image.width != kb::kScreenWidth || image.height != kb::kScreenHeight) {
      return Fail("the DOSBox window is " + std::to_string(image.width) + "x" +
                      std::to_string(image.height) + ", not 640x400",
                  kFalse);
    }
    cells = kb::SingleShot(kb::DecodeShot(glyphs, image, 0));
    // SingleShot gives cells that look alike one common form, a full block and a blank on the same
    // colour for example. This step chooses among such forms before the cells are written.
    kb::ResolveLookAlikes(glyphs, &cells);
    printf("one shot\n");
  } else {
    kb::ReadOptions options;
    options.timeout = a.Number("timeout", 10);
    options.tornShot = static_cast<int>(a.Number("torn", 0));
    kb::ReadReport report;
    const bool ok = kb::ReadSettled(glyphs, source, options, &cells, &report, &error);
    // Saved before `ok` is tested, so that a screen that never settled still leaves a picture to
    // look at.
    SavePng(source.last(), a.Get("png"));
    if (!ok) return Fail(error, kFalse);
    printf("settled after %d shots in %.2f s; %d windows of shots disagreed%s%s\n", report.shots,
           report.seconds, report.unsettledWindows,
           report.firstProblem.empty() ? "" : ", first: ", report.firstProblem.c_str());
  }
  if (single) SavePng(source.last(), a.Get("png"));
  if (!WriteFile(a.Get("out"), cells.Write())) return Fail("cannot write " + a.Get("out"));
  return 0;
}

// Rows FROM-TO of --rows (default all): false when they are not within 1-25.
bool RowRange(const Args& a, int* from, int* to) {
  *from = 1, *to = kb::kRows;
  // Without --rows the defaults set above stand. Both numbers must be there and in order: "3-7"
  // passes, while "5", "0-4" and "7-3" fail. After false the two values may be half set and must
  // not be used.
  return !a.Has("rows") || (sscanf(a.Get("rows").c_str(), "%d-%d", from, to) == 2 && *from >= 1 &&
                            *to <= kb::kRows && *from <= *to);
}

// Declared ahead because Wait passes --like on to it, while its body needs helpers that come
// later.
int WaitLike(const Args& a);

// Reads settled screens one after another until one meets the condition or the time is up. The
// screen that met it goes to --out.
int Wait(const Args& a) {
  if (a.Has("like")) return WaitLike(a);
  if (!a.Has("window") || !a.Has("glyphs") || !a.Has("out") || a.words.empty()) {
    return Fail("wait: --window, --glyphs, --out and a condition are needed");
  }
  GlyphTable glyphs;
  std::string error;
  if (!LoadGlyphs(a.Get("glyphs"), &glyphs, &error)) return Fail(error);
  kb::Condition condition;
  // Parsed before the first shot, so a mistyped condition is reported at once as a usage error
  // instead of after the whole timeout.
  if (!Conditions(a.words, 0, &condition, &error)) return Fail(error);
  Cells since;
  if (a.Has("since") && !LoadCells(a.Get("since"), &since, &error)) return Fail(error);
  XwdSource source(a.Get("window"));
  const double timeout = a.Number("timeout", 10);
  struct timespec start;
  // The monotonic clock is not moved when the system time is set, so the timeout keeps its length.
  clock_gettime(CLOCK_MONOTONIC, &start);
  auto elapsed = [&] {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
  };
  int screens = 0;
  Cells cells;
  bool haveScreen = false;
  for (;;) {
    kb::ReadOptions options;
    // Each read gets only the time that is left: after 7.5 s of 10 it may take 2.5 s. Below zero
    // it becomes 0, and since the time is tested at the end of the loop, one read is tried even
    // with --timeout 0.
    options.timeout = timeout - elapsed();
    if (options.timeout < 0) options.timeout = 0;
    kb::ReadReport report;
    if (kb::ReadSettled(glyphs, source, options, &cells, &report, &error)) {
      ++screens;
      haveScreen = true;
      // Without --since a null pointer is passed, not the empty `since`, so that Holds can tell
      // that there is no earlier screen.
      if (kb::Holds(condition, cells, &glyphs, a.Has("since") ? &since : nullptr)) {
        if (!WriteFile(a.Get("out"), cells.Write())) return Fail("cannot write " + a.Get("out"));
        SavePng(source.last(), a.Get("png"));
        printf("after %.2f s (%d screens): %s\n", elapsed(), screens, condition.source.c_str());
        return 0;
      }
    } else if (error.find("did not settle") == std::string::npos &&
               error.find("window is") == std::string::npos) {
      // A screen still changing, or a window of another size, may come right later, so those two
      // errors let the loop go on. They are recognised by their wording: if ReadSettled phrased
      // them differently, they would end the wait here.
      return Fail(error, kFalse);
    }
    if (elapsed() >= timeout) break;
  }
  // Written only if some read settled, so that --out never gets cells that were not read from the
  // window. The result of the write is not looked at, as the command fails in any case.
  if (haveScreen) WriteFile(a.Get("out"), cells.Write());
  SavePng(source.last(), a.Get("png"));
  // The last read's error is added only when no screen was read at all; otherwise the condition is
  // what failed.
  fprintf(stderr, "kbscreen: not within %.1f s: %s (%d screens read%s%s)\n", timeout,
          condition.source.c_str(), screens, haveScreen ? "" : "; ",
          haveScreen ? "" : error.c_str());
  return kFalse;
}

// Seconds since `start`. The nanosecond part may be negative and still comes out right: from 1.9 s
// to 3.1 s is 2 + (0.1 - 0.9) = 1.2.
double Since(const struct timespec& start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
}

// Compares the whole saved form, not just the rows of --rows, so a change anywhere that Write
// records makes two screens different.
bool SameScreen(const Cells& a, const Cells& b) { return a.Write() == b.Write(); }

// Reads the screen until it looks as --like does in --rows. A program that
// has drawn a screen unlike it shows it twice in a row: then it fails at
// once, with the differences, and so it does after the timeout.
int WaitLike(const Args& a) {
  if (!a.Has("window") || !a.Has("glyphs") || !a.Has("out") || !a.words.empty()) {
    return Fail("wait --like: --window, --glyphs, --out and no condition");
  }
  GlyphTable glyphs;
  Cells expected;
  std::string error;
  // Both files are loaded before the first shot, so that a bad path fails without waiting.
  if (!LoadGlyphs(a.Get("glyphs"), &glyphs, &error) || !LoadCells(a.Get("like"), &expected, &error))
    return Fail(error);
  int from, to;
  if (!RowRange(a, &from, &to)) return Fail("wait: --rows FROM-TO, within 1-25");
  XwdSource source(a.Get("window"));
  const double timeout = a.Number("timeout", 10);
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  Cells cells, previous;
  int screens = 0;
  for (;;) {
    kb::ReadOptions options;
    options.timeout = timeout - Since(start) > 0 ? timeout - Since(start) : 0;
    kb::ReadReport report;
    if (kb::ReadSettled(glyphs, source, options, &cells, &report, &error)) {
      ++screens;
      // Passing the glyph table makes this a comparison by look: cells with different codes that
      // look the same do not count.
      if (kb::Differences(&glyphs, expected, cells, from, to).empty()) {
        if (!WriteFile(a.Get("out"), cells.Write())) return Fail("cannot write " + a.Get("out"));
        SavePng(source.last(), a.Get("png"));
        printf("after %.2f s (%d screens): as %s\n", Since(start), screens, a.Get("like").c_str());
        return 0;
      }
      // `previous` holds a real screen only from the second settled one on, hence the count. A
      // program still drawing gives a different screen each time and is given more time; one that
      // repeats itself has finished, and waiting longer would not help.
      if (screens > 1 && SameScreen(cells, previous)) break;
      previous = cells;
    } else if (error.find("did not settle") == std::string::npos &&
               error.find("window is") == std::string::npos) {
      return Fail(error, kFalse);
    }
    if (Since(start) >= timeout) break;
  }
  SavePng(source.last(), a.Get("png"));
  // With no settled screen `cells` holds nothing read from the window, and a list of differences
  // would mislead; the reader's own error is given instead.
  if (screens == 0) return Fail("no screen held still within the timeout: " + error, kFalse);
  WriteFile(a.Get("out"), cells.Write());
  fprintf(stderr, "kbscreen: the screen is not as %s (after %.1f s, %d screens):\n%s",
          a.Get("like").c_str(), Since(start), screens,
          kb::DifferenceReport(&glyphs, expected, cells, from, to, false).c_str());
  return kFalse;
}

// Tests a saved screen, so it needs no window. The first word is the screen's file and the rest is
// the condition. A condition that holds prints nothing.
int Check(const Args& a) {
  if (a.words.size() < 2) return Fail("check: a screen and a condition are needed");
  std::string error;
  GlyphTable glyphs;
  if (a.Has("glyphs") && !LoadGlyphs(a.Get("glyphs"), &glyphs, &error)) return Fail(error);
  Cells cells, since;
  if (!LoadCells(a.words[0], &cells, &error)) return Fail(error);
  if (a.Has("since") && !LoadCells(a.Get("since"), &since, &error)) return Fail(error);
  kb::Condition condition;
  if (!Conditions(a.words, 1, &condition, &error)) return Fail(error);
  // Absent tables and screens go in as null, as in Wait; the default objects declared above only
  // give the loaders something to fill.
  if (kb::Holds(condition, cells, a.Has("glyphs") ? &glyphs : nullptr,
                a.Has("since") ? &since : nullptr)) {
    return 0;
  }
  fprintf(stderr, "kbscreen: does not hold: %s\n", condition.source.c_str());
  return kFalse;
}

// Compares as they look (--glyphs), or exactly, cursor included (--exact:
// screens read from video memory).
int Compare(const Args& a) {
  const bool exact = a.Has("exact");
  // The two flags are equal when both or neither are given, and both cases are refused: exactly
  // one way of comparing must be chosen.
  if (exact == a.Has("glyphs") || a.words.size() != 2) {
    return Fail("compare: --glyphs TABLE or --exact, and two screens");
  }
  std::string error;
  GlyphTable glyphs;
  Cells expected, actual;
  if ((!exact && !LoadGlyphs(a.Get("glyphs"), &glyphs, &error)) ||
      !LoadCells(a.words[0], &expected, &error) || !LoadCells(a.words[1], &actual, &error)) {
    return Fail(error);
  }
  int from, to;
  if (!RowRange(a, &from, &to)) return Fail("compare: --rows FROM-TO, within 1-25");
  // A null table makes the cells compare by their codes, and the last argument brings the cursor
  // in. An empty report means that the screens agree.
  const std::string report =
      kb::DifferenceReport(exact ? nullptr : &glyphs, expected, actual, from, to, exact);
  if (report.empty()) {
    printf("the screens agree (rows %d-%d)\n", from, to);
    return 0;
  }
  printf("%s", report.c_str());
  return kFalse;
}

// ANIMATED shows BASE with zamuri's worms over it: at least --min cells
// (default 20) changed, each as a worm leaves a cell (cells.h), at most
// --unknown cells (default 4) unread in a shot taken during a redraw.
int Worms(const Args& a) {
  if (!a.Has("glyphs") || a.words.size() != 2) {
    return Fail("worms: --glyphs and two screens (BASE ANIMATED) are needed");
  }
  std::string error;
  GlyphTable glyphs;
  Cells base, animated;
  if (!LoadGlyphs(a.Get("glyphs"), &glyphs, &error) || !LoadCells(a.words[0], &base, &error) ||
      !LoadCells(a.words[1], &animated, &error)) {
    return Fail(error);
  }
  int from = 1, to = kb::kRows;
  // The same rule for --rows as in RowRange: two numbers, in order, within the screen.
  if (a.Has("rows") && (sscanf(a.Get("rows").c_str(), "%d-%d", &from, &to) != 2 || from < 1 ||
                        to > kb::kRows || from > to)) {
    return Fail("worms: --rows FROM-TO, within 1-25");
  }
  const int least = static_cast<int>(a.Number("min", 20));
  const int unknownAllowed = static_cast<int>(a.Number("unknown", 4));
  const kb::WormsReport r = kb::CompareWorms(glyphs, base, animated, from, to);
  printf("rows %d-%d: %d cells changed, %d not as worms leave them, %d unknown\n", from, to,
         r.changed, static_cast<int>(r.notWorms.size()), r.unknown);
  // The list stops after 40 lines, though the count printed above covers them all.
  for (size_t i = 0; i < r.notWorms.size() && i < 40; ++i) printf("  %s\n", r.notWorms[i].c_str());
  // All three must hold. The minimum keeps a screen where nothing moved from passing: by default
  // 20 changed and 4 unknown cells pass, while 19 changed or 5 unknown fail.
  if (r.notWorms.empty() && r.changed >= least && r.unknown <= unknownAllowed) return 0;
  printf("base:\n%sanimated:\n%s", base.View().c_str(), animated.View().c_str());
  return kFalse;
}

int Show(const Args& a) {
  if (a.words.size() != 1) return Fail("show: one screen");
  std::string error;
  Cells cells;
  if (!LoadCells(a.words[0], &cells, &error)) return Fail(error);
  fputs(cells.View().c_str(), stdout);
  // Rows count from 1, so a cursor row of 0 stands for no cursor seen.
  if (cells.cursorRow > 0)
    printf("cursor at row %d, column %d\n", cells.cursorRow, cells.cursorCol);
  return 0;
}

int Shared(const Args& a) {
  if (a.words.size() != 1) return Fail("shared: one glyph table");
  std::string error;
  GlyphTable glyphs;
  if (!LoadGlyphs(a.words[0], &glyphs, &error)) return Fail(error);
  // One line for each group of bytes that share a glyph; a table without such groups prints
  // nothing and still succeeds.
  for (const auto& group : glyphs.SharedGlyphs()) {
    for (size_t i = 0; i < group.size(); ++i) printf("%s%02X", i ? " " : "", group[i]);
    printf("\n");
  }
  return 0;
}

int Sim(const Args& a) {
  if (!a.Has("out") || a.words.size() != 1) return Fail("sim: --out and the console bytes");
  // Parse accepts any name after the dashes, so a slip such as --rows for --row would otherwise be
  // ignored without a word.
  for (const auto& option : a.options) {
    if (option.first != "out" && option.first != "row") return Fail("sim: no option --" + option.first);
  }
  std::string bytes;
  if (!ReadFile(a.words[0], &bytes)) return Fail("cannot read " + a.words[0]);
  // --row N: the program started with the cursor at row N, as one started
  // from a DOS prompt does.
  const int row = static_cast<int>(a.Number("row", 1));
  if (row < 1 || row > kb::kRows) return Fail("sim: --row 1-25");
  // The start row is set by putting a cursor sequence before the program's own bytes: row 5 adds
  // ESC [5;1H.
  if (row > 1) bytes = "\x1b[" + std::to_string(row) + ";1H" + bytes;
  if (!WriteFile(a.Get("out"), kb::FromConsole(bytes).Write())) {
    return Fail("cannot write " + a.Get("out"));
  }
  return 0;
}

// Only measures: it returns 0 whether or not it finds a tone. Judging the report is left to
// `tone`, `sequence` and `silent`, which read the file written here.
int Tones(const Args& a) {
  if (!a.Has("out") || a.words.size() != 1) return Fail("tones: --out and a WAVE file");
  std::string bytes, error, extra;
  if (!ReadFile(a.words[0], &bytes)) return Fail("cannot read " + a.words[0]);
  if (a.Has("extra") && !ReadFile(a.Get("extra"), &extra))
    return Fail("cannot read " + a.Get("extra"));
  kb::Wave wave;
  if (!kb::ReadWav(bytes, &wave, &error)) return Fail(a.words[0] + ": " + error);
  const kb::ToneReport report =
      kb::AnalyseTones(wave, a.Number("trim-start", 0), a.Number("trim-end", 0));
  if (!WriteFile(a.Get("out"), kb::WriteTones(report, extra)))
    return Fail("cannot write " + a.Get("out"));
  for (const kb::Tone& t : report.tones)
    printf("tone %.3f-%.3f s: %.1f Hz\n", t.start, t.end, t.hz);
  if (report.tones.empty()) printf("no tone in %.2f s\n", report.seconds);
  return 0;
}

bool LoadTones(const std::string& path, std::vector<kb::Tone>* tones, std::string* error) {
  std::string text;
  if (!ReadFile(path, &text)) {
    *error = "cannot read the tone report " + path;
    return false;
  }
  return kb::ReadTones(text, tones, error);
}

// Tones as text for messages; an empty list reads "none", so that the sentence around it stays
// whole.
std::string List(const std::vector<kb::Tone>& tones) {
  std::string s;
  char buf[64];
  for (const kb::Tone& t : tones) {
    snprintf(buf, sizeof buf, "%s%.1f Hz (%.2f-%.2f s)", s.empty() ? "" : ", ", t.hz, t.start,
             t.end);
    s += buf;
  }
  return s.empty() ? "none" : s;
}

// Long enough, and within the given percentage on either side, limits included: 1000 Hz at 3
// percent takes 970 to 1030 Hz.
bool Near(const kb::Tone& t, double hz, double percent, double minimum) {
  return t.end - t.start >= minimum && t.hz >= hz * (1 - percent / 100) &&
         t.hz <= hz * (1 + percent / 100);
}

int ToneCheck(const Args& a) {
  if (a.words.size() < 2 || a.words.size() > 4)
    return Fail("tone: REPORT HZ [PERCENT] [MIN_SECONDS]");
  std::vector<kb::Tone> tones;
  std::string error;
  if (!LoadTones(a.words[0], &tones, &error)) return Fail(error);
  const double hz = atof(a.words[1].c_str());
  const double percent = a.words.size() > 2 ? atof(a.words[2].c_str()) : 3;
  const double minimum = a.words.size() > 3 ? atof(a.words[3].c_str()) : 0.1;
  // One fitting tone is enough; others before or after it do not matter. Sequence is the stricter
  // check.
  for (const kb::Tone& t : tones) {
    if (Near(t, hz, percent, minimum)) {
      printf("tone of %.1f Hz from %.3f to %.3f s\n", t.hz, t.start, t.end);
      return 0;
    }
  }
  fprintf(stderr, "kbscreen: no tone of %g Hz (within %g%%, %g s or longer); tones: %s\n", hz,
          percent, minimum, List(tones).c_str());
  return kFalse;
}

int Sequence(const Args& a) {
  if (a.words.empty()) return Fail("sequence: REPORT HZ...");
  std::vector<kb::Tone> tones, kept;
  std::string error;
  if (!LoadTones(a.words[0], &tones, &error)) return Fail(error);
  const double percent = a.Number("percent", 3), minimum = a.Number("min", 0.02);
  for (const kb::Tone& t : tones) {
    // Tones shorter than --min are left out before counting, so a brief click does not upset the
    // order.
    if (t.end - t.start >= minimum) kept.push_back(t);
  }
  // The first word is the report, so the pitches number one less than the words. With no pitch
  // given, the check passes only if no tone was kept.
  bool same = kept.size() == a.words.size() - 1;
  for (size_t i = 0; same && i < kept.size(); ++i) {
    // Tone i goes with word i + 1, past the report's name. The loop ends at the first pair that
    // does not fit.
    same = Near(kept[i], atof(a.words[i + 1].c_str()), percent, minimum);
  }
  if (same) {
    printf("tones in order: %s\n", List(kept).c_str());
    return 0;
  }
  std::string want;
  for (size_t i = 1; i < a.words.size(); ++i) want += (i > 1 ? ", " : "") + a.words[i];
  fprintf(stderr, "kbscreen: expected the tones %s (within %g%%); got %s\n",
          want.empty() ? "none" : want.c_str(), percent, List(kept).c_str());
  return kFalse;
}

int Silent(const Args& a) {
  if (a.words.size() != 1) return Fail("silent: REPORT");
  std::vector<kb::Tone> tones;
  std::string error;
  if (!LoadTones(a.words[0], &tones, &error)) return Fail(error);
  // Even the shortest tone in the report counts here, unlike in Sequence, which leaves out those
  // below --min.
  if (tones.empty()) return 0;
  fprintf(stderr, "kbscreen: expected silence; tones: %s\n", List(tones).c_str());
  return kFalse;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: kbscreen COMMAND ... (see kbscreen.cpp)");
  const std::string command = argv[1];
  // Parsing starts at 2, past the program's and the command's names.
  const Args a = Parse(argc, argv, 2);
  if (command == "glyphs") return Glyphs(a);
  if (command == "screen") return Screen(a, false);
  if (command == "snap") return Screen(a, true);
  if (command == "wait") return Wait(a);
  if (command == "check") return Check(a);
  if (command == "compare") return Compare(a);
  if (command == "worms") return Worms(a);
  if (command == "show") return Show(a);
  if (command == "shared") return Shared(a);
  if (command == "sim") return Sim(a);
  if (command == "tones") return Tones(a);
  if (command == "tone") return ToneCheck(a);
  if (command == "sequence") return Sequence(a);
  if (command == "silent") return Silent(a);
  return Fail("unknown command " + command);
}
