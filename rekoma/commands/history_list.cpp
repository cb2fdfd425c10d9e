#include "commands/history_list.h"

#include "input/line_editor.h"

namespace rekoma {

// The list browser arrives with a later change; the request gives a fresh line.
void ShowHistoryList(int, const char*) { ResetLine(); }

}  // namespace rekoma
