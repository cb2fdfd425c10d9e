// rekoma's history file reader: the input (after a flags byte) is the
// history file rekoma starts with; then LO writes the history back, and the
// file written must hold exactly the entries the file gave.
//
// Flags bit 0: the file is in HIST, read with -LHIST and written with
// "LO HIST"; otherwise in the root, read from the current directory and
// written with "LO".
//
// What the file gives (README, "Files"): DOS text lines (CR dropped, LF
// ends a line, Ctrl-Z ends the file), the first 200, each an entry (an
// empty line an empty one). A text ends at a zero byte; a line longer than
// an entry keeps its first 77 bytes, and an entry never ends in the first
// byte of a two-byte character that does not fit.
#include <string>
#include <vector>

#include "rekoma_common.h"

namespace {

bool IsLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The entry a line becomes: 77 bytes at most, up to a zero byte, and cut
// before a first byte whose character would pass the 77th byte, or (for a
// line that was cut) that stands alone at the end.
std::string EntryOf(const std::string& line) {
  std::string text = line.substr(0, 77);
  text = text.substr(0, text.find('\0'));
  for (size_t i = 0; i < text.size(); i += IsLead(text[i]) ? 2 : 1) {
    if (IsLead(text[i]) && (i + 2 > 77 || (line.size() > 77 && i + 1 == text.size()))) {
      text.resize(i);
      break;
    }
  }
  return text;
}

std::string Written(const std::string& file) {
  const std::vector<std::string> lines = rekoma_fuzz::FileLines(file);
  std::string out;
  for (size_t i = 0; i < lines.size() && i < rekoma_fuzz::kHistoryEntries; ++i) {
    out += EntryOf(lines[i]) + "\r\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const bool inHist = in.Byte() & 1;
  const std::string file = in.Rest();
  fuzz::Setup s = rekoma_fuzz::BaseSetup();
  rekoma_fuzz::AddFolders(&s);
  const std::string path = (inHist ? "HIST/" : "") + rekoma_fuzz::kHistoryName;
  s.files = {{path, file}};
  if (inHist) s.args = {"-LHIST"};
  s.keys = inHist ? "LO HIST\r" : "LO\r";

  const fuzz::Outcome o = fuzz::RunProgram(s);
  if (o.end != fuzz::End::kExit || o.exitCode != 0) fuzz::Finding("LO did not end rekoma");
  std::string written;
  fuzz::ReadDriveFile(path, &written);
  const std::string expected = Written(file);
  if (written != expected) {
    size_t at = 0;
    while (at < written.size() && at < expected.size() && written[at] == expected[at]) ++at;
    fuzz::Finding("LO wrote %zu bytes, %zu expected, the first difference at byte %zu",
                  written.size(), expected.size(), at);
  }
  rekoma_fuzz::CheckDrive(s);
  return 0;
}
