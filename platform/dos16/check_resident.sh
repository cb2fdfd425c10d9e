#!/bin/bash
# Checks, before a resident program is linked, that its resident part calls
# and reads nothing outside the resident part: what stays in memory after
# DOS 31h must not lead into the installer, the rest of the home or the
# library, which are gone by then.
#
#   check_resident.sh OBJDUMP READELF RESIDENT_OBJECT... -- ARCHIVE...
#
# RESIDENT_OBJECTs are the program's resident sources, compiled through
# resident_cc.sh. ARCHIVEs are the home's libraries: the members' sections
# named .resident* belong to the resident part too (the hooks' entry, the
# video memory calls).
#
# Every relocation in a .resident* section must point at a .resident*
# section or at a symbol defined in one. A resident object may hold only
# .resident* sections in memory, no static constructors (they would never
# run) and no COMDAT groups (an inline function emitted out of line: the
# linker may keep another object's copy, outside the resident part).
set -u
objdump=$1 readelf=$2
shift 2
objects=() archives=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do objects+=("$1"); shift; done
[ $# -gt 0 ] && shift
archives=("$@")

status=0
fail() { echo "check_resident: $*" >&2; status=1; }

# Symbols defined in resident sections, anywhere.
symbols=$("$objdump" -t "${objects[@]}" "${archives[@]}" 2>/dev/null |
  awk -F'\t' 'NF >= 2 { n = split($1, f, " "); section = f[n];
                        if (section ~ /^\.resident/) { split($2, g, " "); print g[2] } }' | sort -u)

for object in "${objects[@]}"; do
  name=$(basename "$object")
  while read -r section; do
    [ -n "$section" ] || continue
    case $section in
      .resident.init_array* | .resident.ctors* | .resident.fini_array* | .resident.dtors*)
        fail "$name: a static constructor or destructor in the resident part ($section): resident data must be constant-initialised" ;;
      .resident*) ;;
      *) fail "$name: section $section is not in the resident part" ;;
    esac
  done < <("$readelf" -S -W "$object" |
           awk '/^ *\[ *[0-9]+\]/ { sub(/^ *\[ *[0-9]+\] */, ""); if ($7 ~ /A/) print $1 }')
  if "$readelf" -g -W "$object" | grep -q "COMDAT group"; then
    fail "$name: holds a COMDAT group (an inline function emitted out of line): the linker may keep a copy from outside the resident part; make it static or let it be inlined"
  fi
done

# Relocations in resident sections.
while IFS=$'\t' read -r file section target; do
  base=${target%%[+-]0x*}
  case $base in
    .resident*) continue ;;
  esac
  if ! grep -qxF -- "$base" <<<"$symbols"; then
    fail "$(basename "$file"): $section refers to $base, which is outside the resident part"
  fi
done < <("$objdump" -r "${objects[@]}" "${archives[@]}" 2>/dev/null |
  awk '/file format/ { file = $1; sub(/:$/, "", file); section = "" }
       /^RELOCATION RECORDS FOR \[/ { section = $4; gsub(/[\[\]:]/, "", section); next }
       $1 ~ /^[0-9a-f]+$/ && $2 ~ /^R_/ && section ~ /^\.resident/ { print file "\t" section "\t" $3 }')
exit $status
