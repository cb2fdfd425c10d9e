// Key scripts: the keys a test presses, written as text, and the bytes DOS
// reads for them (what INT 21h 07h/08h return, one byte or 00h + a scan
// code for a key without a character).
//
// A key script is lines of steps; blank lines and lines starting with "#"
// say nothing to the machine (a case's first line says what it is for):
//
//   # Search forward, then backward from the last match
//   keys "search.bin" Enter
//   keys "fNeedle" Enter Right*2 Ctrl-Z
//
// A `keys` step holds words: "text" in double quotes (\" and \\ inside;
// UTF-8, pressed as its Shift-JIS bytes, as an input method hands them
// over), key names (Enter, Esc, Tab, BS, Space, Up, Down, Left, Right, Home,
// End, PgUp, PgDn, Ins, Del, Shift-Tab, F1-F12, Ctrl-A to Ctrl-Z) and xHH
// for any other byte; each word may end in *N to press it N times.
//
// The key-script cases (tests/dos/cases), the screen cases' keys lines and
// the keyboard runner's key files all go through this one encoder.
#pragma once

#include <string>

namespace key_script {

// The bytes of one key name; false when there is no such key.
bool KeyBytes(const std::string& name, std::string* out);

// Appends the bytes of the words of one keys step. On a bad word, false
// with `error` saying why.
bool EncodeKeys(const std::string& words, std::string* out, std::string* error);

// The bytes of a whole key script. On a bad line, false with `error` as
// "LINE: why".
bool EncodeScript(const std::string& text, std::string* out, std::string* error);

}  // namespace key_script
