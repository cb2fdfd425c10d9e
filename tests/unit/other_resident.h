// A resident program of the tests' own, for the simulated PC: it hooks
// INT 9 after (or before) the program under test, so that the tests can
// build a chain of two resident programs in either order. Its body counts
// the keyboard interrupts it sees in the top-left cell's character. With
// the argument "remove" it puts back the vector it found and frees itself.
// Vector 60h links it to its copy, 61h keeps the vector it found.
#pragma once

#include <string>

#include "platform.h"

namespace other_resident {

inline plat::InterruptHook hook{
    [] { plat::SetVideoCharacter(0, static_cast<uint8_t>(plat::VideoCharacter(0) + 1)); }};

inline int Run(int argc, char** argv) {
  constexpr uint8_t kKeyboard = 0x09, kLink = 0x60, kFound = 0x61;
  if (argc > 1 && std::string(argv[1]) == "remove") {
    const plat::FarPointer link = plat::GetVector(kLink);
    plat::SetVector(kKeyboard, plat::GetVector(kFound));
    plat::FreeResidentCopy(link.offset);
    plat::SetVector(kLink, plat::FarPointer{0, 0});
    plat::Exit(0);
  }
  plat::FreeEnvironment();
  hook.previous = plat::GetVector(kKeyboard);
  plat::SetVector(kFound, hook.previous);
  plat::SetVector(kKeyboard, plat::InterruptEntry(hook));
  plat::SetVector(kLink, plat::FarPointer{plat::PspSegment(), 0});
  plat::StayResident(0);
}

}  // namespace other_resident
