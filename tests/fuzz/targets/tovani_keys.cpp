// tovani as a whole: a stream of keys into the file selection, every
// command of the dump, the patch edit, the search, printing and the other
// files, on the fixture folder (tovani_common.h).
//
// Input: a flags byte, an argument byte, a fault byte, a fault count byte,
// a hold byte, then the keys.
//   flags bit 0: an argument (the argument byte picks it from kArguments)
//         bit 1: AX_PRINTER names PRN.TXT (else printed bytes go to the device)
//         bit 2: start in SUB          bit 3: little memory (no search window)
//         bits 4-5: both set: a 40x20 screen (tovani refuses it)
//   fault byte: the fault (FaultsFrom) in bits 0-2, taking effect after
//         (count byte) x 97 bytes when bit 3 is set, at once otherwise
//   hold byte: every (bits 0-3)-th key comes (bits 4-7) x 64 polls late, so
//         that the continuous dump runs a while (0: every key at once)
//
// Besides what the home checks (sanitizers, output that never stops, a
// screen drawn outside its cells), a run may end only with exit status 0
// unless a fault was injected, and leaves every file with its length and
// every file W made with whole blocks.
#include "tovani_common.h"

namespace {

const char* const kArguments[] = {
    "BIN.DAT",
    "text.txt",
    "*.*",
    "SUB\\INNER.TXT",
    "MISSING.TXT",
    "MANY\\*.DAT",
    "EMPTY.DAT",
    "LARGE.DAT",
    "SUB\\DEEP\\LAST.TXT",
    "C:JIS.TXT",
    "..\\BIN.DAT",
    "ONE.DAT",
    "*.TXT",
    "\\SUB\\DEEP\\*.*",
    "\x95\x5c.TXT",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCD",
};
constexpr unsigned kArgumentCount = sizeof kArguments / sizeof kArguments[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t flags = in.Byte();
  const uint8_t argument = in.Byte();
  const uint8_t fault = in.Byte();
  const uint8_t faultCount = in.Byte();
  const uint8_t hold = in.Byte();

  // Made once: the fixture is some ten KB, more than a run costs to copy.
  static fuzz::Setup base = [] {
    fuzz::Setup b = tovani_fuzz::BaseSetup();
    b.files = tovani_fuzz::FixtureFiles();
    b.folders = {"SUB/DEEP", "MANY"};
    return b;
  }();
  fuzz::Setup& s = base;
  s.args.clear();
  s.env.clear();
  s.directory = "\\";
  s.memoryParagraphs = fuzz::Setup().memoryParagraphs;
  s.rows = 25, s.columns = 80;
  s.keys = in.Rest();
  if (flags & 1) s.args = {kArguments[argument % kArgumentCount]};
  std::string printerFile;
  if (flags & 2) {
    s.env.push_back({"AX_PRINTER", "PRN.TXT"});
    printerFile = (flags & 4) ? "SUB/PRN.TXT" : "PRN.TXT";
  }
  if (flags & 4) s.directory = "\\SUB";
  if (flags & 8) s.memoryParagraphs = 64;
  if ((flags & 0x30) == 0x30) s.rows = 20, s.columns = 40;
  s.faults = fuzz::FaultsFrom(fault, (fault & 8) ? faultCount * 97L : 0);
  s.holdEvery = hold & 15;
  s.holdPolls = (hold >> 4) * 64L;
  const bool faults = (fault & 7) != 0 || (flags & 8) != 0;

  const fuzz::Outcome o = fuzz::RunProgram(s);
  if (s.rows < 25) {
    if (o.end != fuzz::End::kExit || o.exitCode != 1 || o.keysRead != 0)
      fuzz::Finding("a small screen was not refused with exit status 1");
    return 0;
  }
  tovani_fuzz::CheckEnd(o, faults);
  tovani_fuzz::CheckDrive(s, printerFile);
  return 0;
}
