// Aliases read from the user's file (option D) and their use with "@".
#pragma once

namespace rekoma {

void LoadAliasFile(const char* path);
bool AliasTableEmpty();
void ListAliases();
// Runs the alias a "@name args" line names; true when the user broke it.
bool RunAlias(const char* line);

}  // namespace rekoma
