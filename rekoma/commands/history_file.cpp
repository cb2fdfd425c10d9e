#include "commands/history_file.h"

namespace rekoma {

// Reading and writing the history file arrive with a later change.
void LoadHistoryFile() {}
void Logout(const char*) {}

}  // namespace rekoma
