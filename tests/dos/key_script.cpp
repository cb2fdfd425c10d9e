/*
 * Turns key script text into the bytes a DOS program reads from the keyboard. EncodeScript takes
 * the text line by line and hands the words of a keys step to EncodeKeys, which sends quoted text
 * through sjis::FromUtf8 and other words through KeyBytes. Bytes are appended to the caller's
 * string as words are read, so after a failure it still holds those from before the bad word.
 */
#include "key_script.h"

#include <ctype.h>
#include <stdlib.h>

#include <map>
#include <sstream>

#include "sjis_utf8.h"

namespace key_script {

bool KeyBytes(const std::string& name, std::string* out) {
  // The two-byte entries give their length because they begin with 00h; built from the bare
  // literal they would be empty strings.
  static const std::map<std::string, std::string> kNamed = {
      {"Enter", "\r"},          {"Esc", "\x1b"},          {"Tab", "\t"},
      {"BS", "\b"},             {"Space", " "},           {"Up", std::string("\0H", 2)},
      {"Down", std::string("\0P", 2)},  {"Left", std::string("\0K", 2)},
      {"Right", std::string("\0M", 2)}, {"Home", std::string("\0G", 2)},
      {"End", std::string("\0O", 2)},   {"PgUp", std::string("\0I", 2)},
      {"PgDn", std::string("\0Q", 2)},  {"Ins", std::string("\0R", 2)},
      {"Del", std::string("\0S", 2)},   {"Shift-Tab", std::string("\0\x0f", 2)},
      {"F11", std::string("\0\x85", 2)}, {"F12", std::string("\0\x86", 2)},
  };
  const auto it = kNamed.find(name);
  if (it != kNamed.end()) {
    *out = it->second;
    return true;
  }
  if (name.size() == 6 && name.compare(0, 5, "Ctrl-") == 0 && name[5] >= 'A' && name[5] <= 'Z') {
    *out = std::string(1, static_cast<char>(name[5] - 'A' + 1));
    return true;
  }
  // F1 gives 00h 3Bh and F10 gives 00h 44h. F11 and F12 do not follow on from these and were
  // already found in the table, so a number above 10 is no key.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' &&
      name.find_first_not_of("0123456789", 1) == std::string::npos) {
    const int n = atoi(name.c_str() + 1);
    if (n < 1 || n > 10) return false;
    *out = std::string(1, '\0') + static_cast<char>(0x3a + n);
    return true;
  }
  if (name.size() == 3 && name[0] == 'x' && isxdigit(static_cast<unsigned char>(name[1])) &&
      isxdigit(static_cast<unsigned char>(name[2]))) {
    *out = std::string(1, static_cast<char>(strtol(name.c_str() + 1, nullptr, 16)));
    return true;
  }
  return false;
}

bool EncodeKeys(const std::string& line, std::string* out, std::string* error) {
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string bytes;
    if (line[i] == '"') {
      std::string text;
      ++i;
      while (i < line.size() && line[i] != '"') {
        // A backslash takes the next character as it is, so \" does not end the text.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        text += line[i++];
      }
      if (i >= line.size()) {
        *error = "a text without its closing quote";
        return false;
      }
      ++i;
      bytes = sjis::FromUtf8(text);
      // An empty result for a text that is not empty means the conversion failed; "" itself is
      // accepted and presses nothing.
      if (bytes.empty() && !text.empty()) {
        *error = "no Shift-JIS for \"" + text + "\"";
        return false;
      }
    } else {
      // The name also ends at *, so Right*2 is read as Right and then its count.
      size_t end = line.find_first_of(" \t*", i);
      if (end == std::string::npos) end = line.size();
      const std::string name = line.substr(i, end - i);
      i = end;
      if (!KeyBytes(name, &bytes)) {
        *error = "no key named " + name;
        return false;
      }
    }
    int times = 1;
    if (i < line.size() && line[i] == '*') {
      const size_t end = line.find_first_not_of("0123456789", i + 1);
      // A * without digits gives 0 here and is refused by the range check.
      times = atoi(line.substr(i + 1, end - i - 1).c_str());
      i = end == std::string::npos ? line.size() : end;
      if (times < 1 || times > 200) {
        *error = "a repeat count of 1 to 200 after *";
        return false;
      }
    }
    for (int t = 0; t < times; ++t) *out += bytes;
  }
  return true;
}

bool EncodeScript(const std::string& text, std::string* out, std::string* error) {
  std::istringstream in(text);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    // getline leaves the CR of a CR LF line end, which would otherwise become part of the last
    // word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const size_t end = line.find_first_of(" \t", start);
    const std::string step = line.substr(start, end == std::string::npos ? end : end - start);
    std::string why;
    if (step != "keys") {
      why = "unknown step '" + step + "' (a key script has keys lines)";
    } else if (EncodeKeys(end == std::string::npos ? "" : line.substr(end), out, &why)) {
      continue;
    }
    *error = std::to_string(n) + ": " + why;
    return false;
  }
  return true;
}

}  // namespace key_script
