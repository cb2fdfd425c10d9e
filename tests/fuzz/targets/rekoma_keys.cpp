// rekoma as a whole: a stream of keys into the editor, the recall, the
// dispatcher, the list browser and the help pages, with a history file and
// an alias file of the fuzzer's choosing; children do nothing.
//
// Input: a flags byte, the -C value, a fault byte, a screen byte, the
// history file and the alias file (each a word of length and its bytes),
// then the keys.
//   flags bit 0: -DALIAS.TXT         bit 1: -LHIST (the history file in HIST)
//         bit 2: a history file      bit 3: -C and the -C byte in decimal
//         bits 4-5: the current directory at start (rekoma_common.h)
//         bit 6: a screen of 40x20 at the start (the list and help refuse)
//   fault byte: the fault (FaultsFrom) in bits 0-2, bits 3-7 x 37 its count
//   screen byte: which of the first ScreenSize calls see a small screen
#include "rekoma_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t flags = in.Byte();
  const uint8_t window = in.Byte();
  const uint8_t fault = in.Byte();
  const uint8_t screen = in.Byte();
  const std::string history = in.Counted();
  const std::string aliases = in.Counted();

  fuzz::Setup s = rekoma_fuzz::BaseSetup();
  rekoma_fuzz::AddFolders(&s);
  s.keys = in.Rest();
  if (flags & 1) {
    s.args.push_back("-DALIAS.TXT");
    s.files.push_back({"ALIAS.TXT", aliases});
  }
  if (flags & 2) s.args.push_back("-LHIST");
  if (flags & 4)
    s.files.push_back({(flags & 2 ? "HIST/" : "") + rekoma_fuzz::kHistoryName, history});
  if (flags & 8) s.args.push_back("-C" + std::to_string(window));
  s.directory = rekoma_fuzz::StartDirectory(flags >> 4);
  if (flags & 0x40) s.rows = 20, s.columns = 40;
  s.smallScreenCalls = screen * 0x01010101u;
  s.faults = fuzz::FaultsFrom(fault, (fault >> 3) * 37);

  const fuzz::Outcome o = fuzz::RunProgram(s);
  rekoma_fuzz::CheckEnd(o);
  rekoma_fuzz::CheckDrive(s);
  return 0;
}
