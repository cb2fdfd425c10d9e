// What happens to a finished line: built-in words, ";" pieces, aliases, and
// everything else run by the command interpreter named by COMSPEC.
#pragma once

namespace rekoma {

void DispatchCommand();
void DispatchMultiCommand();
// Runs text through "COMSPEC /C text" and waits. A text too long for the
// command tail is never cut: nothing is run.
void RunCommand(const char* text);
// The longest text RunCommand can hand on.
int LongestCommandText();

}  // namespace rekoma
