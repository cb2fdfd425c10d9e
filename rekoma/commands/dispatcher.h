// What happens to a finished line: built-in words, ";" pieces, aliases, and
// everything else run by the command interpreter named by COMSPEC.
#pragma once

namespace rekoma {

// Handles the line being edited. True when it ran a command that the user
// broke (Ctrl-C), so that the pieces after it are not run.
bool DispatchCommand();
// The pieces of a ";" line one after the other, up to one the user broke.
void DispatchMultiCommand();
// Runs text through "COMSPEC /C text" and waits. A text too long for the
// command tail is never cut: nothing is run. True when the user broke the
// command (Ctrl-C).
bool RunCommand(const char* text);
// The longest text RunCommand can hand on.
int LongestCommandText();

}  // namespace rekoma
