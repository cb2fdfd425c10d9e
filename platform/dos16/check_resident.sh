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
#
# The bodies of lean interrupt hooks (AX_LEAN_INTERRUPT_BODY: sections
# .resident.place.*.lean) run on the interrupted program's stack, whose SS
# is not DS and whose ESP may have its upper half set, with only the
# general registers, DS and the flags saved by the entry. Their code may
# not touch ESP or SP but through push and pop, address memory through BP
# or EBP (that is SS), name a segment register (an override, a load: ES, FS
# and GS are the interrupted program's and are not restored), use a string
# instruction (ES:EDI, the direction flag), call anything, or enable
# interrupts: each instruction is checked, in GCC's 16-bit code as the
# processor decodes it.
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

# Lean interrupt bodies, instruction by instruction.
lean_violation='%(e?sp|ss|es|fs|gs|ds)\b|\(%e?bp[,)]|^(rep|repz|repnz|repe|repne)\b|^(movs|stos|lods|scas|cmps|ins|outs)[bwl]?\b|^(call|lcall|enter|leave|sti|int|int3|into|iret|popf|lss|lds|les|lfs|lgs)[wl]?\b'
for object in "${objects[@]}"; do
  name=$(basename "$object")
  while read -r section; do
    [ -n "$section" ] || continue
    code=$("$objdump" -d -M i8086 -j "$section" "$object" 2>/dev/null |
      awk -F'\t' 'NF >= 3 && $1 ~ /^ *[0-9a-f]+:$/ { print $3 }')
    [ -n "$code" ] || { fail "$name: the lean interrupt body in $section holds no code"; continue; }
    bad=$(sed -E 's/^ +//' <<<"$code" | grep -E -- "$lean_violation")
    if [ -n "$bad" ]; then
      fail "$name: the lean interrupt body in $section does what needs its own stack, segment registers or more than the lean entry saves:"
      sed 's/^/    /' <<<"$bad" >&2
    fi
  done < <("$readelf" -S -W "$object" |
           awk '/^ *\[ *[0-9]+\]/ { sub(/^ *\[ *[0-9]+\] */, ""); if ($1 ~ /^\.resident\.place\..*\.lean$/) print $1 }')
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
