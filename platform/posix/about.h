// What a Linux program says about itself: its name, and the texts of
// --help and --version. Each program links its own (about_rekoma.cpp,
// about_tovani.cpp): the DOS build has no such options, and program code
// knows nothing of them.
#pragma once

namespace posix {

struct About {
  const char* name;   // as the user calls it ("tovani")
  const char* usage;  // --help: the usage lines and a short summary of keys and options
};

// The program's own; defined once per Linux program.
extern const About kAbout;

// When an argument is exactly "--help" or "--version", writes that text to
// standard output (the terminal is not touched) and gives true with the
// exit status in *status (1 when the text could not be written whole).
bool AnswerAboutArgument(int argc, char** argv, int* status);

}  // namespace posix
