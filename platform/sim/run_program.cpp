// sim::Run: the program's own entry on the simulated machine. Kept apart
// from RunCode so that a test binary without a program links.
#include <string>
#include <vector>

#include "machine.h"
#include "program_run.h"

namespace sim {

Result Run(const Setup& setup) {
  return detail::RunOnMachine(setup, [&setup] {
    ArgumentList args(setup.programName, setup.args);
    const int value = plat::ProgramMain(args.argc(), args.argv());
    // A DOS program ends through 4Ch; falling out of main is a fault the
    // test should see, with the value main returned.
    std::string payload;
    for (int i = 0; i < 4; ++i)
      payload += static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    detail::Machine& m = detail::Current();
    m.Send(detail::Record::kReturned, payload);
    m.Finish();
  });
}

}  // namespace sim
