// What tovani's fuzzers share: the machine tovani runs on, the fixture
// folder of the whole-program target, and the checks of how a run ended and
// what it left on the drive.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "fuzz_home.h"

namespace tovani_fuzz {

inline fuzz::Setup BaseSetup() {
  fuzz::Setup s;
  s.programName = "TOVANI";
  s.checkCursor = true;
  s.checkGlyphs = true;
  return s;
}

// A Shift-JIS text: ASCII, kanji (one with a second byte 5Ch: 表 is 95h
// 5Ch), half-width katakana, CR LF; a little over two blocks.
inline std::string KanjiText() {
  std::string line =
      "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\x5c\x8e\xa6 Tovani test \xb6\xc0\xb6\xc5 "
      "ABCabc 0123\r\n";
  std::string text;
  while (text.size() < 600) text += line;
  return text;
}

// Every byte value, in order, then block numbers: nine full blocks.
inline std::string Binary() {
  std::string data;
  for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  for (int b = 2; b <= 9; ++b) data += std::string(256, static_cast<char>(b * 17));
  return data;
}

// Pairs of 7-bit JIS bytes (the J display and mode J) with ASCII around.
inline std::string JisText() {
  std::string text;
  while (text.size() < 300) text += "$B%F%9%H(B 0x21 !! ~~ \x24\x22\x30\x21\n";
  return text;
}

// A file past one 32 KB search window, with the text "NEEDLE" across its end
// and near the end of the file.
inline std::string Large() {
  std::string data(33000, 'x');
  data.replace(32765, 6, "NEEDLE");
  data.replace(32990, 6, "needle");
  return data;
}

// The drive of the whole-program target: files in the root, a folder with
// more than a list holds (95 entries), a nested folder.
inline std::vector<fuzz::File> FixtureFiles() {
  std::vector<fuzz::File> files = {
      {"TEXT.TXT", KanjiText()},
      {"BIN.DAT", Binary()},
      {"JIS.TXT", JisText()},
      {"EMPTY.DAT", ""},
      {"LARGE.DAT", Large()},
      {"ONE.DAT", std::string(256, 'A')},
      {"SUB/INNER.TXT", "inner file\r\n"},
      {"SUB/DEEP/LAST.TXT", std::string(300, 'L')},
  };
  for (int i = 0; i < 100; ++i) {
    char name[32];
    snprintf(name, sizeof name, "MANY/F%03d.DAT", i);
    files.push_back({name, std::string(static_cast<size_t>(i), static_cast<char>(i))});
  }
  return files;
}

// The exit statuses tovani has (README): 0, and after a fault 255 (read
// error) or 1 (no memory for the search); a failed write-back says so and
// goes on.
inline void CheckEnd(const fuzz::Outcome& o, bool faults) {
  if (o.end != fuzz::End::kExit || o.exitCode == 0) return;
  if (!faults) fuzz::Finding("tovani ended with exit status %d without a fault", o.exitCode);
}

// After a run: every file is still there with its length (a write-back
// never changes a file's length), and a file tovani made (W) holds whole
// blocks; the printer file (`printerFile`) aside.
inline void CheckDrive(const fuzz::Setup& before, const std::string& printerFile) {
  if (!fuzz::DriveChanged()) return;
  const std::vector<fuzz::File> after = fuzz::DriveFiles();
  for (const fuzz::File& b : before.files) {
    const fuzz::File* now = nullptr;
    for (const fuzz::File& f : after) {
      if (f.path == b.path) now = &f;
    }
    if (now == nullptr) fuzz::Finding("tovani removed %s", b.path.c_str());
    if (now->bytes.size() != b.bytes.size())
      fuzz::Finding("%s: %zu bytes before, %zu after", b.path.c_str(), b.bytes.size(),
                    now->bytes.size());
  }
  for (const fuzz::File& f : after) {
    bool old = false;
    for (const fuzz::File& b : before.files) old = old || b.path == f.path;
    if (old || f.path == printerFile) continue;
    if (f.bytes.size() % 256 != 0)
      fuzz::Finding("W left %s with %zu bytes: not whole blocks", f.path.c_str(), f.bytes.size());
  }
}

}  // namespace tovani_fuzz
