/*
 * Picks where printer output goes from AX_PRINTER: the device, nowhere, or an open file handle
 * that the caller then owns.
 */
#include "printer_target.h"

#include "platform.h"

namespace plat {

int ChoosePrinterTarget() {
  char name[80];
  const int n = GetEnv("AX_PRINTER", name, sizeof name);
  if (n == -2) return kPrinterToNowhere;  // longer than any DOS path
  if (n <= 0 || name[0] == '|') return kPrinterToDevice;
  int h = FileOpen(name, kOpenWrite);
  // Only a missing file is created; other open errors discard the output.
  if (h == -kErrFileNotFound) h = FileCreate(name);
  if (h < 0) return kPrinterToNowhere;
  // Starts at the end, so existing contents are kept.
  if (FileSeek(h, 0, kSeekEnd) < 0) {
    FileClose(h);
    return kPrinterToNowhere;
  }
  return h;
}

}  // namespace plat
