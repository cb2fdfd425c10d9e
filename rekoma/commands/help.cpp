#include "commands/help.h"

namespace rekoma {

// The help pages arrive with a later change.
void ShowHelp() {}

}  // namespace rekoma
