// DOS names of host files: Shift-JIS text, the 8.3 form, the short aliases
// DOSBox gives to names that do not fit it, and the conversion between the
// programs' Shift-JIS and the UTF-8 of host names (on sjis_utf8.h). Internal
// to hostfs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "sjis.h"
#include "sjis_utf8.h"

namespace hostfs {
namespace names {

// ---- Shift-JIS bytes --------------------------------------------------------

using sjis::IsAscii;
using sjis::IsLead;
using sjis::IsTrail;

// Bytes of the character at s[i]: 2 for a lead byte followed by a trail byte.
inline size_t CharLength(const std::string& s, size_t i) {
  return IsLead(static_cast<uint8_t>(s[i])) && i + 1 < s.size() &&
                 IsTrail(static_cast<uint8_t>(s[i + 1]))
             ? 2
             : 1;
}

// ASCII letters upper-cased; the second byte of a two-byte character is left
// alone (it may lie in the range of a..z).
std::string UpperSjis(const std::string& s);

// The longest prefix of `s` of at most `cap` bytes that does not split a
// two-byte character.
std::string CutSjis(const std::string& s, size_t cap);

// Splits a DOS path at "\" and "/" (never at the second byte of a two-byte
// character, which may be 5Ch); empty components are dropped.
std::vector<std::string> SplitDosPath(const std::string& path);

// ---- Conversion (sjis_utf8.h) -----------------------------------------------

// The Shift-JIS form of a host name, when it has one that converts back to
// exactly the same host name.
bool ExactSjis(const std::string& utf8, std::string* sjis);

// A host name as the screen can show it: in Shift-JIS, every control byte,
// every character without a Shift-JIS form and every byte that is no UTF-8
// as "?".
std::string ShownSjis(const std::string& hostName);

// ---- DOS names --------------------------------------------------------------

// True when the upper-cased Shift-JIS name is a valid 8.3 name as it stands.
bool FitsShortName(const std::string& name);

// The stem (up to six characters) and extension (up to three) an alias is
// made of, from the Shift-JIS characters of the host name that have one.
void AliasParts(const std::string& hostName, std::string* stem, std::string* ext);

// "STEM~N.EXT" into *alias: the stem cut so that the whole base stays
// within 8 bytes.
void AliasOf(const std::string& stem, const std::string& ext, int n, std::string* alias);

// The name DOS shows for a host name that is alone in its folder: its own
// name upper-cased when it fits 8.3, else its first alias.
std::string LoneDosName(const std::string& hostName);

// The 11 bytes of a name as DOS matches it: the part before the first dot
// padded with spaces to 8 bytes, the part after it to 3 (longer parts are
// cut). In a pattern, "*" fills the rest of its part with "?". Letters are
// upper-cased.
std::string FcbForm(const std::string& name);

// True when the FCB form `name` matches the FCB form `pattern`: "?" matches
// any byte, every other byte itself.
bool FcbMatches(const std::string& pattern, const std::string& name);

// Characters no DOS name may hold (the separators are split off earlier).
bool HasForbidden(const std::string& component);

// True when a new file or folder may be created under this name as typed:
// nothing a DOS name may not hold, whole Shift-JIS characters only; with
// `linuxNames` also spaces and + , ; = [ ], which a Linux name may hold.
bool CreatableName(const std::string& component, bool linuxNames = false);

}  // namespace names
}  // namespace hostfs
