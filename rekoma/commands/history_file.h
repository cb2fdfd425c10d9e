// The history file: read at start, written at logout.
#pragma once

namespace rekoma {

void LoadHistoryFile();
// Does `directory` (a DOS path; a drive alone, "F:", counts) name a
// directory that exists?
bool IsExistingDirectory(const char* directory);
// Writes the history into `directory` (null: the current directory), says
// goodbye and ends the program. Returns only when the file could not be
// written; the old file is then untouched.
void Logout(const char* directory);

}  // namespace rekoma
