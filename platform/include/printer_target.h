// Where printed bytes go on the DOS homes (the DOS build and the simulated
// ones): when AX_PRINTER names a file, they are appended to it; otherwise
// they go to the printer device. A "|command" value is for Linux and means
// the device here; a file that cannot be opened or made, or a value longer
// than any DOS path, takes the bytes and drops them, as a printer that is
// off would. A home chooses at the first printed byte and keeps the choice
// for the run.
#pragma once

namespace plat {

constexpr int kPrinterToDevice = -1;
constexpr int kPrinterToNowhere = -2;

// An open handle, positioned at the end of the file AX_PRINTER names, or
// kPrinterToDevice or kPrinterToNowhere.
int ChoosePrinterTarget();

}  // namespace plat
