#include "input/history.h"

#include "format.h"
#include "input/console.h"
#include "input/line_editor.h"
#include "input/prompt.h"
#include "input/text.h"
#include "platform.h"

namespace rekoma {

namespace {

// Texts never move between slots: a new entry goes into the spare slot
// order[count], and dropping the oldest entry only turns the order list.
struct HistoryTableRecord {
  char slots[kHistoryEntries + 1][kLineBytes];
  int16_t order[kHistoryEntries + 1];
  int16_t count;
  int16_t recallPos;  // count: a fresh line; -1: before the oldest entry
};

// All zero at load time, so it costs no bytes in the program file; the
// order list is set up on first use.
HistoryTableRecord HistoryTable;
bool orderReady = false;
int16_t DuplicateWindow = kDuplicateWindowDefault;
int16_t addedThisRun = 0;  // entries AddEntry stored, at most kHistoryEntries

HistoryTableRecord& H = HistoryTable;

void EnsureOrder() {
  if (orderReady) return;
  for (int i = 0; i <= kHistoryEntries; ++i) H.order[i] = static_cast<int16_t>(i);
  orderReady = true;
}

char* Slot(int entry) { return H.slots[H.order[entry]]; }

// The text between its leading and its trailing spaces.
struct Span {
  const char* start;
  int length;
};
Span CompareForm(const char* text) {
  const char* start = SkipSpaces(text);
  int length = TextLength(start);
  while (length > 0 && start[length - 1] == ' ') --length;
  return {start, length};
}

bool SameIgnoringCase(Span a, Span b) {
  if (a.length != b.length) return false;
  for (int i = 0; i < a.length; ++i) {
    if (FoldCase(a.start[i]) != FoldCase(b.start[i])) return false;
  }
  return true;
}

void StoreNewest(const char* text) {
  EnsureOrder();
  CopyText(Slot(H.count), kLineBytes, text);
  ++H.count;
  if (H.count == kHistoryEntries + 1) {  // full: the oldest slot becomes the spare one
    const int16_t oldest = H.order[0];
    for (int i = 0; i < kHistoryEntries; ++i) H.order[i] = H.order[i + 1];
    H.order[kHistoryEntries] = oldest;
    H.count = kHistoryEntries;
  }
}

void ShowRecalled() {
  SetText(EntryAt(H.recallPos));
  WriteShown(EditLine.text);
}

}  // namespace

void SetDuplicateWindow(int16_t window) { DuplicateWindow = window; }

bool AppendLoaded(const char* text) {
  if (H.count >= kHistoryEntries) return false;
  StoreNewest(text);
  return true;
}

void AddEntry(const char* line) {
  const Span form = CompareForm(line);
  const int lowest = H.count - DuplicateWindow;
  for (int i = H.count - 1; i >= 0 && i >= lowest; --i) {
    if (SameIgnoringCase(CompareForm(EntryAt(i)), form)) return;
  }
  StoreNewest(line);
  if (addedThisRun < kHistoryEntries) ++addedThisRun;
}

int EntryCount() { return H.count; }

int NewEntryCount() { return addedThisRun < H.count ? addedThisRun : H.count; }

const char* EntryAt(int i) {
  EnsureOrder();
  return Slot(i);
}

void ResetRecall() { H.recallPos = H.count; }

void RecallOlder() {
  RedrawPrompt();
  if (H.recallPos > 0) {
    --H.recallPos;
    ShowRecalled();
    return;
  }
  SetText("");
  H.recallPos = -1;
}

void RecallNewer() {
  if (H.recallPos < H.count - 1) {
    RedrawPrompt();
    ++H.recallPos;
    ShowRecalled();
    return;
  }
  ResetLine();
}

void FindNewestWithPrefix(const char* prefix) {
  const int n = TextLength(prefix);
  if (n == 0) {
    plat::Print("\n");
    ResetLine();
    return;
  }
  for (int i = H.count - 1; i >= 0; --i) {
    if (!StartsWith(EntryAt(i), prefix, n)) continue;
    plat::Print(esc::kEraseLine);
    plat::Print(esc::kToColumnOne);
    plat::Print("%s", Prompt);
    SetText(EntryAt(i));
    WriteShown(EditLine.text);
    H.recallPos = H.count;
    return;
  }
  plat::Print("\n[");
  WriteShown(prefix);
  plat::Print("]で始まるコマンドは登録されていません\n");
  ResetLine();
}

}  // namespace rekoma
