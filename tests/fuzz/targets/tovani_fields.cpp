// tovani's fields: the number fields (two hex digits, a decimal number, a
// block number) and the one-line text fields (the file field with its
// directory prefix, the search text, the number text, the other file's
// name), typed into with a stream of keys.
//
// Input: a selector byte (bits 0-2 the field, kFields), then the keys.
//
// What a user sees is what the program takes: after Enter (or the last of
// two hex digits) the number returned is the one the field shows, within
// its kind's range (README: "BLOCKS" and the block number entry); ESC gives
// nothing (-1, a block field 0 and blanked). A text field's buffer is
// exactly as large as the field (an overrun is the sanitizer's), and its
// text stands in the field's cells; the directory prefix is never longer
// than 32 characters and ends with a backslash unless it is empty.
#include <string>
#include <vector>

#include "screen.h"
#include "tovani_common.h"
#include "tv_edump.h"

namespace {

struct Field {
  char kind;
  bool number;
  int row, column, width;
};

constexpr Field kFields[] = {
    {'X', true, 23, 20, 2},   {'D', true, 24, 8, 5},    {'B', true, 1, 56, 5},
    {'F', false, 1, 32, 14},  {'N', false, 22, 15, 32}, {'C', false, 23, 15, 10},
    {'C', false, 23, 12, 49}, {'F', false, 1, 32, 14},
};

// The keys as GetKey takes them: 00h and the byte after it are one key.
// Whether the last key read was ESC.
bool EndedWithEsc(const std::string& keys, size_t read) {
  bool esc = false;
  for (size_t i = 0; i < read; ++i) {
    esc = keys[i] == 0x1B;
    if (keys[i] == 0 && i + 1 < read) ++i;
  }
  return esc;
}

// The cells of a field as Shift-JIS bytes, trailing spaces removed.
std::string Shown(const console::Screen& screen, const Field& f) {
  std::string cells = screen.Row(f.row);
  cells = cells.size() > static_cast<size_t>(f.column - 1) ? cells.substr(f.column - 1) : "";
  cells = cells.substr(0, f.width);
  while (!cells.empty() && cells.back() == ' ') cells.pop_back();
  return cells;
}

void CheckNumber(const Field& f, int32_t value, const std::string& shown, bool esc) {
  if (esc) {
    const int32_t expected = f.kind == 'B' ? 0 : -1;
    if (value != expected) fuzz::Finding("ESC in field %c gave %d", f.kind, value);
    if (f.kind == 'B' && !shown.empty())
      fuzz::Finding("ESC left \"%s\" in the block number field", shown.c_str());
    return;
  }
  int32_t n = 0;
  for (char c : shown) {
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0 || (d > 9 && f.kind != 'X'))
      fuzz::Finding("field %c shows \"%s\"", f.kind, shown.c_str());
    n = n * (f.kind == 'X' ? 16 : 10) + d;
  }
  // Without a file open the block numbers run to 32767, as a small file's.
  int32_t expected;
  if (shown.empty()) {
    expected = f.kind == 'B' ? 0 : -1;
  } else if (f.kind == 'B') {
    expected = n < 1 ? 1 : n > 32767 ? 32767 : n;
  } else {
    expected = n;
  }
  if (value != expected)
    fuzz::Finding("field %c shows \"%s\" and gave %d, expected %d", f.kind, shown.c_str(), value,
                  expected);
}

void CheckText(const Field& f, const char* buffer, int length, const std::string& shown, bool esc,
               bool ascii) {
  const std::string text(buffer);
  if (text.size() > static_cast<size_t>(f.width))
    fuzz::Finding("a field of %d holds %zu bytes", f.width, text.size());
  if (esc) {
    if (length != 0) fuzz::Finding("ESC in a text field gave the length %d", length);
    return;
  }
  // A full field reports one character less than it holds.
  const size_t reported =
      text.size() == static_cast<size_t>(f.width) ? text.size() - 1 : text.size();
  if (static_cast<size_t>(length) != reported)
    fuzz::Finding("a field holding %zu bytes reported %d", text.size(), length);
  // Where only ASCII was typed every cell was last written with its byte; a
  // kanji overwritten in half leaves the screen's repair of the other half
  // instead (the field edits bytes, the screen shows characters).
  // The file field keeps its text as typed and shows it in capitals.
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  if (f.kind == 'F') {
    for (char& c : trimmed) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
  }
  if (ascii && shown != trimmed)
    fuzz::Finding("the field shows \"%s\" but holds \"%s\"", shown.c_str(), text.c_str());
}

void CheckPrefix() {
  const tovani::DirectoryPrefixState& p = tovani::DirectoryPrefix;
  const std::string text(p.text);
  if (text.size() != p.length) fuzz::Finding("the prefix's length %d is not its text's", p.length);
  if (text.size() > 32) fuzz::Finding("a prefix of %zu characters", text.size());
  if (!text.empty() && text.back() != '\\') {
    // A backslash as the second byte of a kanji does not end the prefix.
    fuzz::Finding("the prefix \"%s\" does not end with a backslash", text.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const Field& f = kFields[in.Byte() & 7];
  fuzz::Setup s = tovani_fuzz::BaseSetup();
  s.keys = in.Rest();
  s.keepConsole = true;

  int32_t value = 0;
  int length = 0;
  std::vector<char> buffer(f.width + 1, 0);
  const fuzz::Outcome o = fuzz::Run(s, [&] {
    if (f.number) {
      value = tovani::NumberField(f.row, f.column, static_cast<tovani::NumberKind>(f.kind));
    } else {
      length = tovani::InputField(f.row, f.column, static_cast<tovani::FieldKind>(f.kind),
                                  buffer.data(), f.width);
    }
  });
  if (o.end != fuzz::End::kReturned) return 0;  // the keys ran out first
  console::Screen screen;
  screen.Feed(o.console);
  const bool esc = EndedWithEsc(s.keys, o.keysRead);
  if (f.number) {
    CheckNumber(f, value, Shown(screen, f), esc);
  } else {
    bool ascii = true;
    for (size_t i = 0; i < o.keysRead; ++i) ascii = ascii && static_cast<uint8_t>(s.keys[i]) < 0x80;
    CheckText(f, buffer.data(), length, Shown(screen, f), esc, ascii);
    if (f.kind == 'F') CheckPrefix();
  }
  return 0;
}
