// tovani's run: the file selection, then the command loop over the open
// file, back to the selection when the file is left; the state of the open
// file and its patched blocks; the top line and the command help; search.
//
// A map of tovani. Its four modules keep the names and the cut of the
// program they were first written as (tv_main, tv_dump, tv_edump, tv_jis),
// so a behaviour is not always where its module's name suggests: the
// search lives here, the console layer and the patch editor in tv_jis, the
// fields, the file selection and the patches' write-back in tv_edump.
// Command() in tv_main.cpp is the index of the keys:
//
//   key                       file       function
//   Down Right PgUp, Up Left  tv_main    Forward, Back (then GotoBlock, tv_dump)
//     BS PgDn, count + CR     tv_main    MoveTo
//   ESC, CR alone             tv_main    BlockNumberEntry (NumberField, tv_edump)
//   Ctrl-Z, *                 tv_main    ToFirst, ToLast
//   + -                       tv_main    ContinuousDump
//   F S                       tv_main    Search (ParseSearchText, the window of
//                                        FilePieceBytes: 32 KB on DOS, 128 KB on Linux)
//   P                         tv_jis     PatchCommand, EditPatchCopy, PositionSelector
//   E (and an empty entry)    tv_main    LeaveWritingBack (WriteBackPatches, tv_edump)
//   Q                         tv_main    Command: Leave::kLeave, LeaveFile
//   O L                       tv_dump    PrintOneBlock, PrintRange (FormatBlock)
//   I                         tv_edump   ShowFileInfo
//   J                         tv_jis     JisConversionDisplay (JisToShiftJis)
//   N                         tv_jis     NumberConversion (ParseNumberText)
//   K                         tv_main    Settings (SettingsScreen, SetDumpMode: tv_edump)
//   T W                       tv_edump   ShowOtherFile, WriteToOtherFile
//   H ? Ctrl-C                tv_main    ShowCommandHelp
//
// And around the keys: the file selection is SelectFile and ListAndChoose
// (tv_edump), the text and number fields InputField and NumberField
// (tv_edump), the dump of a block FormatBlock and ShowBlock (tv_dump), the
// reading of a block through the patch store ReadBlock (here), and every
// byte to the screen and key from the keyboard goes through the console
// layer of tv_jis (Locate, SetColor, PutText, GetKey).
#pragma once

#include <stdint.h>

#include "tv_dump.h"
#include "tv_edump.h"

namespace tovani {

constexpr int kFullPathLength = 79;
constexpr int kPatchSlots = 32;

// The block numbers of a file run to 32767 (blocks past its end show
// empty), or to its last block when it has more; never beyond the last
// block a file offset reaches (on DOS the file's 2 GB, elsewhere the largest
// 32-bit block number).
constexpr BlockNumber kSmallFileBlocks = 32767;
constexpr BlockNumber kMaxBlock =
    sizeof(plat::FileOffset) == 4 ? INT32_MAX / kBlockBytes + 1 : INT32_MAX;
// The fewest digits the block number on row 1 and its entry take.
constexpr uint8_t kBlockDigits = 5;

// The file being shown.
struct CurrentFileState {
  char name[kFileSpecLength + 1];  // as typed or chosen, with its drive if one was typed
  char FullPath[kFullPathLength + 1];
  int handle;  // -1 when no file is open
  tovani::FileRecord FileRecord;
  BlockNumber block;
  // Block numbers run to the file's last block, or to 32767 for a smaller
  // file (blocks past its end show empty), and no further than a file
  // offset reaches. The block number on row 1 and its entry take as many
  // digits as lastBlock has (at least 5).
  BlockNumber lastBlock;
  uint8_t blockDigits;
  bool readOnly;                // opened for reading only: P and E are refused
  plat::FileStamp stamp;        // the file as it was opened, for the write-back's check
  uint8_t buffer[kBlockBytes];  // the current block as last read; zeros past the end
};
extern CurrentFileState CurrentFile;

// The open file's last block number and the digits of the block number
// (before a file is opened, those of a small file).
inline BlockNumber LastBlock() {
  return CurrentFile.lastBlock > 0 ? CurrentFile.lastBlock : kSmallFileBlocks;
}
inline int BlockDigits() {
  return CurrentFile.blockDigits > kBlockDigits ? CurrentFile.blockDigits : kBlockDigits;
}

// Blocks changed by the patch command and not yet written to the file, and
// in each the bytes the user entered (a bit a byte, bit b of changed[k]
// for byte 8k + b): only those are ever written back.
struct PatchStoreState {
  uint8_t count;
  BlockNumber numbers[kPatchSlots];
  uint8_t data[kPatchSlots][kBlockBytes];
  uint8_t changed[kPatchSlots][kBlockBytes / 8];
};
extern PatchStoreState PatchStore;

// Empties the store, as every opening of a file does.
void EmptyPatchStore();

// Block n of an open file (n 0: the next 256 bytes from where the file
// stands) into the buffer; a block of the current file held in PatchStore
// comes from there. The byte count, or a negative DOS error.
int ReadBlock(int handle, BlockNumber n, uint8_t* buffer);

// What row 1 is for: an open file (title, name, "BLOCK ="), or the file
// selection (title and the file field's key help below it).
enum class Frame : uint8_t { kFile, kSelection };
void ShowFrame(Frame frame, const char* name);

// The command keys on rows 3 to 9.
void ShowCommandHelp();

// The F and S commands: the text typed after "Search String" looked for from
// the start of `block` to the end of the file, the stored patches laid over
// it; F compares bytes as they are, S takes the ASCII letters of the text in
// either case. Each match is shown in its block; the block of the last
// match shown becomes the current one. Returns it, with `buffer` holding it.
BlockNumber Search(int handle, BlockNumber block, uint8_t* buffer, bool ignoreCase);

// The typed search text into the bytes to look for, in place: "\\" is a
// backslash, "\x" and two characters a byte (high digit first), a backslash
// before anything else is dropped, the second byte of a two-byte character
// is never an escape, and the byte 00h ends the text.
void ParseSearchText(char* text);

// The command loop over the open file, until the user leaves it; the file
// is then closed (with the stored patches written back or dropped).
void RunCommandLoop();

}  // namespace tovani
