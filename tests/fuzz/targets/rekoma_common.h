// What rekoma's fuzzers share: the machine rekoma runs on, and the checks
// of what a run leaves on the drive.
#pragma once

#include <string>
#include <vector>

#include "fuzz_home.h"

namespace rekoma_fuzz {

// The history file's name on the host: its Shift-JIS name in UTF-8.
inline const std::string kHistoryName = "打鍵履歴.$$$";
constexpr int kHistoryEntries = 200;
constexpr size_t kEntryBytes = 77;

// Folders below the root whose DOS path is longer than the prompt shows
// (some with two-byte names, one with a second byte 5Ch: 表 is 95h 5Ch),
// and one deeper than DOS can name at all.
inline const std::string kDeepFolder = "日本語/表示/ソフト/WORKAREA/PROJECTS/SOURCE";
inline const std::string kDeeperFolder =
    "日本語/表示/ソフト/WORKAREA/PROJECTS/SOURCE/COMMANDS/INPUT/LINES/TEXTS/LAST";

// A text file's lines as rekoma's readers take them: up to the first 1Ah,
// CRs dropped, a last line without its LF kept.
inline std::vector<std::string> FileLines(const std::string& file) {
  std::vector<std::string> lines;
  std::string line;
  bool started = false;
  for (char c : file) {
    if (c == 0x1A) break;
    if (c == '\r') continue;
    started = true;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
      started = false;
    } else {
      line += c;
    }
  }
  if (started) lines.push_back(line);
  return lines;
}

inline fuzz::Setup BaseSetup() {
  fuzz::Setup s;
  s.programName = "REKOMA";
  s.env = {{"COMSPEC", "C:\\COMMAND.COM"}};
  // The list and the help pages place the cursor; the lines rekoma shows
  // (history, aliases) may hold any byte, so control bytes are no finding.
  s.checkCursor = true;
  return s;
}

// The current directory at start from two bits: the root, HIST, the deep
// folder or the deeper one (DOS paths; each exists on the drive).
inline std::string StartDirectory(unsigned choice) {
  switch (choice & 3) {
    case 1: return "\\HIST";
    case 2: return "\\" + kDeepFolder;
    case 3: return "\\" + kDeeperFolder;
    default: return "\\";
  }
}

inline void AddFolders(fuzz::Setup* s) { s->folders = {"HIST", kDeeperFolder}; }

// A history file rekoma wrote: entries, each ended by CR LF, at most 200 of
// at most 77 bytes. (An entry never holds CR LF itself: CR and LF reach the
// line only as the second byte of a two-byte character, never together.)
inline void CheckWrittenHistory(const std::string& path, const std::string& bytes) {
  if (bytes.empty()) return;
  if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)
    fuzz::Finding("%s does not end with CR LF: half written?", path.c_str());
  size_t lines = 0;
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find("\r\n", at);
    if (end - at > kEntryBytes)
      fuzz::Finding("%s: line %zu holds %zu bytes", path.c_str(), lines + 1, end - at);
    ++lines;
    at = end + 2;
  }
  if (lines > kHistoryEntries) fuzz::Finding("%s: %zu lines", path.c_str(), lines);
}

// After a run: every file the run started with is still there, unchanged
// unless it is a history file, which is the old one or one rekoma wrote
// whole; rekoma made no other file, and no scratch file of a logout is left
// behind.
inline void CheckDrive(const fuzz::Setup& before) {
  if (!fuzz::DriveChanged()) return;
  const std::vector<fuzz::File> after = fuzz::DriveFiles();
  for (const fuzz::File& b : before.files) {
    bool kept = false;
    for (const fuzz::File& f : after) kept = kept || f.path == b.path;
    if (!kept) fuzz::Finding("rekoma removed %s", b.path.c_str());
  }
  for (const fuzz::File& f : after) {
    const size_t slash = f.path.rfind('/');
    const std::string name = slash == std::string::npos ? f.path : f.path.substr(slash + 1);
    const fuzz::File* old = nullptr;
    for (const fuzz::File& b : before.files) {
      if (b.path == f.path) old = &b;
    }
    if (old != nullptr && old->bytes == f.bytes) continue;
    if (name == kHistoryName) {
      CheckWrittenHistory(f.path, f.bytes);
      continue;
    }
    if (old != nullptr) fuzz::Finding("rekoma changed %s", f.path.c_str());
    if (name.compare(0, 6, "REKOMA") == 0 && name.size() > 4 &&
        name.compare(name.size() - 4, 4, ".$$T") == 0)
      fuzz::Finding("a logout left its scratch file %s behind", f.path.c_str());
    fuzz::Finding("rekoma made %s", f.path.c_str());
  }
}

inline void CheckEnd(const fuzz::Outcome& o) {
  if (o.end == fuzz::End::kExit && o.exitCode != 0)
    fuzz::Finding("rekoma ended with exit code %d (it always ends with 0)", o.exitCode);
  for (const std::string& tail : o.execTails) {
    if (tail.compare(0, 4, " /C ") != 0)
      fuzz::Finding("a command tail without \" /C \": \"%s\"", tail.c_str());
  }
}

}  // namespace rekoma_fuzz
