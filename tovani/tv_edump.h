// The file selection (field, list, directory prefix), the file information
// line, the settings, the one-line text field, the number field, the
// commands for other files and the write-back of patched blocks.
#pragma once

#include <stdint.h>

#include "platform.h"
#include "tv_dump.h"

namespace tovani {

// ---- Settings -------------------------------------------------------------------

// "A" ANK, "K" kanji (the start), "J" JIS, "E" EUC-JP, "U" UTF-8 (where the
// screen shows it: ShowsUnicode): how the dump's text column renders bytes.
extern char DumpMode;
// "M" monochrome (the start) or "C" colour; anything but "M" is colour.
extern char ColorMode;

// The K command's settings screen on rows 22 to 24. True when ColorMode was
// changed (the caller then redraws the top line).
bool SettingsScreen();

// Stores the mode and shows its indicator at row 1, column 71.
void SetDumpMode(char mode);

// ---- Text field -----------------------------------------------------------------

constexpr int kFileSpecLength = 14;
constexpr int kPrefixLength = 32;

// The last accepted file field text ("*.*" at the start), recalled by the up
// arrow in the file field.
extern char LastFileSpec[kFileSpecLength + 1];

// Put in front of every file name; when not empty it ends with a backslash.
// The text always ends at `length`.
struct DirectoryPrefixState {
  char text[kPrefixLength + 1];
  uint8_t length;
};
extern DirectoryPrefixState DirectoryPrefix;

// What a text field takes.
enum class FieldKind : char {
  kFile = 'F',      // the file field: capitals shown and the name kept as typed, space
                    // deletes to the end, up arrow recalls LastFileSpec, backslash opens
                    // the directory prefix entry
  kAsTyped = 'N',   // text kept as typed, space an ordinary character
  kCapitals = 'C',  // capitals, space deletes to the end
  kPath = 'P',      // a name or path (the directory prefix, the other file of T and W): as
                    // kCapitals, but where names may hold spaces a space is part of it
};

// A one-line text field at row, column of `width` cells over `buffer`
// (width + 1 bytes, shown as it stands at the start). The second byte of a
// two-byte character is always kept as typed. Returns the length on CR
// (width - 1 for a full field), 0 on ESC.
int InputField(int row, int column, FieldKind kind, char* buffer, int width);

// What a number field takes.
enum class NumberKind : char {
  kHexByte = 'X',  // two hex digits, ending by themselves; -1 for ESC or nothing
  kCount = 'D',    // a count of blocks, as many decimal digits as the open file's last
                   // block number has; -1 for ESC or nothing
  kBlock = 'B',    // a block number, as many digits: the block, 1 to the last block (a
                   // larger number is the last block, a typed 0 is block 1); 0 for ESC
                   // or nothing typed
};

// A fixed-width field for a number at row, column.
int32_t NumberField(int row, int column, NumberKind kind);

// ---- File selection and information ------------------------------------------------

// One directory entry: a subdirectory's name ends with a backslash.
struct FileRecord {
  char name[14];
  plat::FileOffset size;
  uint8_t year;  // since 1980
  uint8_t month, day, hour, minute, second;
};

constexpr int kListEntries = 95;
constexpr int kListNameBytes = 14;

// How the file field starts: asked as usual; with the text in `name` taken
// as if typed and ended with CR; with the path already in FullPath opened
// as it stands (a name longer than the field; `name` holds what fits); or
// with the text in `name` refused ("FILE NOT FOUND") before the field is
// asked.
enum class FieldStart : uint8_t { kAsk, kTyped, kPath, kRefused };

// The file selection screen: the handle of the file opened for reading and
// writing, with `name` and FullPath filled; -1 when the user left.
int SelectFile(char* name, FieldStart start);

// FullPath := the drive of `name`, the directory prefix, the rest of
// `name`. True when the result holds "*" or "?".
bool BuildPath(const char* name, char* fullPath);

// One step of a directory search: the same pattern as the last call goes on
// with that search, another starts anew. 1 found (record filled), 0 nothing
// (more), or a negative DOS error.
int FindFile(const char* pattern, FileRecord* record, uint8_t attributes);

// Ends the search FindFile remembers: the next call starts anew.
void ForgetSearch();

// Cursor selection in the five-column list: the entry's index, or -1 (ESC,
// or a subdirectory chosen, which changed the prefix).
int ChooseFromList(int count, char (*list)[kListNameBytes]);

// The prefix for a chosen subdirectory entry ("..\\" goes up): 0, or -1 when
// it would be longer than 32 characters (the prefix is then unchanged).
int EnterDirectory(const char* entry);

// The I command's information line.
void ShowFileInfo();

// ---- Other files -----------------------------------------------------------------

// The W command: `count` blocks of the current file from `block`, as the
// dump shows them (stored patches included), into a new file; an existing
// name is refused ("FILE EXIST"). A copy stopped by an error leaves no file.
void WriteToOtherFile(int handle, BlockNumber block);

// The T command: another file, block by block, in the dump area.
void ShowOtherFile();

// A message at row 25 that stays until a key is pressed (the key is
// dropped); then the message is blanked.
void ShowErrorAndWait(const char* message);

// ---- Patch write-back ------------------------------------------------------------

// How a write-back of the stored blocks ended.
enum class WriteBack : uint8_t {
  kWritten,  // every stored block is in the file and on the disk; the file is closed
  kDropped,  // the file had changed since it was opened, and the user dropped the patches
  kKept,     // not every block could be written: row 25 said which were, and the others
             // are still stored; the file stays open
};

// E: the stored blocks into the file, only the bytes the user entered, all
// or nothing: room for all of them is secured first, each write is checked
// whole, and the file is committed to the disk before it counts as
// written; a fault half-way leaves the blocks not yet written stored.
// When the file changed since it was opened (its handle's file or what the
// name leads to differs, or it was made read-only), row 25 asks first:
// writing anyway goes to what the name leads to now (a file another program
// saved under it, as editors and rsync save), or, when the name leads to
// nothing any more, writes the whole file as the dump shows it to the name.
// A name that leads to a file this program cannot open for writing is
// refused ("CANNOT WRITE"), nothing written.
WriteBack WriteBackPatches();

}  // namespace tovani
