// sim::Pc::Run with the program's own entry. Kept apart from pc.cpp so that
// a test binary without a program links.
#include "pc.h"

namespace sim {

Result Pc::Run(const std::vector<std::string>& args) {
  return Run([](int argc, char** argv) { return plat::ProgramMain(argc, argv); }, args,
             setup_.programName);
}

}  // namespace sim
