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
constexpr char kWildcardHint[] = "ワイルド文字 (*･?) も使用できます。";
constexpr char kCommandLabel[] = " Command ";
constexpr char kScreenTooSmall[] = "画面が 80桁25行 より小さいため表示できません";

constexpr int kHelpLines = 6;
constexpr const char* kCommandHelp[kHelpLines] = {
    "I:ﾌｧｲﾙ情報    J:JIS表示     K:環境設定    N:数値の表示  H/?:ヘルプ表示",
    "O:1ﾌﾞﾛｯｸ印字  L:ﾌﾞﾛｯｸ指定印字             P:パッチ      Q:中途終了    ",
    "F:文字列検索  S:文字列検索（英大文字／小文字区別なし）",
    "T:他ﾌｧｲﾙ表示  W:他ﾌｧｲﾙﾍ書込",
    "*:最後        +:連続ダンプ  -:連続ダンプ(戻り)",
    "<CR>:ﾌﾞﾛｯｸ    <CLS>:先頭    <BREAK>:ヘルプ表示",
};

// How the user leaves the file: Q drops the stored patches, E (or an empty
// block-number entry) writes them back.
enum class Leave : uint8_t { kStay, kDropPatches, kWriteBack };

bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// A typed count or block number as a block number: 1..kLastBlock.
int16_t ClampBlock(int32_t n) {
  if (n < 1) return 1;
  return n > kLastBlock ? kLastBlock : static_cast<int16_t>(n);
}

// How many blocks an arrow moves: 1 without a count, else the count, which
// counts as kLastBlock when it is larger.
int32_t Steps(uint16_t count) { return count == 0 ? 1 : ClampBlock(count); }

void ShowBlockNumber() {
  Locate(1, 56);
  PutFormat("%-5d", CurrentFile.block);
}

// The current block becomes n and is shown.
void MoveTo(int16_t n) {
  CurrentFile.block = n;
  ShowBlockNumber();
  GotoBlock(CurrentFile.handle, n, CurrentFile.buffer);
}

void Back(uint16_t count) {
  if (CurrentFile.block == 1) return;  // nothing happens, nothing is redrawn
  MoveTo(ClampBlock(CurrentFile.block - Steps(count)));
}

// Blocks past the end of the file are shown empty; the numbers stop at
// kLastBlock.
void Forward(uint16_t count) {
  const int16_t next = ClampBlock(CurrentFile.block + Steps(count));
  if (next == CurrentFile.block) return;
  MoveTo(next);
}

void ToFirst() {
  if (CurrentFile.block != 1) MoveTo(1);
}

void ToLast() {
  const uint32_t size = static_cast<uint32_t>(CurrentFile.FileRecord.size);
  MoveTo(ClampBlock(static_cast<int32_t>((size + 255u) / 256u)));
}

// "+" and "-": block after block until a key is pressed (it is dropped),
// and forwards also until a block shorter than 256 bytes has been shown.
void ContinuousDump(bool backward) {
  const int handle = CurrentFile.handle;
  int16_t& block = CurrentFile.block;
  if (backward) {
    // From past the end of the file the dump starts at its last block.
    int16_t b = static_cast<int16_t>(block - 1);
    while (b > 1 && ReadBlock(handle, b, CurrentFile.buffer) == 0) --b;
    block = static_cast<int16_t>(b + 1);
  }
  for (;;) {
    if (backward) {
      if (block == 1) return;
      --block;
    } else {
      if (block == kLastBlock) return;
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
  const int16_t v = NumberField(1, 56, 'B');
  if (v > 0) {
    MoveTo(v);
    return Leave::kStay;
  }
  ClearScreen();
  return Leave::kWriteBack;
}

void Settings() {
  if (SettingsScreen()) {
    ShowFrame(0, CurrentFile.name);
    ShowBlockNumber();
    SetDumpMode(DumpMode);
  }
  ShowBlock(CurrentFile.buffer);
}

Leave Command(uint8_t k, uint16_t count) {
  CurrentFileState& f = CurrentFile;
  switch (k) {
    case 'Q':
    case 'q': ClearScreen(); return Leave::kDropPatches;
    case 'E':
    case 'e': ClearScreen(); return Leave::kWriteBack;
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
    case 'f': f.block = Search(f.handle, f.block, f.buffer, 0); break;
    case 'S':
    case 's': f.block = Search(f.handle, f.block, f.buffer, 1); break;
    case 'O':
    case 'o': PrintOneBlock(f.buffer, f.block); break;
    case 'L':
    case 'l': PrintRange(f.handle); break;
    case 'I':
    case 'i':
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
    case 'p': f.block = PatchCommand(f.handle, f.buffer, f.block); break;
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
  // A search of its own, whatever search was left open: the record is this
  // file's. Hidden and system files can be opened too, so they are looked
  // for; a file the directory search cannot name (a long Linux name typed
  // in full) still gets its size from the file itself.
  ForgetSearch();
  if (FindFile(f.FullPath, &f.FileRecord, plat::kAttrHidden | plat::kAttrSystem) <= 0) {
    f.FileRecord = tovani::FileRecord();
    const int32_t end = plat::FileSeek(handle, 0, plat::kSeekEnd);
    f.FileRecord.size = end < 0 ? 0 : end;
  }
  ForgetSearch();
  EmptyPatchStore();
  f.block = 1;
  Locate(1, 56);
  PutText("1");
  GotoBlock(handle, 1, f.buffer);  // an empty file shows "EOF"
  SetDumpMode(DumpMode);
}

void LeaveFile(Leave how) {
  CurrentFileState& f = CurrentFile;
  if (how == Leave::kWriteBack && PatchStore.count > 0) {
    WriteBackPatches(f.handle);  // closes the file
  } else {
    plat::FileClose(f.handle);
  }
  f.handle = -1;
}

// Copies whole characters of `from` into `to` (cap bytes with the zero),
// single-byte letters in capitals as the file field makes them. The number
// of bytes of `from` left over.
int CopyAsTyped(const char* from, char* to, int cap) {
  int n = 0;
  while (from[n] != 0) {
    const uint8_t b = static_cast<uint8_t>(from[n]);
    const int length = IsLeadByte(b) && from[n + 1] != 0 ? 2 : 1;
    if (n + length >= cap) break;
    if (length == 2) {
      to[n] = from[n];
      to[n + 1] = from[n + 1];
    } else {
      to[n] = static_cast<char>(b >= 'a' && b <= 'z' ? b - 0x20 : b);
    }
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

void EmptyPatchStore() {
  PatchStore.count = 0;
  PatchStore.lastPartialBlock = 0;
  PatchStore.lastPartialLength = kBlockBytes;
}

int ReadBlock(int handle, int16_t n, uint8_t* buffer) {
  const bool current = handle == CurrentFile.handle;
  if (current) {
    for (int i = 0; i < PatchStore.count; ++i) {
      if (PatchStore.numbers[i] != n) continue;
      for (int b = 0; b < kBlockBytes; ++b) buffer[b] = PatchStore.data[i][b];
      return kBlockBytes;
    }
  }
  if (n != 0) {
    // n - 1 as an unsigned 16-bit number: the offset is never negative.
    const uint32_t offset = static_cast<uint32_t>(static_cast<uint16_t>(n - 1)) * kBlockBytes;
    const int32_t at = plat::FileSeek(handle, static_cast<int32_t>(offset), plat::kSeekStart);
    if (at < 0) return at;
  }
  const int r = plat::FileRead(handle, buffer, kBlockBytes);
  if (r < 0) return r;
  if (current && r > 0 && r < kBlockBytes) {
    PatchStore.lastPartialBlock = n;
    PatchStore.lastPartialLength = static_cast<uint16_t>(r);
  }
  return r;
}

void ShowFrame(int mode, const char* name) {
  ClearScreen();
  SetColor(0x47);
  SetColor(0x31);
  PutText(kTitle);
  SetColor(0x48);
  SetColor(0x36);
  PutText(kFileLabel);
  SetColor(0x37);
  if (mode == 0) {
    Locate(1, 32);
    PutText(name);
    Locate(1, 48);
    SetColor(0x48);
    SetColor(0x36);
    PutText(kBlockLabel);
    SetColor(0x37);
  } else {
    Locate(3, 1);
    PutText(kFieldHelp);
    Locate(5, 1);
    PutText(kWildcardHint);
  }
}

void ShowCommandHelp() {
  Locate(2, 1);
  ClearToScreenEnd();
  SetColor(0x35);
  PutNewLine();
  for (int i = 0; i < kHelpLines - 1; ++i) {
    PutText(kCommandHelp[i]);
    PutNewLine();
  }
  PutNewLine();
  PutText(kCommandHelp[kHelpLines - 1]);
}

// Comes with the string search; until then the current block stays.
int16_t Search(int, int16_t block, uint8_t*, int) { return block; }

void RunCommandLoop() {
  uint16_t count = 0;  // typed digits; wraps past 65535 as it is shown
  for (;;) {
    ShowLabel(22, 1, kCommandLabel);
    if (count == 0) {
      ClearToScreenEnd();
    } else {
      PutFormat("%u", count);
      ClearToLineEnd();  // a count that wrapped to fewer digits leaves none behind
      Locate(22, 11);
    }
    const uint8_t k = GetKey();
    if (k >= '0' && k <= '9') {
      count = static_cast<uint16_t>(count * 10u + (k - '0'));
      continue;
    }
    ClearToScreenEnd();
    const Leave how = Command(k, count);
    count = 0;
    if (how != Leave::kStay) {
      LeaveFile(how);
      return;
    }
  }
}

}  // namespace tovani

int plat::ProgramMain(int argc, char** argv) {
  using namespace tovani;
  if (!plat::BeginFullScreen()) {
    plat::PutLine(kScreenTooSmall);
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
