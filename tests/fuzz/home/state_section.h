// Put in front of every source of program code in the fuzz build (-include):
// its variables, function statics included, go to sections of their own,
// which state.ld gathers into one range that the fuzzing home copies back
// before every run. The names are not C identifiers on purpose: the address
// sanitizer leaves variables in such sections instrumented (with redzones),
// so that an overrun of a program's buffer is still caught.
#pragma clang section bss = ".ax.state.bss" data = ".ax.state.data"
