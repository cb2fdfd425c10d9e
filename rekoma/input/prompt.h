// The prompt in front of the line: drive letter, ":", the current directory
// as a rooted path, ">" (A:\> in the root of drive A, C:\DOS> in C:\DOS).
#pragma once

namespace rekoma {

constexpr int kPromptBytes = 64;
// The longest directory part the prompt shows, leading backslash included.
constexpr int kPromptDirectoryMax = 49;

extern char Prompt[kPromptBytes];

// Rebuilds Prompt from the current drive and its current directory. A
// directory deeper than the prompt can show is shortened at its start to
// "\..." and its last components.
void BuildPrompt();

}  // namespace rekoma
