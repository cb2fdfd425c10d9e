#include "tv_main.h"

#include "format.h"
#include "platform.h"
#include "tv_dump.h"
#include "tv_edump.h"
#include "tv_jis.h"

namespace tovani {

// Zero at load time (BSS, not part of the program file); the start sets
// what is not zero.
CurrentFileState CurrentFile;
PatchStoreState PatchStore;

namespace {

constexpr char kTitle[] = "Tovani V1.08(D)";
constexpr char kFileLabel[] = " FILE =";
constexpr char kBlockLabel[] = "BLOCK =";
constexpr char kFieldHelp[] = "<ESC>:終了  <SPC>:ｶｰｿﾙ以降削除  <↑>:前入力  <\\>:ﾃﾞｨﾚｸﾄﾘ指定";
// Where names may hold spaces, a space is part of the name and Del is what
// deletes.
constexpr char kFieldHelpWithSpaces[] = "<ESC>:終了  <DEL>:1文字削除  <↑>:前入力  <\\>:ﾃﾞｨﾚｸﾄﾘ指定";
constexpr char kWildcardHint[] = "ワイルド文字 (*･?) も使用できます。";
constexpr char kCommandLabel[] = " Command ";
constexpr char kReadOnlyMark[] = "R/O";
constexpr char kReadOnlyFile[] = "READ ONLY FILE";
constexpr unsigned kScreenColumns = 80;

constexpr int kHelpLines = 6;
constexpr const char* kCommandHelp[kHelpLines] = {
    "I:ﾌｧｲﾙ情報    J:JIS表示     K:環境設定    N:数値の表示  H/?:ヘルプ表示",
    "O:1ﾌﾞﾛｯｸ印字  L:ﾌﾞﾛｯｸ指定印字             P:パッチ      Q:中途終了    ",
    "F:文字列検索  S:文字列検索（英大文字／小文字区別なし）",
    "T:他ﾌｧｲﾙ表示  W:他ﾌｧｲﾙﾍ書込",
    "*:最後        +:連続ダンプ  -:連続ダンプ(戻り)",
    "<CR>:ﾌﾞﾛｯｸ    <CLS>:先頭    <BREAK>:ヘルプ表示",
};

// Whether a command leaves the file: Q drops the stored patches, E (or an
// empty block-number entry) writes them back first.
enum class Leave : uint8_t { kStay, kLeave };

// A typed count or block number as a block number: 1 to the last block.
BlockNumber ClampBlock(uint32_t n) {
  if (n < 1) return 1;
  const BlockNumber last = LastBlock();
  return n > static_cast<uint32_t>(last) ? last : static_cast<BlockNumber>(n);
}

// How many blocks an arrow moves: 1 without a count, else the count.
uint32_t Steps(uint32_t count) { return count == 0 ? 1 : count; }

// The decimal digits of n.
int Digits(uint32_t n) {
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

// A block number where the cursor stands, padded to the width of the
// largest one.
void PutBlockNumber(BlockNumber n) {
  PutFormat("%ld", static_cast<long>(n));
  for (int i = Digits(static_cast<uint32_t>(n)); i < BlockDigits(); ++i) PutChar(' ');
}

void ShowBlockNumber() {
  Locate(1, 56);
  PutBlockNumber(CurrentFile.block);
}

// The current block becomes n and is shown.
void MoveTo(BlockNumber n) {
  CurrentFile.block = n;
  ShowBlockNumber();
  GotoBlock(CurrentFile.handle, n, CurrentFile.buffer);
}

void Back(uint32_t count) {
  const BlockNumber block = CurrentFile.block;
  if (block == 1) return;  // nothing happens, nothing is redrawn
  const uint32_t steps = Steps(count);
  MoveTo(steps >= static_cast<uint32_t>(block) ? 1 : static_cast<BlockNumber>(block - steps));
}

// Blocks past the end of the file are shown empty; the numbers stop at the
// last block.
void Forward(uint32_t count) {
  const BlockNumber block = CurrentFile.block, last = LastBlock();
  const uint32_t steps = Steps(count);
  const BlockNumber next =
      steps >= static_cast<uint32_t>(last - block) ? last : static_cast<BlockNumber>(block + steps);
  if (next == block) return;
  MoveTo(next);
}

// A file opened for reading only says so on row 1, after the mode
// indicator.
void ShowReadOnlyMark() {
  if (!CurrentFile.readOnly) return;
  Locate(1, 76);
  SetColor(colour::kRed);
  PutText(kReadOnlyMark);
  SetColor(colour::kWhite);
}

// The number of blocks of `size` bytes, the last one perhaps short.
BlockNumber BlocksOf(plat::FileOffset size) {
  return static_cast<BlockNumber>(size / kBlockBytes + (size % kBlockBytes != 0 ? 1 : 0));
}

// The file's size as the file itself has it (a directory entry's size
// field stops at 4 GB), and the block numbers it gives.
void TakeSize() {
  CurrentFileState& f = CurrentFile;
  const plat::FileOffset end = plat::FileSeek(f.handle, 0, plat::kSeekEnd);
  f.FileRecord.size = end < 0 ? 0 : end;
  const BlockNumber blocks = BlocksOf(f.FileRecord.size);
  f.lastBlock = blocks > kSmallFileBlocks ? blocks : kSmallFileBlocks;
  if (f.lastBlock > kMaxBlock) f.lastBlock = kMaxBlock;
  f.blockDigits = static_cast<uint8_t>(Digits(static_cast<uint32_t>(f.lastBlock)));
}

// E, or an empty block-number entry: the file is left with the stored
// patches written back, or dropped when the file was changed meanwhile and
// the user drops them; E on a file opened for reading only says so first.
// A write-back that could not write every block stays in the file, with
// the blocks not written still stored, and shows the block again (from the
// file the name leads to, when the user chose that one).
Leave LeaveWritingBack(bool sayReadOnly) {
  if (CurrentFile.readOnly && sayReadOnly) ShowErrorAndWait(kReadOnlyFile);
  if (PatchStore.count > 0 && WriteBackPatches() == WriteBack::kKept) {
    TakeSize();
    MoveTo(CurrentFile.block);
    return Leave::kStay;
  }
  ClearScreen();
  return Leave::kLeave;
}

void ToFirst() {
  if (CurrentFile.block != 1) MoveTo(1);
}

// "*": the last block of the file as it is now; another program may have
// appended to it or cut it since it was opened.
void ToLast() {
  TakeSize();
  MoveTo(ClampBlock(static_cast<uint32_t>(BlocksOf(CurrentFile.FileRecord.size))));
}

// The file's directory entry (name, date and time) and its size as the file
// has it now. A search of its own, whatever search was left open: the
// record is this file's. Hidden and system files can be opened too, so they
// are looked for. A file the directory search cannot name (a long Linux
// name typed in full) keeps what it had: nothing at the opening.
void TakeRecord() {
  CurrentFileState& f = CurrentFile;
  ForgetSearch();
  FileRecord found;
  if (FindFile(f.FullPath, &found, plat::kAttrHidden | plat::kAttrSystem) > 0) f.FileRecord = found;
  ForgetSearch();
  TakeSize();
}

// "+" and "-": block after block until a key is pressed (it is dropped),
// and forwards also until a block shorter than 256 bytes has been shown.
void ContinuousDump(bool backward) {
  const int handle = CurrentFile.handle;
  BlockNumber& block = CurrentFile.block;
  if (backward) {
    // From past the end of the file the dump starts at its last block.
    BlockNumber b = block - 1;
    while (b > 1 && ReadBlock(handle, b, CurrentFile.buffer) == 0) --b;
    block = b + 1;
  }
  for (;;) {
    if (backward) {
      if (block == 1) return;
      --block;
    } else {
      if (block == LastBlock()) return;
      ++block;
    }
    ShowBlockNumber();
    const int n = GotoBlock(handle, block, CurrentFile.buffer);
    if (PollKey(256)) return;
    if (!backward && n < kBlockBytes) return;
  }
}

// ESC, or CR without a count: CR again shows the block afresh; a number
// goes to that block; ESC or nothing typed leaves the file.
Leave BlockNumberEntry() {
  Locate(22, 1);
  ClearToScreenEnd();
  Locate(1, 56);
  const uint8_t k = GetKey();
  if (k == key::kCr) {
    GotoBlock(CurrentFile.handle, CurrentFile.block, CurrentFile.buffer);
    return Leave::kStay;
  }
  UngetKey(k);
  const BlockNumber v = NumberField(1, 56, NumberKind::kBlock);
  if (v > 0) {
    MoveTo(v);
    return Leave::kStay;
  }
  return LeaveWritingBack(false);
}

void Settings() {
  if (SettingsScreen()) {
    ShowFrame(Frame::kFile, CurrentFile.name);
    ShowBlockNumber();
    SetDumpMode(DumpMode);
  }
  ShowBlock(CurrentFile.buffer);
}

Leave Command(uint8_t k, uint32_t count) {
  CurrentFileState& f = CurrentFile;
  switch (k) {
    case 'Q':
    case 'q': ClearScreen(); return Leave::kLeave;
    case 'E':
    case 'e': return LeaveWritingBack(true);
    case key::kEsc: return BlockNumberEntry();
    case key::kCr:
      if (count == 0) return BlockNumberEntry();
      MoveTo(ClampBlock(count));
      break;
    case key::kLeft:
    case key::kUp: Back(count); break;
    case key::kDown:
    case key::kRight: Forward(count); break;
    case key::kCls: ToFirst(); break;
    case '*': ToLast(); break;
    case '+': ContinuousDump(false); break;
    case '-': ContinuousDump(true); break;
    case 'F':
    case 'f': f.block = Search(f.handle, f.block, f.buffer, false); break;
    case 'S':
    case 's': f.block = Search(f.handle, f.block, f.buffer, true); break;
    case 'O':
    case 'o': PrintOneBlock(f.buffer, f.block); break;
    case 'L':
    case 'l': PrintRange(f.handle); break;
    case 'I':
    case 'i':
      TakeRecord();  // the size and date as they are now
      ShowFileInfo();
      WaitAnyKey();
      break;
    case 'J':
    case 'j': JisConversionDisplay(f.buffer); break;
    case 'N':
    case 'n': NumberConversion(); break;
    case 'K':
    case 'k': Settings(); break;
    case 'P':
    case 'p':
      if (f.readOnly) {
        ShowErrorAndWait(kReadOnlyFile);
      } else {
        f.block = PatchCommand(f.handle, f.buffer, f.block);
      }
      break;
    case 'T':
    case 't':
      ShowOtherFile();
      ShowBlock(f.buffer);
      break;
    case 'W':
    case 'w': WriteToOtherFile(f.handle, f.block); break;
    case 'H':
    case 'h':
    case '?':
    case key::kBreak:
      ShowCommandHelp();
      WaitAnyKey();
      ShowBlock(f.buffer);
      break;
    default: break;  // keys without a meaning here are dropped
  }
  return Leave::kStay;
}

// The file chosen in the selection becomes the current file, shown from
// block 1.
void OpenCurrentFile(int handle) {
  CurrentFileState& f = CurrentFile;
  f.handle = handle;  // FullPath is the path the selection opened
  f.FileRecord = tovani::FileRecord();
  TakeRecord();
  plat::StampOfHandle(handle, &f.stamp);
  EmptyPatchStore();
  f.block = 1;
  Locate(1, 56);
  PutText("1");
  GotoBlock(handle, 1, f.buffer);  // an empty file shows "EOF"
  SetDumpMode(DumpMode);
  ShowReadOnlyMark();
}

// The file is closed, if the write-back has not closed it already.
void LeaveFile() {
  CurrentFileState& f = CurrentFile;
  if (f.handle >= 0) plat::FileClose(f.handle);
  f.handle = -1;
}

// Copies whole characters of `from` into `to` (cap bytes with the zero), as
// typed: the file field shows them in capitals, and the name is looked for
// as typed (a Linux folder may hold both case.bin and CASE.BIN). The number
// of bytes of `from` left over.
int CopyAsTyped(const char* from, char* to, int cap) {
  int n = 0;
  while (from[n] != 0) {
    const uint8_t b = static_cast<uint8_t>(from[n]);
    const int length = IsLead(b) && from[n + 1] != 0 ? 2 : 1;
    if (n + length >= cap) break;
    for (int i = 0; i < length; ++i) to[n + i] = from[n + i];
    n += length;
  }
  to[n] = 0;
  int rest = 0;
  while (from[n + rest] != 0) ++rest;
  return rest;
}

// The program's argument, as the file selection starts with it: a name
// that fits the file field is taken as typed there; a longer path (a Linux
// path, a deep DOS one) is opened as it stands, with what fits the field
// as the name shown; a path too long for any DOS call is refused.
FieldStart TakeArgument(const char* arg) {
  CurrentFileState& f = CurrentFile;
  if (CopyAsTyped(arg, f.name, kFileSpecLength + 1) == 0) return FieldStart::kTyped;
  return CopyAsTyped(arg, f.FullPath, kFullPathLength + 1) == 0 ? FieldStart::kPath
                                                                : FieldStart::kRefused;
}

}  // namespace

void EmptyPatchStore() { PatchStore.count = 0; }

int ReadBlock(int handle, BlockNumber n, uint8_t* buffer) {
  if (handle == CurrentFile.handle) {
    for (int i = 0; i < PatchStore.count; ++i) {
      if (PatchStore.numbers[i] != n) continue;
      for (int b = 0; b < kBlockBytes; ++b) buffer[b] = PatchStore.data[i][b];
      return kBlockBytes;
    }
  }
  if (n > 0) {
    const plat::FileOffset offset = static_cast<plat::FileOffset>(n - 1) * kBlockBytes;
    const plat::FileOffset at = plat::FileSeek(handle, offset, plat::kSeekStart);
    if (at < 0) return static_cast<int>(at);
  }
  return plat::FileRead(handle, buffer, kBlockBytes);
}

void ShowFrame(Frame frame, const char* name) {
  ClearScreen();
  SetColor(colour::kOnWhite);
  SetColor(colour::kBlue);
  PutText(kTitle);
  SetColor(colour::kOnBlack);
  SetColor(colour::kYellow);
  PutText(kFileLabel);
  SetColor(colour::kWhite);
  if (frame == Frame::kFile) {
    Locate(1, 32);
    PutShown(name, 0, true);
    Locate(1, 48);
    SetColor(colour::kOnBlack);
    SetColor(colour::kYellow);
    PutText(kBlockLabel);
    SetColor(colour::kWhite);
    ShowReadOnlyMark();
  } else {
    Locate(3, 1);
    PutText(plat::NamesMayHoldSpaces() ? kFieldHelpWithSpaces : kFieldHelp);
    Locate(5, 1);
    PutText(kWildcardHint);
  }
}

void ShowCommandHelp() {
  Locate(2, 1);
  ClearToScreenEnd();
  SetColor(colour::kCyan);
  PutNewLine();
  for (int i = 0; i < kHelpLines - 1; ++i) {
    PutText(kCommandHelp[i]);
    PutNewLine();
  }
  PutNewLine();
  PutText(kCommandHelp[kHelpLines - 1]);
}

// ---- String search ------------------------------------------------------------

namespace {

constexpr char kSearchLabel[] = "Search String";
constexpr char kCaseNote[] = " 英大文字と小文字を区別し";
constexpr char kCaseKept[] = "ます.";
constexpr char kCaseIgnored[] = "ません.";
constexpr char kSearchKeys[] = "NEXT:→  BLOCK SKIP:↓  END:<ESC>";
constexpr char kProgressLabel[] = "SEARCH BLOCK=";
constexpr char kProgressKeys[] = "END:<ESC>";
constexpr int kSearchField = 32;  // typed characters; the parsed text is never longer
static_assert(kSearchField == plat::kFarTextLongest, "the search core takes the longest text");

// The file is searched a window at a time in a memory block of its own
// outside the program: 32 KB (128 blocks, one DOS read) on DOS, more where
// larger reads pay (plat::FilePieceBytes). Behind its own bytes the window
// holds the first bytes of the next window too (as many as the text has
// less one), so that a text that begins in the last bytes of a window is
// compared whole, and every match is found in the window it begins in.

// A Shift-JIS lead byte as the search text knows it, wider than sjis::IsLead
// (80h and FDh-FFh too): its next byte is part of the character, never an
// escape.
bool IsSearchLead(uint8_t b) { return (b >= 0x80 && b <= 0x9F) || b >= 0xE0; }

// A hex digit of an escape: "0".."9" count their value, anything else its
// low four bits and 9, so that "A".."F" and "a".."f" give 10..15.
uint8_t EscapeDigit(uint8_t c) {
  return static_cast<uint8_t>(c >= '0' && c <= '9' ? c - '0' : (c & 0x0F) + 9);
}

// The text to look for: its bytes and, for S, the bit of each ASCII letter
// that tells its case, which does not count then; a byte that is the second
// of a two-byte character is no letter and counts whole, so that S finds a
// kanji only as itself. Prepared once for the search core.
struct SearchText {
  uint8_t bytes[kSearchField + 1];  // ended by a zero byte
  uint8_t fold[kSearchField];
  uint16_t length;
  plat::FarText core;
};

void FoldLetters(SearchText* t, bool ignoreCase) {
  for (uint16_t k = 0; k < t->length; ++k) {
    const uint8_t b = t->bytes[k];
    t->fold[k] = 0;
    if (IsSearchLead(b) && k + 1 < t->length) {
      t->fold[++k] = 0;
    } else if (ignoreCase && ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'))) {
      t->fold[k] = 0x20;
    }
  }
}

// The part of the file in the window: from block `first` on, `valid` bytes
// read (the file's, with the stored patches laid over them). Matches begin
// at offsets below `avail`: in the window's own bytes, and in blocks up to
// the last block. The file's data (not its holes) is known from `dataFrom`
// to `dataEnd`.
struct Window {
  uint16_t memory;
  uint32_t bytes;      // the window's own bytes
  BlockNumber blocks;  // and its blocks
  BlockNumber first;
  uint32_t avail;
  uint32_t valid;
  plat::FileOffset dataFrom, dataEnd;
};

// The stored patches over the window: every stored block inside it whole,
// as the dump shows it, and the first bytes of the block after it.
void LayPatchesOver(const Window& w) {
  for (int i = 0; i < PatchStore.count; ++i) {
    const BlockNumber n = PatchStore.numbers[i];
    if (n < w.first || n - w.first > w.blocks) continue;  // outside the window
    const uint32_t at = static_cast<uint32_t>(n - w.first) * kBlockBytes;
    if (at >= w.valid) continue;  // past what was read
    const uint32_t count = at < w.bytes ? kBlockBytes : w.valid - at;
    plat::FarPut(w.memory, at, PatchStore.data[i], count);
  }
}

// A hole of the file (a stretch of zeros that the file system keeps without
// storing it) holds no match: a search text has no zero byte. A window that
// begins in one begins at the block where the data begins again instead, or
// at a stored patch before it, which the dump shows there. False when
// neither is left.
bool SkipHole(int handle, Window* w) {
  const plat::FileOffset offset = static_cast<plat::FileOffset>(w->first - 1) * kBlockBytes;
  if (offset >= w->dataEnd) w->dataFrom = plat::FileDataFrom(handle, offset, &w->dataEnd);
  if (w->dataFrom - offset < kBlockBytes) return true;  // data in the first block (or an error)
  const plat::FileOffset dataBlock = w->dataFrom / kBlockBytes + 1;
  BlockNumber to = dataBlock <= LastBlock() ? static_cast<BlockNumber>(dataBlock) : 0;
  for (int i = 0; i < PatchStore.count; ++i) {
    const BlockNumber n = PatchStore.numbers[i];
    if (n >= w->first && (to == 0 || n < to)) to = n;
  }
  if (to == 0) return false;
  w->first = to;
  return true;
}

// Reads the window from its first block on (past a hole). False when
// nothing came: the end of the file (or of the block numbers) is reached.
// A read error ends the program, as every read error of the file does.
bool FillWindow(int handle, Window* w, uint16_t textLength) {
  if (w->first > LastBlock() || !SkipHole(handle, w)) return false;
  const plat::FileOffset offset = static_cast<plat::FileOffset>(w->first - 1) * kBlockBytes;
  if (plat::FileSeek(handle, offset, plat::kSeekStart) < 0) FailWith("READ ERROR", 255);
  const int n = plat::FileReadFar(handle, w->memory, 0, w->bytes + textLength - 1);
  if (n < 0) FailWith("READ ERROR", 255);
  w->valid = static_cast<uint32_t>(n);
  const BlockNumber blocksLeft = LastBlock() - w->first + 1;
  const uint32_t limit =
      blocksLeft < w->blocks ? static_cast<uint32_t>(blocksLeft) * kBlockBytes : w->bytes;
  w->avail = w->valid < limit ? w->valid : limit;
  // A short last block shows zeros after the end of the file, as the dump
  // shows it.
  if (w->valid < w->bytes) {
    const uint32_t end = (w->valid + kBlockBytes - 1) & ~static_cast<uint32_t>(kBlockBytes - 1);
    plat::FarFill(w->memory, w->valid, 0, end - w->valid);
  }
  LayPatchesOver(*w);
  return n > 0;
}

// The next window, or false past the last block.
bool NextWindow(int handle, Window* w, uint16_t textLength) {
  if (w->first > LastBlock() - w->blocks) return false;
  w->first += w->blocks;
  return FillWindow(handle, w, textLength);
}

// The first match from `start` on in the window, or -1: a match begins
// below `avail` and lies wholly in the bytes read, so a text whose
// beginning stands in the last bytes of the file is no match.
int FindInWindow(const Window& w, const SearchText& t, uint32_t start) {
  if (w.valid < t.length) return -1;
  uint32_t end = w.valid - t.length + 1;
  if (end > w.avail) end = w.avail;
  return plat::FarFindText(w.memory, start, end, t.core);
}

// A search that runs long: after about half a second it shows on row 23
// the block it has reached and the file's last block, again a few times a
// second, and it stops when ESC is typed (other keys beep). It looks at the
// clock every so many windows, doubling or halving that number so that the
// looks come about every 50 ms whatever the speed: on a fast machine there
// are few of them, on DOS each costs one INT 21h.
constexpr uint32_t kDayHundredths = 24UL * 60 * 60 * 100;
constexpr uint32_t kShowAfter = 50, kShowEvery = 25, kLookEvery = 5;  // hundredths
constexpr uint16_t kMostWindowsBetweenLooks = 1024;

uint32_t Hundredths() {
  plat::Time t;
  plat::GetTime(&t);
  return ((t.hour * 60UL + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

uint32_t Since(uint32_t then, uint32_t now) {
  return now >= then ? now - then : now + kDayHundredths - then;
}

struct Watch {
  bool typed;  // keys can be typed while it runs (plat::KeysAreTyped)
  bool shown;  // row 23 shows the progress
  uint32_t started, looked, showed;
  uint16_t windows, left;  // between two looks, and to the next one
};

// From now on (the search starts, or goes on after a match).
void StartWatch(Watch* watch) {
  watch->typed = plat::KeysAreTyped();
  watch->shown = false;
  watch->started = watch->looked = watch->showed = Hundredths();
  watch->windows = watch->left = 1;
}

void ShowProgress(BlockNumber reached) {
  const BlockNumber last = LastBlock();
  BlockNumber percent = last >= 100 ? reached / (last / 100) : reached * 100 / last;
  if (percent > 100) percent = 100;
  Locate(23, 1);
  SetColor(colour::kCyan);
  PutText(kProgressLabel);
  SetColor(colour::kWhite);
  PutFormat("%ld/%ld %3ld%%  ", static_cast<long>(reached), static_cast<long>(last),
            static_cast<long>(percent));
  SetColor(colour::kYellow);
  PutText(kProgressKeys);
  ClearToLineEnd();
}

// Called before each window past the first, with its first block. True when
// the user stopped the search.
bool Stopped(Watch* watch, BlockNumber reached) {
  if (--watch->left > 0) return false;
  const uint32_t now = Hundredths();
  const uint32_t gap = Since(watch->looked, now);
  watch->looked = now;
  if (gap < kLookEvery && watch->windows < kMostWindowsBetweenLooks) {
    watch->windows = static_cast<uint16_t>(watch->windows * 2);
  } else if (gap > 4 * kLookEvery && watch->windows > 1) {
    watch->windows = static_cast<uint16_t>(watch->windows / 2);
  }
  watch->left = watch->windows;
  if (Since(watch->started, now) < kShowAfter) return false;
  if (!watch->shown || Since(watch->showed, now) >= kShowEvery) {
    ShowProgress(reached);
    watch->shown = true;
    watch->showed = now;
  }
  while (watch->typed && plat::KeyWaiting()) {
    if (GetKey() == key::kEsc) return true;
    Beep();
  }
  return false;
}

}  // namespace

void ParseSearchText(char* text) {
  int i = 0, j = 0;
  for (;;) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c == 0) break;
    if (IsSearchLead(c)) {  // the byte after a lead byte is taken as it is
      text[j++] = text[i++];
      if (text[i] == 0) break;
      text[j++] = text[i++];
      continue;
    }
    if (c != '\\') {
      text[j++] = text[i++];
      continue;
    }
    const uint8_t e = static_cast<uint8_t>(text[i + 1]);
    if (e == '\\') {
      text[j++] = '\\';
      i += 2;
      continue;
    }
    if (e == 'x' || e == 'X') {
      // Two characters give one byte. Cut short by the end of the text, an
      // escape gives what it has: "\x" nothing, "\x4" the byte 04h.
      i += 2;
      if (text[i] == 0) break;
      uint8_t v = EscapeDigit(static_cast<uint8_t>(text[i++]));
      if (text[i] != 0)
        v = static_cast<uint8_t>(v * 16 + EscapeDigit(static_cast<uint8_t>(text[i++])));
      text[j++] = static_cast<char>(v);
      if (v == 0) break;  // the byte 00h ends the text
      continue;
    }
    ++i;  // a backslash before anything else is dropped; that character counts as typed
  }
  text[j] = 0;
}

BlockNumber Search(int handle, BlockNumber block, uint8_t* buffer, bool ignoreCase) {
  static char typed[kSearchField + 1];
  static char asTyped[kSearchField + 1];
  static SearchText text;
  typed[0] = 0;
  ShowLabel(22, 1, kSearchLabel);
  SetColor(colour::kCyan);
  PutText(kCaseNote);
  PutText(ignoreCase ? kCaseIgnored : kCaseKept);
  Locate(22, 15);
  UngetKey(GetKey());  // the note stays until the first key
  SetColor(colour::kWhite);
  ClearToLineEnd();
  if (InputField(22, 15, FieldKind::kAsTyped, typed, kSearchField) == 0) return block;
  for (int i = 0; i <= kSearchField; ++i) asTyped[i] = typed[i];
  ParseSearchText(typed);
  text.length = 0;
  while (typed[text.length] != 0) {
    text.bytes[text.length] = static_cast<uint8_t>(typed[text.length]);
    ++text.length;
  }
  if (text.length == 0) return block;  // "\x00" alone, say: nothing to look for
  text.bytes[text.length] = 0;
  FoldLetters(&text, ignoreCase);
  plat::PrepareFarText(&text.core, text.bytes, text.fold, text.length);

  const uint32_t windowBytes = plat::FilePieceBytes();
  const int memory =
      plat::MemoryAllocate(static_cast<uint16_t>((windowBytes + kSearchField + 15) / 16));
  if (memory < 0) FailWith("MEMORY ERROR", 1);
  Window w{static_cast<uint16_t>(memory),
           windowBytes,
           static_cast<BlockNumber>(windowBytes / kBlockBytes),
           block,
           0,
           0,
           0,
           0};
  FillWindow(handle, &w, text.length);
  Watch watch;
  StartWatch(&watch);
  Locate(23, 1);
  uint32_t start = 0;
  bool found = false;
  for (;;) {
    const int r = FindInWindow(w, text, start);
    if (r < 0) {
      start = 0;
      if (Stopped(&watch, w.first)) break;
      if (NextWindow(handle, &w, text.length)) continue;
      Locate(23, 1);
      SetColor(colour::kRed);
      ClearToScreenEnd();
      PutText(found ? "NO MORE" : "NOT FOUND");
      WaitAnyKey();
      break;
    }
    found = true;
    const BlockNumber b = w.first + r / kBlockBytes;
    if (b != block) {
      // The match's block from the window, as the dump shows it; the
      // caller's buffer is loaded again at the end.
      plat::FarGet(buffer, w.memory, static_cast<uint32_t>(r) & ~(kBlockBytes - 1u), kBlockBytes);
      ShowBlock(buffer);
      block = b;
      Locate(1, 56);
      SetColor(colour::kWhite);
      PutBlockNumber(block);
      ShowLabel(22, 1, kSearchLabel);
      PutText(asTyped);
    }
    Locate(23, 1);
    SetColor(colour::kCyan);
    PutText("INDEX=");
    SetColor(colour::kWhite);
    PutFormat("%02X ", r % kBlockBytes);
    SetColor(colour::kYellow);
    PutText(kSearchKeys);
    if (watch.shown) ClearToLineEnd();  // the rest of the progress line
    LocateHexCell(static_cast<uint16_t>(r % kBlockBytes));
    uint8_t k;
    while ((k = GetKey()) != key::kEsc && k != key::kRight && k != key::kDown) Beep();
    if (k == key::kEsc) break;
    start = k == key::kRight ? static_cast<uint32_t>(r) + 1
                             : (static_cast<uint32_t>(r) + kBlockBytes) & ~(kBlockBytes - 1u);
    StartWatch(&watch);
    Locate(23, 1);
  }
  SetColor(colour::kWhite);
  LoadBlock(handle, block, buffer);
  plat::MemoryFree(static_cast<uint16_t>(memory));
  return block;
}

void RunCommandLoop() {
  uint32_t count = 0;  // typed digits; stays at 4294967295 past that
  for (;;) {
    ShowLabel(22, 1, kCommandLabel);
    if (count == 0) {
      ClearToScreenEnd();
    } else {
      PutFormat("%lu", static_cast<unsigned long>(count));
      ClearToLineEnd();
      Locate(22, 11);
    }
    const uint8_t k = GetKey();
    if (k >= '0' && k <= '9') {
      const uint32_t digit = static_cast<uint32_t>(k - '0');
      count = count > (0xFFFFFFFFu - digit) / 10u ? 0xFFFFFFFFu : count * 10u + digit;
      continue;
    }
    ClearToScreenEnd();
    const Leave how = Command(k, count);
    count = 0;
    if (how != Leave::kStay) {
      LeaveFile();
      return;
    }
  }
}

}  // namespace tovani

int plat::ProgramMain(int argc, char** argv) {
  using namespace tovani;
  if (!plat::BeginFullScreen()) {
    uint8_t rows = 0, columns = 0;
    plat::ScreenSize(&rows, &columns);
    const unsigned needed = plat::FullScreenRows();
    plat::Print(plat::kScreenTooSmall, kScreenColumns, needed, unsigned{columns}, unsigned{rows},
                "tovani", kScreenColumns, needed, unsigned{columns}, unsigned{rows});
    plat::Exit(1);
  }
  plat::InstallBreakAsKey();
  CurrentFile.handle = -1;
  EmptyPatchStore();
  ResetColors();
  // "tovani NAME" opens NAME as if it had been typed into the file field.
  FieldStart start = FieldStart::kAsk;
  if (argc > 1 && argv[1][0] != 0) start = TakeArgument(argv[1]);
  for (;;) {
    if (start == FieldStart::kAsk) CurrentFile.name[0] = 0;
    const int handle = SelectFile(CurrentFile.name, start);
    start = FieldStart::kAsk;
    if (handle < 0) {
      ResetColors();
      ClearScreen();
      plat::Exit(0);
    }
    OpenCurrentFile(handle);
    RunCommandLoop();
  }
}
