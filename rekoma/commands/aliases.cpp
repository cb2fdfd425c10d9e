#include "commands/aliases.h"

namespace rekoma {

// The alias file and its table arrive with a later change; until then the
// table is empty and "@" lines do nothing.
void LoadAliasFile(const char*) {}
bool AliasTableEmpty() { return true; }
void ListAliases() {}
void RunAlias(const char*) {}

}  // namespace rekoma
