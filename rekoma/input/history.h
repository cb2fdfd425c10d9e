// The command lines of this run and earlier ones, oldest first, at most
// 200; arrow recall and recall by prefix.
#pragma once

#include <stdint.h>

namespace rekoma {

constexpr int kHistoryEntries = 200;
constexpr int kDuplicateWindowDefault = 1;

// How many of the newest entries a new line is compared with (0..20).
void SetDuplicateWindow(int16_t window);

// Stores text as the newest entry without a duplicate check; false (and
// nothing stored) when the table is full.
bool AppendLoaded(const char* text);
// Stores a line that was run, unless it repeats one of the newest entries.
void AddEntry(const char* line);
int EntryCount();
const char* EntryAt(int i);  // 0 = oldest
// How many of the newest entries AddEntry stored during this run (those
// the history file read at start did not hold).
int NewEntryCount();

void ResetRecall();
void RecallOlder();
void RecallNewer();
void FindNewestWithPrefix(const char* prefix);

}  // namespace rekoma
