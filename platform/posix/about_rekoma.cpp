// rekoma's texts for --help and --version on Linux (about.h).
#include "about.h"

// Fills the one object that AnswerAboutArgument reads: the name goes into the version line and the
// write-error message, the usage to fputs as it stands. The two values follow the order of About's
// fields. The adjacent literals join into one string and fputs adds no newline, so each line needs
// its own \n, the last included. The extern declaration in about.h gives this const external
// linkage; without it the linker would not find it.
const posix::About posix::kAbout = {
    "rekoma",
    "Usage: rekoma [-Cn] [-Dfile] [-Ldir]\n"
    "       rekoma --help | --version\n"
    "A command-line front end: a Shift-JIS line editor with a history, lists of\n"
    "it and aliases. Every line is run by the interpreter COMSPEC names (/bin/sh\n"
    "when unset, as sh -c LINE); a cd in it carries back into rekoma.\n"
    "\n"
    "Options (only the second character counts, in either case: -C3 is /c3):\n"
    "  -Cn      a new line that repeats one of the n newest entries is not\n"
    "           stored (0..20, default 1)\n"
    "  -Dfile   read aliases from file: a name, blanks, its definition, one a line\n"
    "  -Ldir    read the history file from dir instead of the current folder\n"
    "\n"
    "Keys: Left Right move; Ins overwrite/insert; Del, Backspace (also Ctrl-G,\n"
    "  Home) delete; Ctrl-T to the end, Ctrl-Q to the start, Ctrl-Y the line;\n"
    "  Ctrl-B start/end; Up Down the history; Ctrl-C drops the line; Enter runs it;\n"
    "  Ctrl-D on an empty line leaves as QUIT does.\n"
    "Lines: QUIT leaves; LO [dir] writes the history file and leaves; HIST help;\n"
    "  ?text recalls; !text #text $text list the history (80x24 at least);\n"
    "  @name args runs an alias (with -D); @@ lists them; a ; b runs both.\n"};
