#!/usr/bin/env bash
# What REKOMA.COM takes from the programs it runs: the largest memory block
# a child gets at the plain DOS prompt and inside rekoma (MEMFREE.COM, run
# both ways in one DOSBox 0.74 session with the tests' configuration), the
# memory blocks inside rekoma, and the pieces of REKOMA.COM's memory from its
# linker map. Run by hand (make bench), never by the tests.
#
#   bench/rekoma_memory.sh [REKOMA.COM [MEMFREE.COM [REKOMA.map]]]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rekoma=${1:-$top/build/dos/REKOMA.COM}
memfree=${2:-$top/build/dos-tests/MEMFREE.COM}
map=${3:-$top/build/dos16/rekoma/REKOMA.map}
for f in "$rekoma" "$memfree" "$map"; do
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
    n = split(object, parts, "/"); object = parts[n]; sub(/\.obj$/, "", object); sub(/\.cpp$/, "", object)
    kind = section ~ /^\.bss/ ? "bss" : section ~ /^\.rodata/ ? "rodata" : section ~ /^\.data/ ? "data" : "text"
    bytes[kind, object] += hex(size) }
  /^ \.[a-z]/ { if (NF >= 4 && $2 ~ /^0x/) add($1, $3, $4); else pending = $1; next }
  pending != "" && /^ +0x/ { if (NF >= 3) add(pending, $2, $3); pending = ""; next }
  { pending = "" }
  /^ +0x[0-9a-f]+ +__[a-z_]+ = / { symbol[$2] = hex($1) }
  END {
    stack = symbol["__stack_top"] - symbol["__stack_bottom"]
    transient = symbol["__transient_end"] - symbol["__transient_start"]
    kept = symbol["__kept_image_end"] - 256
    bss = symbol["__bss_end"] - symbol["__bss_start"]
    history = bytes["bss", "history"]; aliases = bytes["bss", "aliases"]
    help = bytes["rodata", "help"]; mender = bytes["text", "mender"] + bytes["rodata", "mender"]
    format = bytes["text", "format"] + bytes["rodata", "format"]
    printf "\nREKOMA.COM in memory (from %s)\n", FILENAME
    printf "  %-52s %7s %13s\n", "piece", "bytes", "while a child"
    printf "  %-52s %7d %13d\n", "PSP", 256, 256
    printf "  %-52s %7d %13d\n", "start-up, exec and break code, data (kept)", kept, kept
    printf "  %-52s %7d %13d\n", "history table (201 slots of 78 bytes, the order)", history, history
    printf "  %-52s %7d %13d\n", "alias table (64 aliases)", aliases, aliases
    printf "  %-52s %7d %13d\n", "other BSS", bss - history - aliases, bss - history - aliases
    printf "  %-52s %7d %13d\n", "stack", stack, stack
    printf "  %-52s %7d %13d\n", "code and read-only data (transient), of them:", transient, 0
    printf "  %-52s %7d\n", "    help pages", help
    printf "  %-52s %7d\n", "    console mender", mender
    printf "  %-52s %7d\n", "    formatter", format
    printf "  %-52s %7d %13d\n", "total", symbol["__transient_end"], symbol["__stack_top"]
  }' "$map"

work=$(mktemp -d /tmp/ax-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files"
cp "$memfree" "$work/files/MEMFREE.COM"
cp "$rekoma" "$work/files/REKOMA.COM"
printf 'MEMFREE > C:\\INSIDE.TXT\rQUIT\r' > "$work/files/K.IN"
"$top/tests/dos/run_dosbox.sh" -t 60 -f "$work/files" -d "$work/c" \
  -c 'C:\MEMFREE.COM > C:\PLAIN.TXT' -c 'C:\REKOMA.COM < C:\K.IN > C:\R.TXT' \
  "$work/files/MEMFREE.COM" > /dev/null
largest() { tr -d '\r' < "$1" | sed -n 's/^largest \([0-9]*\)$/\1/p'; }
plain=$(largest "$work/c/PLAIN.TXT") inside=$(largest "$work/c/INSIDE.TXT")
printf '\nThe largest block a child gets (DOSBox 0.74, MEMFREE.COM):\n'
printf '  %-30s %6d paragraphs %8d bytes\n' "at the plain prompt" "$plain" $((plain * 16))
printf '  %-30s %6d paragraphs %8d bytes\n' "inside rekoma" "$inside" $((inside * 16))
printf '  %-30s %6d paragraphs %8d bytes (the goal: at most 2560, 40960)\n' "taken by rekoma" \
  $((plain - inside)) $(((plain - inside) * 16))
printf '\nMemory blocks inside rekoma (segment, owner, paragraphs, name):\n'
tr -d '\r' < "$work/c/INSIDE.TXT" | sed -n 's/^block /  /p'
