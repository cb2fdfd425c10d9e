// The programs' static storage as DOS loads it, for a fresh start of every
// fuzzing run. Program code is compiled with state_section.h in front, so
// that every variable it defines lands in the sections state.ld gathers
// between __ax_state_begin and __ax_state_end.
#pragma once

namespace fuzz {

// Copies the storage back as it was before the first run (the first call
// takes the copy).
void RestoreProgramState();

}  // namespace fuzz
