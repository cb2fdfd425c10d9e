// rekoma's alias file reader: the input is the file option D names. After
// the file is read, "@@"'s listing must show exactly the aliases the file
// defines (every byte that a console would act on marked), and "@name x"
// must run the first of them with that name.
//
// What the file defines (README, "Files"): DOS text lines (CR dropped, LF
// ends a line, Ctrl-Z ends the file), the first 64 used; each the name (1 to
// 16 bytes up to a space, after leading spaces), spaces, the definition (at
// most 64 bytes) to the end of the line; lines over 127 bytes and lines that
// break the form are skipped; at most 64 aliases. Texts end at a zero byte,
// and a definition is kept on character boundaries, as every text of the
// program is (a lone first byte of a two-byte character at its 64th byte
// does not fit).
#include <string>
#include <vector>

#include "commands/aliases.h"
#include "rekoma_common.h"

namespace {

struct Alias {
  std::string name, definition;
};

bool IsLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

std::string UpToZero(const std::string& s) { return s.substr(0, s.find('\0')); }

std::vector<Alias> Defined(const std::string& file) {
  const std::vector<std::string> lines = rekoma_fuzz::FileLines(file);

  std::vector<Alias> aliases;
  for (size_t i = 0; i < lines.size() && i < 64; ++i) {
    if (lines[i].size() > 127 || aliases.size() == 64) continue;
    const std::string text = UpToZero(lines[i]);
    size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos) continue;
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string name = text.substr(at, end - at);
    if (name.size() > 16) continue;
    at = text.find_first_not_of(' ', end);
    std::string definition = at == std::string::npos ? "" : text.substr(at);
    if (definition.size() > 64) continue;
    for (size_t k = 0; k < definition.size(); k += IsLead(definition[k]) ? 2 : 1) {
      if (k == 63 && IsLead(definition[k])) definition.resize(63);
    }
    aliases.push_back({name, definition});
  }
  return aliases;
}

// A text as rekoma shows it (README, "What the screen shows is what runs"):
// a control byte as ^ and a letter, a first byte that no second byte follows
// as <XX>, both in reverse video; `columns` receives the columns it takes.
std::string Shown(const std::string& text, size_t* columns) {
  auto marked = [](const std::string& s) { return "\x1b[7m" + s + "\x1b[0m"; };
  auto one = [&](uint8_t b, std::string* out) {
    const bool control = (b >= 0x01 && b <= 0x1F) || b == 0x7F;
    if (control) *out += marked(std::string("^") + static_cast<char>(b == 0x7F ? '?' : b + 0x40));
    if (!control) *out += static_cast<char>(b);
    return control ? 2u : 1u;
  };
  std::string out;
  *columns = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if (!IsLead(b)) {
      *columns += one(b, &out);
      continue;
    }
    const uint8_t next = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0;
    if (next >= 0x40 && next <= 0xFC && next != 0x7F) {
      out += text.substr(i++, 2);
      *columns += 2;
      continue;
    }
    static const char kHex[] = "0123456789ABCDEF";
    out += marked(std::string("<") + kHex[b >> 4] + kHex[b & 0x0F] + ">");
    *columns += 4;
    if (next != 0) *columns += one(next, &out), ++i;
  }
  return out;
}

std::string Listing(const std::vector<Alias>& aliases) {
  std::string out;
  for (const Alias& a : aliases) {
    size_t columns = 0, ignored = 0;
    out += Shown(a.name, &columns) + std::string(columns < 16 ? 16 - columns : 0, ' ') + ":== " +
           Shown(a.definition, &ignored) + "\r\n";
  }
  return out;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup s = rekoma_fuzz::BaseSetup();
  s.files = {{"ALIAS.TXT", std::string(reinterpret_cast<const char*>(data), size)}};
  s.keepConsole = true;
  const std::vector<Alias> defined = Defined(s.files[0].bytes);

  // Each alias looked for by its name in the other case, the first few only.
  std::vector<std::string> lines;
  std::vector<std::string> expected;
  for (size_t i = 0; i < defined.size() && lines.size() < 4; ++i) {
    std::string name = defined[i].name;
    for (char& c : name) c = c >= 'a' && c <= 'z' ? c - 0x20 : c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    const Alias* first = nullptr;
    for (const Alias& a : defined) {
      if (first == nullptr && SameIgnoringCase(a.name, name)) first = &a;
    }
    lines.push_back("@" + name + " x");
    expected.push_back(" /C " + first->definition + " x");
  }

  const fuzz::Outcome o = fuzz::Run(s, [&] {
    rekoma::LoadAliasFile("ALIAS.TXT");
    rekoma::ListAliases();
    for (const std::string& line : lines) rekoma::RunAlias(line.c_str());
  });
  if (o.end != fuzz::End::kReturned) fuzz::Finding("reading the alias file ended the program");
  const std::string listing = Listing(defined);
  if (o.console != listing) {
    fuzz::Finding("@@ lists\n%s\ninstead of\n%s", o.console.c_str(), listing.c_str());
  }
  if (o.execTails != expected) {
    fuzz::Finding("%zu aliases ran, %zu expected; the first: \"%s\", expected \"%s\"",
                  o.execTails.size(), expected.size(),
                  o.execTails.empty() ? "" : o.execTails[0].c_str(),
                  expected.empty() ? "" : expected[0].c_str());
  }
  return 0;
}
