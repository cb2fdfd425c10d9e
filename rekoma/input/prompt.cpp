#include "input/prompt.h"

#include "input/text.h"
#include "platform.h"

namespace rekoma {

char Prompt[kPromptBytes];

void BuildPrompt() {
  Prompt[0] = static_cast<char>('A' + plat::CurrentDrive());
  Prompt[1] = ':';
  Prompt[2] = '\\';
  char path[64];
  if (plat::CurrentDirectory(0, path) < 0) path[0] = 0;
  int length = TextLength(path);
  const char* shown = path;
  char* out = Prompt + 3;
  if (length > kPromptDirectoryMax - 1) {
    // Too deep to show whole: "\..." and the last components that fit. The
    // cut is made on a character boundary, at a backslash when one is near.
    constexpr int kTail = kPromptDirectoryMax - 4;  // after "\..."
    int start = 0;
    while (start < length - kTail) start += IsLead(static_cast<uint8_t>(path[start])) ? 2 : 1;
    int cut = -1;
    for (int i = start; i < length; i += IsLead(static_cast<uint8_t>(path[i])) ? 2 : 1) {
      if (path[i] == '\\') {
        cut = i;
        break;
      }
    }
    out[0] = out[1] = out[2] = '.';
    out += 3;
    if (cut >= 0) {
      start = cut;
    } else {  // one long name: cut inside it, one more character for the backslash
      start += IsLead(static_cast<uint8_t>(path[start])) ? 2 : 1;
      *out++ = '\\';
    }
    shown = path + start;
    length -= start;
  }
  for (int i = 0; i < length; ++i) *out++ = shown[i];
  *out++ = '>';
  *out = 0;
}

}  // namespace rekoma
