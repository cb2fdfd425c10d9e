// The full-screen, filtered list of history entries.
#pragma once

#include <stdint.h>

namespace rekoma {

// Which entries the list shows, and in what order (the values index the
// "no match" messages).
enum class ListMode : uint8_t {
  kContainingOldestFirst = 0,  // "!text": entries containing text, oldest first
  kBeginningNewestFirst = 1,   // "#text": entries beginning with text, newest first
  kMultiNewestFirst = 2,       // "$text": multi-command entries containing text, newest first
};

void ShowHistoryList(ListMode mode, const char* filter);

}  // namespace rekoma
