#include "tv_edump.h"

#include "format.h"
#include "platform.h"
#include "tv_dump.h"
#include "tv_jis.h"
#include "tv_main.h"

namespace tovani {

namespace {

// Bytes of the character at text[i]: 2 for a lead byte with a byte after it.
int CharLength(const char* text, int i) {
  return IsLead(static_cast<uint8_t>(text[i])) && text[i + 1] != 0 ? 2 : 1;
}

// The largest character boundary of `text` at or below n.
int CharBoundary(const char* text, int n) {
  int i = 0;
  while (i < n && text[i] != 0) {
    const int length = CharLength(text, i);
    if (i + length > n) break;
    i += length;
  }
  return i;
}

// Whether the first n bytes of text end with a backslash of its own (not
// the second byte of a two-byte character).
bool EndsWithBackslash(const char* text, int n) {
  bool last = false;
  for (int i = 0; i < n && text[i] != 0; i += CharLength(text, i)) {
    last = CharLength(text, i) == 1 && text[i] == '\\';
  }
  return last;
}

}  // namespace

// ---- Settings -------------------------------------------------------------------

char DumpMode = 'K';
char ColorMode = 'M';

namespace {

constexpr char kSettingsTitle[] = "[環境設定]   <CR>:設定 <ESC>:中止";
constexpr char kDumpModes[] = "A:ANK Dump  K:漢字 Dump  J:JIS Dump  E:EUC Dump  ";
constexpr char kUtf8Mode[] = "U:UTF-8 Dump  ";
constexpr char kColorModes[] = "C:ｶﾗｰ表示   M:ﾓﾉｸﾛ表示";
constexpr char kChoice[] = "--[ ]";

const char* ModeIndicator(char mode) {
  switch (mode) {
    case 'A': return " ANK";
    case 'J': return " JIS";
    case 'E': return " EUC";
    case 'U': return "UTF8";
    default: return "漢字";
  }
}

// UTF-8 is offered where the screen can show it (a Linux terminal).
bool Utf8Offered() {
  if constexpr (plat::kUnicodeScreens) return plat::ShowsUnicode();
  return false;
}

bool DumpModeOffered(uint8_t letter) {
  return letter == 'A' || letter == 'K' || letter == 'J' || letter == 'E' ||
         (letter == 'U' && Utf8Offered());
}

}  // namespace

bool SettingsScreen() {
  char mode = DumpMode, colour = ColorMode;
  SetColor(colour::kCyan);
  PutText(kSettingsTitle);
  SetColor(colour::kWhite);
  // Both choices stand in brackets after the longer line, the modes'.
  Locate(23, 4);
  int width = PutText(kDumpModes);
  if (Utf8Offered()) width += PutText(kUtf8Mode);
  PutText(kChoice);
  Locate(24, 4);
  for (int i = PutText(kColorModes); i < width; ++i) PutChar(' ');
  PutText(kChoice);
  const int letterColumn = 4 + width + 3;
  SetColor(colour::kGreen);
  Locate(23, letterColumn);
  PutChar(static_cast<uint8_t>(mode));
  Locate(24, letterColumn);
  PutChar(static_cast<uint8_t>(colour));
  uint8_t k;
  while ((k = GetKey()) != key::kEsc && k != key::kCr) {
    const uint8_t upper = k >= 'a' && k <= 'z' ? static_cast<uint8_t>(k - 0x20) : k;
    if (DumpModeOffered(upper)) {
      mode = static_cast<char>(upper);
      Locate(23, letterColumn);
    } else if (upper == 'C' || upper == 'M') {
      colour = static_cast<char>(upper);
      Locate(24, letterColumn);
    } else {
      continue;
    }
    PutChar(upper);
  }
  SetColor(colour::kWhite);
  if (k == key::kEsc) {
    Locate(22, 11);
    ClearToScreenEnd();
    return false;
  }
  if (mode != DumpMode) SetDumpMode(mode);
  if (colour == ColorMode) return false;
  ColorMode = colour;
  return true;
}

void SetDumpMode(char mode) {
  Locate(1, 71);
  SetColor(colour::kRed);
  PutText(ModeIndicator(mode));
  DumpMode = mode;
}

// ---- Text field -----------------------------------------------------------------

char LastFileSpec[kFileSpecLength + 1] = "*.*";
DirectoryPrefixState DirectoryPrefix = {{0}, 0};

namespace {

constexpr char kPathLabel[] = "PATH = ";

// The backslash of the file field: the directory prefix typed on the row
// below, after "PATH = ". It always ends with a backslash unless empty.
void EnterPrefix(int row, int column) {
  Locate(2, 25);
  SetColor(colour::kCyan);
  PutText(kPathLabel);
  SetColor(colour::kWhite);
  DirectoryPrefixState& p = DirectoryPrefix;
  int n = InputField(row + 1, column, FieldKind::kPath, p.text, kPrefixLength);
  n = CharBoundary(p.text, n);  // a full field may end inside a character
  if (n > 0 && !EndsWithBackslash(p.text, n)) p.text[n++] = '\\';
  p.text[n] = 0;
  p.length = static_cast<uint8_t>(n);
  Locate(2, 25);
  ClearToLineEnd();
}

// Del at `pos` of a field at row, column: the rest of the text moves one
// cell left, in the buffer and on the screen. The text's length now: a full
// field reported one less than it held, and after a Del it is full no
// longer (an Enter there found it empty with a character shown).
int DeleteAt(char* text, int pos, int row, int column, bool capitals) {
  int i = pos;
  for (; text[i + 1] != 0; ++i) text[i] = text[i + 1];
  text[i] = 0;
  PutShown(text, pos, capitals);
  PutChar(' ');
  Locate(row, column + pos);
  return TextLength(text);
}

}  // namespace

int InputField(int row, int column, FieldKind kind, char* buffer, int width) {
  // The file field keeps the name as typed and shows it in capitals; the
  // other capital fields keep the capitals.
  const bool shownInCapitals = kind == FieldKind::kFile;
  // A space deletes to the end, but in a name where names may hold spaces
  // (Linux), and in a text kept as typed.
  const bool spaceDeletes =
      kind != FieldKind::kAsTyped &&
      !((kind == FieldKind::kFile || kind == FieldKind::kPath) && plat::NamesMayHoldSpaces());
  Locate(row, column);
  PutShown(buffer, 0, shownInCapitals);
  // A field that starts full (a 32-character directory prefix entered
  // again) is a full field: it reports one character less than it holds,
  // and insert mode then drops the last character instead of growing it.
  int len = TextLength(buffer);
  if (len > width - 1) len = width - 1;
  int pos = 0;
  bool insert = false;
  bool secondByte = false;  // the key before was the first byte of a two-byte character
  Locate(row, column);
  for (;;) {
    const uint8_t k = GetKey();
    // The byte after a lead byte is the second byte of that character: kept
    // as typed, neither made a capital (フ is 83h 74h) nor taken as the
    // directory prefix key (ソ is 83h 5Ch).
    const bool trail = secondByte && k >= 0x40;
    secondByte = false;
    if (k == key::kDel) {
      if (buffer[pos] == 0) continue;
      len = DeleteAt(buffer, pos, row, column, shownInCapitals);
    } else if (k == ' ' && spaceDeletes) {  // deletes from the cursor to the end
      if (buffer[pos] == 0) continue;
      for (int i = pos; buffer[i] != 0; ++i) {
        buffer[i] = 0;
        PutChar(' ');
      }
      Locate(row, column + pos);
      len = pos;
    } else if (k == key::kUp && kind == FieldKind::kFile) {  // the last file specification again
      Locate(row, column);
      int n = 0;
      for (; n < width && LastFileSpec[n] != 0 && n < kFileSpecLength; ++n) {
        buffer[n] = LastFileSpec[n];
      }
      pos = len = n;
      for (int i = n; i < width; ++i) buffer[i] = 0;
      PutShown(buffer, 0, shownInCapitals);
      for (int i = n; i < width; ++i) PutChar(' ');
      buffer[width] = 0;
      if (len == width) pos = len = width - 1;
      Locate(row, column + len);
    } else if (k == key::kLeft) {
      if (pos > 0) {
        PutChar(key::kLeft);
        --pos;
      }
    } else if (k == key::kRight) {
      if (buffer[pos] != 0 && pos != width - 1) {
        PutChar(key::kRight);
        ++pos;
      }
    } else if (k == '\\' && kind == FieldKind::kFile && !trail) {
      EnterPrefix(row, column);
      Locate(row, column + pos);
    } else if (k == key::kIns) {
      insert = !insert;
    } else if (k == key::kCr) {
      return len;
    } else if (k == key::kEsc) {
      return 0;
    } else if (k >= 0x20) {
      uint8_t c = k;  // as shown
      if (kind != FieldKind::kAsTyped && !trail && c >= 'a' && c <= 'z') {
        c = static_cast<uint8_t>(c - 0x20);
      }
      const char kept = static_cast<char>(shownInCapitals ? k : c);
      if (insert) {
        if (len == width - 1) {
          buffer[width - 1] = 0;  // the last cell's character, if any, is dropped
        } else {
          ++len;
        }
        int end = TextLength(buffer);
        if (end > width - 1) {  // never: a text longer than width - 1 lost its last character above
          buffer[width - 1] = 0;
          end = width - 1;
        }
        for (int i = end; i >= pos; --i) buffer[i + 1] = buffer[i];
        Locate(row, column + pos + 1);
        PutShown(buffer + pos + 1, 0, shownInCapitals);
        Locate(row, column + pos);
      }
      buffer[pos] = kept;
      PutChar(c);
      secondByte = !trail && IsLead(c);
      ++pos;
      if (len < pos) {
        buffer[pos] = 0;
        len = pos;
      }
      if (pos == width) {
        pos = len = width - 1;
        PutChar(key::kLeft);
      }
    }
    // any other control code means nothing here
  }
}

int32_t NumberField(int row, int column, NumberKind kind) {
  const bool hex = kind == NumberKind::kHexByte;
  const int width = hex ? 2 : BlockDigits();
  char digits[12] = {0};
  int pos = 0, len = 0;
  Locate(row, column);
  for (int i = 0; i < width; ++i) PutChar(' ');
  Locate(row, column);
  for (;;) {
    uint8_t k = GetKey();
    if (hex && k >= 'a' && k <= 'f') k = static_cast<uint8_t>(k - 0x20);
    const bool digit = (k >= '0' && k <= '9') || (hex && k >= 'A' && k <= 'F');
    if (k == key::kDel) {
      if (digits[pos] == 0) continue;
      len = DeleteAt(digits, pos, row, column, false);
    } else if (k == key::kLeft) {
      if (pos > 0) {
        PutChar(key::kLeft);
        --pos;
      }
    } else if (digit) {
      digits[pos] = static_cast<char>(k);
      PutChar(k);
      ++pos;
      if (len < pos) {
        digits[pos] = 0;
        len = pos;
      }
      if (pos == width) {
        if (hex) break;
        pos = len = width - 1;
        PutChar(key::kLeft);
      }
    } else if (k == key::kCr) {
      break;
    } else if (k == key::kEsc) {
      if (kind != NumberKind::kBlock) return -1;
      Locate(row, column);
      for (int i = 0; i < width; ++i) PutChar(' ');
      return 0;
    }
  }
  if (len == 0) return kind == NumberKind::kBlock ? 0 : -1;
  // Ten digits can hold more than a block number: the value stops at the
  // largest one instead of wrapping.
  uint32_t value = 0;
  for (int i = 0; digits[i] != 0; ++i) {
    const uint8_t d = static_cast<uint8_t>(digits[i]);
    const uint32_t v = hex ? (d <= '9' ? d - '0' : d - 'A' + 10) : d - '0';
    value = value > (INT32_MAX - v) / (hex ? 16 : 10) ? INT32_MAX : value * (hex ? 16 : 10) + v;
  }
  if (kind == NumberKind::kBlock) {
    // A typed block number never leaves the file: 0 is block 1, and the
    // numbers stop at the last block there is.
    if (value < 1) return 1;
    const uint32_t last = static_cast<uint32_t>(LastBlock());
    return static_cast<int32_t>(value > last ? last : value);
  }
  return static_cast<int32_t>(value);
}

// ---- File selection and information ------------------------------------------------

namespace {

constexpr char kFileNotFound[] = "FILE NOT FOUND";
constexpr char kNotAFile[] = "NOT A FILE";
constexpr char kFilesError[] = "FILES ERROR";
constexpr char kTooLongPath[] = "too Long PATH";
constexpr char kNoFiles[] = "ファイルがありません。";
constexpr char kFilesLabel[] = "FILES : ";
// The I line's path starts in column 33, after " Command :", its own label and "[".
constexpr int kInfoPathColumns = 79 - 32;

char FileList[kListEntries][kListNameBytes];

// The pattern of the directory search in progress ("" when none) and DOS's
// record of it.
char searchPattern[kFullPathLength + 1];
plat::FindData searchData;

bool SameText(const char* a, const char* b) {
  int i = 0;
  for (; a[i] != 0 && a[i] == b[i]; ++i) {
  }
  return a[i] == b[i];
}

void CopyText(char* to, const char* from, int cap) {
  int i = 0;
  for (; i + 1 < cap && from[i] != 0; ++i) to[i] = from[i];
  to[i] = 0;
}

// A subdirectory entry: FindFile ended its name with a backslash of its own.
bool NamesDirectory(const char* entry) { return EndsWithBackslash(entry, TextLength(entry)); }

void ShowEntry(const char (*list)[kListNameBytes], int index, bool highlighted) {
  Locate(index / 5 + 6, index % 5 * 16 + 1);
  if (highlighted) {
    SetColor(colour::kOnWhite);
    SetColor(colour::kBlack);
  } else {
    SetColor(colour::kWhite);
    SetColor(colour::kOnBlack);
  }
  PutText(list[index]);
}

void ShowBlockLabel() {
  Locate(1, 48);
  SetColor(colour::kOnBlack);
  SetColor(colour::kYellow);
  PutText("BLOCK =");
  SetColor(colour::kWhite);
}

// The file to dump: opened for reading and writing, or for reading alone
// where it may not be written (read-only, on a read-only mount, another
// user's). A device, a FIFO or a folder is no file to dump.
int OpenForDump(const char* path) {
  // A file marked read-only is opened for reading at once: DOSBox opens
  // such a host file for "reading and writing" and then fails the writes.
  plat::FindData found;
  const bool marked = plat::FindFirst(path, plat::kAttrHidden | plat::kAttrSystem, &found) == 0 &&
                      (found.attribute & plat::kAttrReadOnly) != 0;
  bool readOnly = false;
  int h = marked ? -plat::kErrAccessDenied : plat::FileOpen(path, plat::kOpenReadWrite);
  if (h == -plat::kErrAccessDenied) {
    h = plat::FileOpen(path, plat::kOpenRead);
    readOnly = h >= 0;
  }
  bool notAFile = false;
  if (h >= 0 && !plat::HandleIsFile(h)) {
    plat::FileClose(h);
    h = -plat::kErrAccessDenied;
    notAFile = true;
  }
  if (h < 0) {
    plat::FileStamp unused;
    notAFile = notAFile || plat::StampOfPath(path, &unused) == -plat::kErrAccessDenied;
    ShowError(notAFile ? kNotAFile : kFileNotFound);
    return -1;
  }
  CurrentFile.readOnly = readOnly;
  return h;
}

// A specification with wildcards: the matching entries in the grid and one
// of them chosen. The open handle, or -1 to ask the field again.
int ListAndChoose(char* name) {
  char* fullPath = CurrentFile.FullPath;
  Locate(2, 1);
  ClearToScreenEnd();
  Locate(3, 1);
  PutText(kFilesLabel);
  PutShown(fullPath, 0, true);
  int count = 0, r = 0;
  while (count < kListEntries) {
    FileRecord entry;
    r = FindFile(fullPath, &entry, plat::kAttrDirectory);
    if (r <= 0) break;
    if (SameText(entry.name, ".\\")) continue;  // the directory itself
    CopyText(FileList[count], entry.name, kListNameBytes);
    Locate(count / 5 + 6, count % 5 * 16 + 1);
    PutText(FileList[count]);
    ++count;
  }
  if (r < 0 && count < kListEntries) {
    ShowError(kFilesError);
    return -1;
  }
  Locate(4, 1);
  if (count == 0) {
    PutText(kNoFiles);
    return -1;
  }
  PutFormat("%d 個%s", count, count == kListEntries ? "以上" : "");
  PutText("のファイルがあります。");
  const int sel = ChooseFromList(count, FileList);
  SetColor(colour::kWhite);
  SetColor(colour::kOnBlack);
  if (sel < 0) return -1;
  const int drive = name[0] != 0 && name[1] == ':' ? 2 : 0;
  CopyText(name + drive, FileList[sel], kFileSpecLength + 1 - drive);
  Locate(1, 32);
  for (int i = 0; i < kFileSpecLength; ++i) PutChar(' ');
  Locate(1, 32);
  PutShown(name, 0, true);
  BuildPath(name, fullPath);
  return OpenForDump(fullPath);
}

}  // namespace

int SelectFile(char* name, FieldStart start) {
  ShowFrame(Frame::kSelection, name);
  for (;;) {
    int n;
    if (start == FieldStart::kPath) {
      Locate(1, 32);
      PutShown(name, 0, true);
      start = FieldStart::kAsk;
      const int h = OpenForDump(CurrentFile.FullPath);
      if (h < 0) continue;
      ClearMessage(kFileSpecLength);
      ShowBlockLabel();
      return h;
    }
    if (start == FieldStart::kTyped) {
      Locate(1, 32);
      PutShown(name, 0, true);
      n = TextLength(name);
    } else {
      if (start == FieldStart::kRefused) ShowError(kFileNotFound);
      n = InputField(1, 32, FieldKind::kFile, name, kFileSpecLength);
    }
    start = FieldStart::kAsk;
    if (n == 0) return -1;
    for (int i = 0; i <= kFileSpecLength; ++i) LastFileSpec[i] = name[i];
    int h;
    if (!BuildPath(name, CurrentFile.FullPath)) {
      h = OpenForDump(CurrentFile.FullPath);
      if (h < 0) continue;
      Locate(2, 1);
      ClearToScreenEnd();
    } else {
      h = ListAndChoose(name);
      if (h < 0) continue;  // the screen stays; the field shows its text
      Locate(2, 1);
      ClearToScreenEnd();
    }
    ClearMessage(kFileSpecLength);
    ShowBlockLabel();
    return h;
  }
}

bool BuildPath(const char* name, char* fullPath) {
  int out = 0;
  int from = 0;
  if (name[0] != 0 && name[1] == ':') {
    fullPath[out++] = name[0];
    fullPath[out++] = ':';
    from = 2;
  }
  for (int i = 0; i < DirectoryPrefix.length; ++i) fullPath[out++] = DirectoryPrefix.text[i];
  for (int i = from; name[i] != 0 && out < kFullPathLength; ++i) fullPath[out++] = name[i];
  fullPath[out] = 0;
  for (int i = 0; i < out; ++i) {
    if (fullPath[i] == '*' || fullPath[i] == '?') return true;
  }
  return false;
}

int FindFile(const char* pattern, FileRecord* record, uint8_t attributes) {
  int r;
  if (searchPattern[0] != 0 && SameText(pattern, searchPattern)) {
    r = plat::FindNext(&searchData);
  } else {
    CopyText(searchPattern, pattern, sizeof searchPattern);
    r = plat::FindFirst(pattern, attributes, &searchData);
  }
  if (r < 0) {
    searchPattern[0] = 0;
    if (r == -plat::kErrFileNotFound || r == -plat::kErrPathNotFound ||
        r == -plat::kErrNoMoreFiles) {
      return 0;
    }
    return r;
  }
  const plat::FindData& d = searchData;
  int n = 0;
  for (; n < 12 && d.name[n] != 0; ++n) record->name[n] = d.name[n];
  if (d.attribute & plat::kAttrDirectory) record->name[n++] = '\\';
  record->name[n] = 0;
  record->size = static_cast<int32_t>(d.size);
  record->year = static_cast<uint8_t>(d.date >> 9);
  record->month = static_cast<uint8_t>(d.date >> 5 & 0x0F);
  record->day = static_cast<uint8_t>(d.date & 0x1F);
  record->hour = static_cast<uint8_t>(d.time >> 11);
  record->minute = static_cast<uint8_t>(d.time >> 5 & 0x3F);
  record->second = static_cast<uint8_t>((d.time & 0x1F) * 2);
  return 1;
}

void ForgetSearch() { searchPattern[0] = 0; }

int ChooseFromList(int count, char (*list)[kListNameBytes]) {
  int index = 0;
  ShowEntry(list, index, true);
  for (;;) {
    const uint8_t k = GetKey();
    const int previous = index;
    switch (k) {
      case key::kLeft:
        if (index > 0) --index;
        break;
      case key::kRight:
        if (index < count - 1) ++index;
        break;
      case key::kUp:
        if (index >= 5) index -= 5;
        break;
      case key::kDown:
        if (index + 5 < count) index += 5;
        break;
      case key::kEsc: ShowEntry(list, index, false); return -1;
      case key::kCr:
        ShowEntry(list, index, false);
        if (!NamesDirectory(list[index])) return index;
        if (EnterDirectory(list[index]) < 0) ShowError(kTooLongPath);
        if (DirectoryPrefix.length > 0) {
          Locate(2, 25);
          PutText(kPathLabel);
          PutText(DirectoryPrefix.text);
        }
        return -1;
      default: continue;  // any other key: nothing
    }
    ShowEntry(list, previous, false);
    ShowEntry(list, index, true);
  }
}

int EnterDirectory(const char* entry) {
  DirectoryPrefixState& p = DirectoryPrefix;
  const int length = p.length;
  if (entry[0] == '.' && entry[1] == '.' && length > 1 && p.text[length - 2] != '.') {
    // Up one level: the last component and its backslash go. The walk is by
    // character, as a component's two-byte character may end in 5Ch.
    int keep = 0;
    for (int i = 0; i < length - 1; i += CharLength(p.text, i)) {
      if (CharLength(p.text, i) == 1 && p.text[i] == '\\') keep = i + 1;
    }
    p.text[keep] = 0;
    p.length = static_cast<uint8_t>(keep);
    return 0;
  }
  const int n = TextLength(entry);
  if (length + n > kPrefixLength) return -1;
  for (int i = 0; i <= n; ++i) p.text[length + i] = entry[i];
  p.length = static_cast<uint8_t>(length + n);
  return 0;
}

void ShowFileInfo() {
  const tovani::FileRecord& r = CurrentFile.FileRecord;
  PutText(" ファイル情報の表示  ");
  PutText("[");
  // The path as far as row 22 holds it (to column 79, "]" in the last),
  // by the names the host gives its files where they differ from the ones
  // DOS shows (the ~N aliases): the real name, each character the screen
  // cannot show as "?".
  char shown[kInfoPathColumns + 1];
  const bool spelled = plat::HostSpelling(CurrentFile.FullPath, shown, sizeof shown) > 0;
  if (!spelled) {
    CopyText(shown, CurrentFile.FullPath, CharBoundary(CurrentFile.FullPath, kInfoPathColumns) + 1);
  }
  PutShown(shown, 0, !spelled);
  PutText("]");
  SetColor(colour::kCyan);
  Locate(24, 2);
  // A size past 2^31 in two pieces: the formatter's numbers are 32-bit.
  PutText("SIZE=");
  if (r.size >= 1000000000) {
    PutFormat("%ld%09ld", static_cast<long>(r.size / 1000000000),
              static_cast<long>(r.size % 1000000000));
  } else {
    PutFormat("%ld", static_cast<long>(r.size));
  }
  const long blocks = static_cast<long>(r.size / 256 + (r.size % 256 != 0 ? 1 : 0));
  PutFormat(" B.NO=%ld", blocks);
  // The year's last two digits, as everyone reads a date: the record keeps
  // years since 1980, which would show a file of 2027 as 47.
  // A record without a date (a file the directory search cannot name)
  // shows 00-00-00.
  const int year = r.month == 0 ? 0 : (1980 + r.year) % 100;
  PutFormat("  DATE=%02d-%02d-%02d TIME=%02d:%02d", year, r.month, r.day, r.hour, r.minute);
  SetColor(colour::kWhite);
}

// ---- Other files -----------------------------------------------------------------

namespace {

constexpr char kToOtherFile[] = " 他のファイルへ出力";
constexpr char kShowOtherFile[] = " 他のファイルの表示";
constexpr char kNameLabel[] = "ファイル名";
constexpr char kBlocksLabel[] = "BLOCKS";
constexpr char kEofFound[] = " EOF検出! どれかキーを押してください。";
constexpr char kOtherFileKeys[] = "<ESC>:終了  ←･↑:前のブロック  その他:次のブロック";
constexpr char kFileExist[] = "FILE EXIST";
constexpr char kCantCreate[] = "CAN'T CREATE";
constexpr char kReadError[] = "READ ERROR";
constexpr char kWriteError[] = "WRITE ERROR";
constexpr char kDiskFull[] = "DISK FULL";
constexpr int kOtherNameLength = 49;

// The name typed at W or T; it stays in the field between the tries of one
// command.
char otherName[kOtherNameLength + 1];
uint8_t otherBlock[kBlockBytes];

void EmptyOtherName() {
  for (char& c : otherName) c = 0;
}

// The file name field on row 23; 0 when the user left it.
int AskOtherName() {
  ShowLabel(23, 1, kNameLabel);
  ClearToScreenEnd();
  return InputField(23, 12, FieldKind::kPath, otherName, kOtherNameLength);
}

// The new file of W: created only when no file of that name exists. -1
// when the user is to be asked again (the message has been shown).
int CreateOtherFile() {
  const int existing = plat::FileOpen(otherName, plat::kOpenRead);
  if (existing >= 0) {
    plat::FileClose(existing);
    ShowErrorAndWait(kFileExist);
    return -1;
  }
  // Create-new, not create: whatever has the name by now (a file that could
  // not be opened for reading, a folder, a link) is never opened or cut.
  const int h = plat::FileCreateNew(otherName);
  if (h == -plat::kErrFileExists) {
    ShowErrorAndWait(kFileExist);
    return -1;
  }
  if (h < 0) {
    ShowErrorAndWait(kCantCreate);
    return -1;
  }
  return h;
}

// A copy that stopped on an error is incomplete: the new file goes, so that
// no part of a copy is taken for all of it.
void DropOtherFile(int handle, const char* message) {
  plat::FileClose(handle);
  plat::FileDelete(otherName);
  ShowErrorAndWait(message);
}

}  // namespace

void ShowErrorAndWait(const char* message) {
  Locate(25, 1);
  SetColor(colour::kOnRed);
  SetColor(colour::kWhite);
  const int length = PutText(message);
  SetColor(colour::kOnBlack);
  GetKey();
  Locate(25, 1);
  for (int i = 0; i < length; ++i) PutChar(' ');
}

void WriteToOtherFile(int handle, BlockNumber block) {
  PutText(kToOtherFile);
  EmptyOtherName();
  int out = -1;
  int32_t count = -1;
  while (count < 0) {
    Locate(23, 1);
    ClearToScreenEnd();
    if (AskOtherName() == 0) return;
    out = CreateOtherFile();
    if (out < 0) continue;
    ShowLabel(24, 1, kBlocksLabel);
    count = NumberField(24, 8, NumberKind::kCount);
    if (count < 0) plat::FileClose(out);  // ESC or nothing: the empty file stays
  }
  for (int32_t i = 0; i < count; ++i) {
    for (uint8_t& b : otherBlock) b = 0;
    // Past the largest block number there is nothing more to read.
    const int r = block + i < kMaxBlock ? ReadBlock(handle, block + i, otherBlock) : 0;
    if (r < 0) {
      DropOtherFile(out, kReadError);
      return;
    }
    if (r == 0) {
      SetColor(colour::kYellow);
      PutText(kEofFound);
      SetColor(colour::kWhite);
      GetKey();
      break;
    }
    // Always 256 bytes: a short last block is padded with its zeros.
    const int w = plat::FileWrite(out, otherBlock, kBlockBytes);
    if (w < 0) {
      DropOtherFile(out, kWriteError);
      return;
    }
    if (w < kBlockBytes) {  // only part of the block, or nothing, was taken
      DropOtherFile(out, kDiskFull);
      return;
    }
  }
  // A file that cannot be closed may not hold what was written.
  if (plat::FileClose(out) < 0) {
    plat::FileDelete(otherName);
    ShowErrorAndWait(kWriteError);
  }
}

void ShowOtherFile() {
  PutText(kShowOtherFile);
  EmptyOtherName();
  int h;
  for (;;) {
    if (AskOtherName() == 0) return;
    h = plat::FileOpen(otherName, plat::kOpenRead);
    if (h >= 0) break;
    ShowErrorAndWait(kFileNotFound);
  }
  BlockNumber b = 1;
  int r = kBlockBytes;
  while (r == kBlockBytes) {
    for (uint8_t& byte : otherBlock) byte = 0;
    r = ReadBlock(h, b, otherBlock);
    if (r < 0) {
      ShowErrorAndWait(kReadError);
      break;
    }
    ShowBlock(otherBlock);
    Locate(24, 1);
    SetColor(colour::kYellow);
    PutText(kOtherFileKeys);
    SetColor(colour::kWhite);
    const uint8_t k = GetKey();
    if (k == key::kEsc) {
      r = 0;
    } else if (k == key::kUp || k == key::kLeft) {
      if (b > 1) --b;
    } else if (b < kMaxBlock) {
      ++b;
    }
  }
  plat::FileClose(h);
}

// ---- Patch write-back ------------------------------------------------------------

namespace {

constexpr char kFileChanged[] = "FILE CHANGED SINCE OPENED!  W:WRITE ANYWAY  D:DROP PATCHES";
constexpr char kWriteBackFull[] = "DISK FULL!";
constexpr char kCannotWrite[] = "CANNOT WRITE ";
constexpr char kNotWrittenKept[] = "  NOT WRITTEN (KEPT):";
constexpr char kWrittenBlocks[] = "  WRITTEN:";
constexpr char kListCut[] = " ...";
// Row 25 but its last column, where the cursor would wrap.
constexpr int kMessageColumns = 79;

// What a write-back did: what failed (nullptr: nothing did), which slots
// of the store went into the file whole, and whether it wrote into the
// file at all.
struct Writing {
  const char* failure = nullptr;
  bool written[kPatchSlots] = {};
  bool touched = false;
};

// A message text being put together, never longer than row 25 takes.
struct Message {
  char text[kMessageColumns + 1];
  int length;
  void Add(const char* more) {
    while (*more != 0 && length < kMessageColumns) text[length++] = *more++;
    text[length] = 0;
  }
  // A name as PutShown shows it: one-byte letters in capitals, a control
  // byte as "?", whole characters only.
  void AddShown(const char* name) {
    for (int i = 0; name[i] != 0;) {
      const int n = CharLength(name, i);
      if (length + n > kMessageColumns) break;
      for (int k = 0; k < n; ++k) {
        char c = name[i + k];
        if (n == 1 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
        if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = '?';
        text[length++] = c;
      }
      i += n;
    }
    text[length] = 0;
  }
};

bool Entered(int slot, int byte) {
  return (PatchStore.changed[slot][byte / 8] >> (byte % 8) & 1) != 0;
}

// The slots of the store in the order of their block numbers: the file is
// written front to back.
void SortedSlots(uint8_t* order) {
  const PatchStoreState& s = PatchStore;
  for (int i = 0; i < s.count; ++i) {
    int j = i;
    for (; j > 0 && s.numbers[order[j - 1]] > s.numbers[i]; --j) order[j] = order[j - 1];
    order[j] = static_cast<uint8_t>(i);
  }
}

// run(at, start, length) for every run of entered bytes of `slot`, front to
// back, as far as a file of `size` bytes goes (bytes patched past its end
// are dropped). The first negative result stops it and is returned; 0 when
// every run went.
template <typename Run>
int ForEachRun(int slot, plat::FileOffset size, Run run) {
  const plat::FileOffset base =
      static_cast<plat::FileOffset>(PatchStore.numbers[slot] - 1) * kBlockBytes;
  for (int start = 0; start < kBlockBytes;) {
    if (!Entered(slot, start)) {
      ++start;
      continue;
    }
    int end = start;
    while (end < kBlockBytes && Entered(slot, end)) ++end;
    const plat::FileOffset at = base + start;
    if (at >= size) break;
    const int length = size - at < end - start ? static_cast<int>(size - at) : end - start;
    const int r = run(at, start, length);
    if (r < 0) return r;
    start = end;
  }
  return 0;
}

// A write that took fewer bytes than it was given found the disk full.
int WriteWhole(int handle, const uint8_t* bytes, int length) {
  const int n = plat::FileWrite(handle, bytes, static_cast<uint16_t>(length));
  return n < 0 ? n : n < length ? -plat::kErrDiskFull : 0;
}

const char* FailureOf(int error) {
  return error == -plat::kErrDiskFull ? kWriteBackFull : kWriteError;
}

// The entered bytes of the file's block `block` over the `count` bytes of
// it in `bytes`.
void LayEntered(plat::FileOffset block, uint8_t* bytes, int count) {
  for (int i = 0; i < PatchStore.count; ++i) {
    if (PatchStore.numbers[i] != block) continue;
    for (int b = 0; b < count; ++b) {
      if (Entered(i, b)) bytes[b] = PatchStore.data[i][b];
    }
  }
}

// Into the file `handle` holds: first the room for every entered byte (a
// full disk is found before anything changes), then the blocks front to
// back, each write checked whole, and the commit: until the file is on the
// disk no block counts as written.
void WriteInPlace(int handle, Writing* w) {
  const plat::FileOffset size = plat::FileSeek(handle, 0, plat::kSeekEnd);
  if (size < 0) {
    w->failure = kWriteError;
    return;
  }
  uint8_t order[kPatchSlots];
  SortedSlots(order);
  w->touched = true;  // securing room may stamp the file as changed already
  for (int k = 0; k < PatchStore.count; ++k) {
    const int r = ForEachRun(order[k], size, [handle](plat::FileOffset at, int, int length) {
      return plat::FileSecureRoom(handle, at, length);
    });
    if (r < 0) {
      w->failure = FailureOf(r);
      return;
    }
  }
  for (int k = 0; k < PatchStore.count; ++k) {
    const int slot = order[k];
    const int r =
        ForEachRun(slot, size, [handle, slot](plat::FileOffset at, int start, int length) {
          const plat::FileOffset placed = plat::FileSeek(handle, at, plat::kSeekStart);
          if (placed < 0) return static_cast<int>(placed);
          return WriteWhole(handle, PatchStore.data[slot] + start, length);
        });
    if (r < 0) {
      w->failure = FailureOf(r);
      return;
    }
    w->written[slot] = true;
  }
  if (plat::FileCommit(handle) < 0) {
    for (bool& b : w->written) b = false;
    w->failure = kWriteError;
  }
}

// The name leads to no file any more (another program deleted it, or moved
// it away): the file as the dump shows it, every byte of the file this
// program holds with the entered bytes over them, goes to the name as a
// new file with the old one's access rights. Whole or not at all: room for
// all of it first, and a copy that fails is removed again.
void WriteWholeFile(Writing* w) {
  CurrentFileState& f = CurrentFile;
  plat::FileOffset size = plat::FileSeek(f.handle, 0, plat::kSeekEnd);
  const int out = size < 0 ? -1 : plat::FileCreateNewLike(f.FullPath, f.handle);
  if (out < 0) {
    w->failure = kCannotWrite;
    return;
  }
  int r = plat::FileSecureRoom(out, 0, size);
  if (r < 0) w->failure = FailureOf(r);
  for (plat::FileOffset at = 0; w->failure == nullptr && at < size; at += kBlockBytes) {
    const int want = size - at < kBlockBytes ? static_cast<int>(size - at) : kBlockBytes;
    const plat::FileOffset placed = plat::FileSeek(f.handle, at, plat::kSeekStart);
    const int n = placed < 0 ? static_cast<int>(placed)
                             : plat::FileRead(f.handle, otherBlock, static_cast<uint16_t>(want));
    if (n < 0) {
      w->failure = kReadError;
      break;
    }
    if (n < want) size = at + n;  // the file is shorter now: this is its end
    LayEntered(at / kBlockBytes + 1, otherBlock, n);
    r = WriteWhole(out, otherBlock, n);
    if (r < 0) w->failure = FailureOf(r);
  }
  if (w->failure == nullptr && plat::FileCommit(out) < 0) w->failure = kWriteError;
  plat::FileClose(out);  // after the commit, closing loses nothing
  if (w->failure != nullptr) {
    plat::FileDelete(f.FullPath);
    return;
  }
  for (int i = 0; i < PatchStore.count; ++i) w->written[i] = true;
}

// The stored blocks of one kind (written or not) in the order of their
// numbers, a run of consecutive ones as "first-last"; " ..." where the row
// ends first. False when the row was full.
bool AddBlocks(Message* m, const Writing& w, bool written) {
  uint8_t order[kPatchSlots];
  SortedSlots(order);
  const PatchStoreState& s = PatchStore;
  for (int k = 0; k < s.count;) {
    if (w.written[order[k]] != written) {
      ++k;
      continue;
    }
    int last = k;
    while (last + 1 < s.count && w.written[order[last + 1]] == written &&
           s.numbers[order[last + 1]] == s.numbers[order[last]] + 1) {
      ++last;
    }
    char item[24];
    if (last == k) {
      plat::Format(item, sizeof item, " %ld", static_cast<long>(s.numbers[order[k]]));
    } else {
      plat::Format(item, sizeof item, " %ld-%ld", static_cast<long>(s.numbers[order[k]]),
                   static_cast<long>(s.numbers[order[last]]));
    }
    if (m->length + TextLength(item) + TextLength(kListCut) > kMessageColumns) {
      m->Add(kListCut);
      return false;
    }
    m->Add(item);
    k = last + 1;
  }
  return true;
}

// Row 25 until a key: what failed, the stored blocks that were not written
// (they stay stored) and those that were.
void ReportWriteBack(const Writing& w) {
  static Message m;
  m.length = 0;
  m.text[0] = 0;
  m.Add(w.failure);
  if (w.failure == kCannotWrite) m.AddShown(CurrentFile.name);
  m.Add(kNotWrittenKept);
  bool any = false;
  for (int i = 0; i < PatchStore.count; ++i) any = any || w.written[i];
  if (AddBlocks(&m, w, false) && any) {
    m.Add(kWrittenBlocks);
    AddBlocks(&m, w, true);
  }
  ShowErrorAndWait(m.text);
}

// The blocks written leave the store; the others stay, in their order.
void KeepUnwritten(const Writing& w) {
  PatchStoreState& s = PatchStore;
  int kept = 0;
  for (int i = 0; i < s.count; ++i) {
    if (w.written[i]) continue;
    if (kept != i) {
      s.numbers[kept] = s.numbers[i];
      for (int b = 0; b < kBlockBytes; ++b) s.data[kept][b] = s.data[i][b];
      for (int b = 0; b < kBlockBytes / 8; ++b) s.changed[kept][b] = s.changed[i][b];
    }
    ++kept;
  }
  s.count = static_cast<uint8_t>(kept);
}

// The file changed since it was opened: row 25 asks. True for W (write
// anyway), false for D (drop the patches); other keys beep.
bool AskWriteAnyway() {
  Locate(25, 1);
  SetColor(colour::kOnRed);
  SetColor(colour::kWhite);
  const int length = PutText(kFileChanged);
  SetColor(colour::kOnBlack);
  uint8_t k;
  while ((k = GetKey()) != 'W' && k != 'w' && k != 'D' && k != 'd') Beep();
  Locate(25, 1);
  for (int i = 0; i < length; ++i) PutChar(' ');
  return k == 'W' || k == 'w';
}

WriteBack Finish(const Writing& w) {
  CurrentFileState& f = CurrentFile;
  if (w.failure == nullptr) {
    if (f.handle >= 0) plat::FileClose(f.handle);  // committed: closing loses nothing
    f.handle = -1;
    return WriteBack::kWritten;
  }
  ReportWriteBack(w);
  // What this program wrote is no change by another.
  if (w.touched) plat::StampOfHandle(f.handle, &f.stamp);
  KeepUnwritten(w);
  return WriteBack::kKept;
}

}  // namespace

WriteBack WriteBackPatches() {
  CurrentFileState& f = CurrentFile;
  plat::FileStamp now, named;
  const bool handleAsOpened = plat::StampOfHandle(f.handle, &now) == 0 && now == f.stamp;
  const int found = plat::StampOfPath(f.FullPath, &named);
  Writing w;
  if (!handleAsOpened || found != 0 || named != f.stamp) {
    if (!AskWriteAnyway()) return WriteBack::kDropped;
    if (found == -plat::kErrFileNotFound || found == -plat::kErrPathNotFound) {
      WriteWholeFile(&w);
      return Finish(w);
    }
    // What the name leads to now is the file the user means (another
    // program may have saved a new one under it, as editors and rsync do):
    // it must open for writing, or nothing is written.
    int h = found < 0 ? found : plat::FileOpen(f.FullPath, plat::kOpenReadWrite);
    if (h >= 0 && !plat::HandleIsFile(h)) {
      plat::FileClose(h);
      h = -plat::kErrAccessDenied;
    }
    if (h < 0) {
      w.failure = kCannotWrite;
      return Finish(w);
    }
    plat::FileClose(f.handle);
    f.handle = h;
    plat::StampOfHandle(h, &f.stamp);
  }
  WriteInPlace(f.handle, &w);
  return Finish(w);
}

}  // namespace tovani
