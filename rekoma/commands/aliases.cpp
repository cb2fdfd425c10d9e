#include "commands/aliases.h"

#include "commands/dispatcher.h"
#include "commands/text_file.h"
#include "format.h"
#include "input/console.h"
#include "input/text.h"
#include "platform.h"

namespace rekoma {

namespace {

constexpr int kAliases = 64;
constexpr int kNameBytes = 17;        // at most 16 bytes and a zero byte
constexpr int kDefinitionBytes = 65;  // at most 64 bytes and a zero byte
constexpr int kFileLineBytes = 128;   // a line of the alias file: at most 127 bytes
constexpr int kWorkBytes = 128;       // name and expansion work buffers
constexpr char kSpaces[kNameBytes] = "                ";

struct AliasEntry {
  char name[kNameBytes];
  char definition[kDefinitionBytes];
};

struct AliasTableRecord {
  AliasEntry entries[kAliases];
  int16_t aliasCount;
};

AliasTableRecord AliasTable;

// One line of the file: spaces, the name, spaces, the definition to the end.
// A line that breaks this form (blank, a name over 16 bytes, a definition
// over 64 bytes, a line over 127 bytes) is skipped whole: a cut name or
// definition would be a different alias from the one the user wrote.
void StoreLine(const char* line, bool overlong) {
  if (overlong || AliasTable.aliasCount >= kAliases) return;
  const char* name = SkipSpaces(line);
  int nameLength = 0;
  while (name[nameLength] != 0 && name[nameLength] != ' ') ++nameLength;
  if (nameLength == 0 || nameLength > kNameBytes - 1) return;
  const char* definition = SkipSpaces(name + nameLength);
  if (TextLength(definition) > kDefinitionBytes - 1) return;
  AliasEntry& e = AliasTable.entries[AliasTable.aliasCount];
  for (int i = 0; i < nameLength; ++i) e.name[i] = name[i];
  e.name[nameLength] = 0;
  CopyText(e.definition, kDefinitionBytes, definition);
  ++AliasTable.aliasCount;
}

// Hands at most the first 64 lines of the file to StoreLine.
void ReadAliasLines(int handle) {
  TextLineReader reader(handle);
  char line[kFileLineBytes];
  bool overlong = false;
  for (int used = 0; used < kAliases && reader.Next(line, kFileLineBytes, &overlong); ++used) {
    StoreLine(line, overlong);
  }
}

// The bytes from `s` up to the next space or the end.
int WordLength(const char* s) {
  int n = 0;
  while (s[n] != 0 && s[n] != ' ') ++n;
  return n;
}

}  // namespace

void LoadAliasFile(const char* path) {
  const int handle = plat::FileOpen(path, plat::kOpenRead);
  if (handle < 0) {
    plat::Print("\n別名ファイル ");
    WriteShown(path);
    plat::Print(" はありません\n");
    return;
  }
  ReadAliasLines(handle);
  plat::FileClose(handle);
}

bool AliasTableEmpty() { return AliasTable.entries[0].name[0] == 0; }

void ListAliases() {
  // The name filled up to 16 columns, as "%-16s" fills it, counted in the
  // columns it shows in.
  for (int i = 0; i < kAliases && AliasTable.entries[i].name[0] != 0; ++i) {
    const AliasEntry& e = AliasTable.entries[i];
    WriteShown(e.name);
    const int fill = kNameBytes - 1 - ShownWidth(e.name, TextLength(e.name));
    if (fill > 0) plat::ConsoleWrite(kSpaces, static_cast<uint16_t>(fill));
    plat::Print(":== ");
    WriteShown(e.definition);
    plat::Print("\n");
  }
}

bool RunAlias(const char* line) {
  const char* nameStart = SkipSpaces(line + 1);
  const int nameLength = WordLength(nameStart);
  if (nameLength > kNameBytes - 1) return false;  // no alias has so long a name
  char name[kWorkBytes];
  for (int i = 0; i < nameLength; ++i) name[i] = nameStart[i];
  name[nameLength] = 0;

  const AliasEntry* found = nullptr;
  for (int i = 0; i < AliasTable.aliasCount && found == nullptr; ++i) {
    if (EqualIgnoringCase(AliasTable.entries[i].name, name)) found = &AliasTable.entries[i];
  }
  if (found == nullptr) return false;

  // Definition, then the rest of the line exactly as typed (it begins with
  // the space after the name). A text the interpreter could not be handed
  // whole is refused: a cut-off command could do something else entirely.
  const char* rest = nameStart + nameLength;
  const int definitionLength = TextLength(found->definition);
  const int restLength = TextLength(rest);
  const int longest = LongestCommandText() < kWorkBytes - 1 ? LongestCommandText() : kWorkBytes - 1;
  if (definitionLength + restLength > longest) {
    plat::Print("別名 ");
    WriteShown(found->name);
    plat::Print(" を展開したコマンドが長すぎるため実行しません（%d バイトまで）", longest);
    return false;
  }
  char expansion[kWorkBytes];
  for (int i = 0; i < definitionLength; ++i) expansion[i] = found->definition[i];
  for (int i = 0; i <= restLength; ++i) expansion[definitionLength + i] = rest[i];
  return RunCommand(expansion);
}

}  // namespace rekoma
