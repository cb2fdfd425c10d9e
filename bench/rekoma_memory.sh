#!/usr/bin/env bash
# What REKOMA.COM takes from the programs it runs: the largest memory block
# a child gets at the plain DOS prompt and inside rekoma (MEMFREE.COM, run
# both ways in one DOSBox 0.74 session with the tests' configuration), for
# each place rekoma's data can go while a child runs (XMS, EMS, the swap
# file, none); the same with HIBUNA and ZAMURI 5 installed from inside
# rekoma against a plain prompt with both installed; what each place costs
# a command line in time (TICKS.COM around 100 lines, DOSBox at 20,000
# cycles); and the pieces of REKOMA.COM's memory from its linker map. Run by
# hand (make bench), never by the tests.
#
#   bench/rekoma_memory.sh [BUILD]     (default: build, the tree make builds)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
rekoma=$build/dos/REKOMA.COM map=$build/dos16/rekoma/REKOMA.map
tests=$build/dos-tests
for f in "$rekoma" "$map" "$tests/MEMFREE.COM" "$tests/TICKS.COM" "$build/dos/HIBUNA.COM" "$build/dos/ZAMURI.COM"; do
  [ -f "$f" ] || { echo "bench/rekoma_memory.sh: no $f (make dos)" >&2; exit 1; }
done

# The pieces, from the map: every input section's size, by output section
# and object file (a section name alone on its line has its numbers on the
# next).
awk '
  function hex(s,   v, i) { s = tolower(substr(s, 3)); v = 0
    for (i = 1; i <= length(s); ++i) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return v }
  function add(section, size, object,   kind) {
    n = split(object, parts, "/"); object = parts[n]; sub(/^.*\(/, "", object)  # an archive member: lib.a(x.cpp.obj)
    sub(/\.obj\)?$/, "", object); sub(/\.(cpp|S)$/, "", object)
    kind = section ~ /^\.bss/ ? "bss" : section ~ /^\.rodata/ ? "rodata" : section ~ /^\.data/ ? "data" : "text"
    bytes[kind, object] += hex(size) }
  /^ \.[a-z]/ { if (NF >= 4 && $2 ~ /^0x/) add($1, $3, $4); else pending = $1; next }
  pending != "" && /^ +0x/ { if (NF >= 3) add(pending, $2, $3); pending = ""; next }
  { pending = "" }
  /^ +0x[0-9a-f]+ +__[a-z_]+ = / { symbol[$2] = hex($1) }
  END {
    stack = symbol["__stack_top"] - symbol["__stack_bottom"]
    exec = symbol["__stub_end"] - symbol["__exec_stack_bottom"]
    stubcode = symbol["__exec_stack_bottom"] - 256
    transient = symbol["__transient_end"] - symbol["__transient_start"]
    bss = symbol["__bss_end"] - symbol["__bss_start"]
    kept = symbol["__stack_top"]
    history = bytes["bss", "history"]; aliases = bytes["bss", "aliases"]
    help = bytes["rodata", "help"]; mender = bytes["text", "mender"] + bytes["rodata", "mender"]
    format = bytes["text", "format"] + bytes["rodata", "format"]
    swap = bytes["text", "swap"] + bytes["rodata", "swap"]
    printf "\nREKOMA.COM in memory (from %s)\n", FILENAME
    printf "  %-48s %7s %13s %10s\n", "piece", "bytes", "while a child", "data kept"
    printf "  %-48s %7d %13d %10d\n", "PSP", 256, 256, 256
    printf "  %-48s %7d %13d %10d\n", "stub: exec and break code, texts, data", stubcode, stubcode, stubcode
    printf "  %-48s %7d %13d %10d\n", "stub: exec stack (the start-up code at its foot)", exec, exec, exec
    printf "  %-48s %7d %13d %10d\n", "history table (201 slots of 78 bytes, the order)", history, 0, history
    printf "  %-48s %7d %13d %10d\n", "alias table (64 aliases)", aliases, 0, aliases
    printf "  %-48s %7d %13d %10d\n", "other BSS", bss - history - aliases, 0, bss - history - aliases
    printf "  %-48s %7d %13d %10d\n", "stack", stack, 0, stack
    printf "  %-48s %7d %13d %10d\n", "code and read-only data (transient), of them:", transient, 0, 0
    printf "  %-48s %7d\n", "    help pages", help
    printf "  %-48s %7d\n", "    console mender", mender
    printf "  %-48s %7d\n", "    formatter", format
    printf "  %-48s %7d\n", "    the swap (swap.cpp)", swap
    printf "  %-48s %7d %13d %10d\n", "total", symbol["__transient_end"], symbol["__stub_end"], kept
    printf "  (\"data kept\": -S, or no place for the data)\n"
  }' "$map"

work=$(mktemp -d /tmp/ax-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files"
cp "$tests/MEMFREE.COM" "$tests/TICKS.COM" "$rekoma" "$build/dos/HIBUNA.COM" "$build/dos/ZAMURI.COM" "$work/files/"
. "$top/tests/dos/dosbox_common.sh"
ticks() { tr -d '\r\n' < "$1"; }
lines=100
{
  printf 'MEMFREE > C:\\INSIDE.TXT\rTICKS > C:\\T0.TXT\r'
  for ((i = 0; i < lines; ++i)); do printf 'REM\r'; done
  printf 'TICKS > C:\\T1.TXT\rQUIT\r'
} > "$work/files/K.IN"

# way: DOSBox's settings, the environment, rekoma's options
ways=("XMS|||" "EMS|-x xms=false||" "swap file in TEMP|-x xms=false -x ems=false|SET TEMP=C:\\|"
      "none (-S)|||-S")
printf '\nThe largest block a child gets (DOSBox 0.74, MEMFREE.COM), and the time a line takes\n'
printf '(%d lines of REM, TICKS.COM around them, DOSBox at 20000 cycles):\n' $lines
printf '  %-20s %8s %8s %20s %12s\n' "data" "prompt" "inside" "taken" "ms a line"
for way in "${ways[@]}"; do
  IFS='|' read -r name settings env options <<< "$way"
  # shellcheck disable=SC2086
  "$top/tests/dos/run_dosbox.sh" -t 120 -x cycles=20000 $settings -f "$work/files" -d "$work/c" \
    -c 'C:\MEMFREE.COM > C:\PLAIN.TXT' ${env:+-c "$env"} -c "C:\\REKOMA.COM $options < C:\\K.IN > C:\\R.TXT" \
    "$work/files/MEMFREE.COM" > /dev/null
  plain=$(memfree_largest "$work/c/PLAIN.TXT") inside=$(memfree_largest "$work/c/INSIDE.TXT")
  t0=$(ticks "$work/c/T0.TXT") t1=$(ticks "$work/c/T1.TXT")
  printf '  %-20s %8d %8d %6d par. %6d B %12s\n' "$name" "$plain" "$inside" $((plain - inside)) \
    $(((plain - inside) * 16)) "$(awk -v t=$((t1 - t0)) -v n=$lines 'BEGIN { printf "%.1f", t * 54.925 / n }')"
done

# HIBUNA and ZAMURI 5 installed from inside rekoma (which then moves twice),
# against a plain prompt with both installed, each in a session of its own.
printf 'HIBUNA\rZAMURI 5\rMEMFREE > C:\\INSIDE.TXT\rZAMURI\rHIBUNA\rQUIT\r' > "$work/files/K.IN"
"$top/tests/dos/run_dosbox.sh" -t 60 -f "$work/files" -d "$work/both" \
  -c 'C:\HIBUNA.COM > NUL' -c 'C:\ZAMURI.COM 5 > NUL' -c 'C:\MEMFREE.COM > C:\PLAIN.TXT' "$work/files/MEMFREE.COM" > /dev/null
"$top/tests/dos/run_dosbox.sh" -t 60 -f "$work/files" -d "$work/c" \
  -c 'C:\REKOMA.COM < C:\K.IN > C:\R.TXT' "$work/files/MEMFREE.COM" > /dev/null
plain=$(memfree_largest "$work/both/PLAIN.TXT") inside=$(memfree_largest "$work/c/INSIDE.TXT")
resident=$(tr -d '\r' < "$work/both/PLAIN.TXT" | awk '$1 == "block" && ($5 == "HIBUNA" || $5 == "ZAMURI") { n += $4 } END { print n }')
printf '\nWith HIBUNA and ZAMURI 5 resident (%d paragraphs together), XMS:\n' "$resident"
printf '  %-30s %6d paragraphs\n' "at a plain prompt with both" "$plain" "inside rekoma, both from it" "$inside"
printf '  %-30s %6d paragraphs %8d bytes (the goal: at most %d, 4096 bytes and theirs)\n' "taken by rekoma" \
  $((plain - inside)) $(((plain - inside) * 16)) $((256 + resident))
printf '\nMemory blocks inside rekoma then (segment, owner, paragraphs, name):\n'
tr -d '\r' < "$work/c/INSIDE.TXT" | sed -n 's/^block /  /p'
