// Aliases read from the user's file (option D) and their use with "@".
#pragma once

namespace rekoma {

void LoadAliasFile(const char* path);
bool AliasTableEmpty();
void ListAliases();
void RunAlias(const char* line);

}  // namespace rekoma
