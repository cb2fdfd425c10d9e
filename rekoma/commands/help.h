// The help pages shown for "HIST".
#pragma once

namespace rekoma {

void ShowHelp();

}  // namespace rekoma
