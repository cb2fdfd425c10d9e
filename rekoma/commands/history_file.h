// The history file: read at start, written at logout.
#pragma once

namespace rekoma {

void LoadHistoryFile();
// Writes the history into `directory` (null: the current directory), says
// goodbye and ends the program. Returns only when the file could not be
// written; the old file is then untouched.
void Logout(const char* directory);

}  // namespace rekoma
