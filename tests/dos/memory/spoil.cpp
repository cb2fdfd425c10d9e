// SPOIL.COM: a child that changes another program's file under it.
//
//   SPOIL FILE    writes 16 bytes into the middle of FILE, which keeps its
//                 size; prints "spoilt FILE", or "cannot spoil FILE" and
//                 ends with 1
#include "format.h"
#include "platform.h"

int plat::ProgramMain(int argc, char** argv) {
  const char* name = argc > 1 ? argv[1] : "";
  static const char kBytes[16] = {'S', 'P', 'O', 'I', 'L', 'T', ' ', 'B',
                                  'Y', ' ', 'C', 'H', 'I', 'L', 'D', '!'};
  const int handle = plat::FileOpen(name, plat::kOpenReadWrite);
  const plat::FileOffset size = handle < 0 ? -1 : plat::FileSeek(handle, 0, plat::kSeekEnd);
  const bool spoilt = size >= 32 &&
                      plat::FileSeek(handle, size / 2, plat::kSeekStart) == size / 2 &&
                      plat::FileWrite(handle, kBytes, sizeof kBytes) == sizeof kBytes;
  if (handle >= 0) plat::FileClose(handle);
  plat::Print(spoilt ? "spoilt %s\n" : "cannot spoil %s\n", name);
  return spoilt ? 0 : 1;
}
