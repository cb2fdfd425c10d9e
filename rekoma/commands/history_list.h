// The full-screen, filtered list of history entries.
#pragma once

namespace rekoma {

// mode 0: entries containing filter, oldest first; 1: entries beginning with
// filter, newest first; 2: multi-command entries containing filter, newest
// first.
void ShowHistoryList(int mode, const char* filter);

}  // namespace rekoma
