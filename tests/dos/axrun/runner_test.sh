#!/bin/bash
# The DOSBox-X runner's own test: keys of every kind as DOS gets them, the
# screen read from video memory, and its limits and retries.
#
#   runner_test.sh KBSCREEN KBTEST.COM [NODE_MODULES]
#
# - keys: a key file's text, Enter, an arrow, a function key, Ctrl-C (03h),
#   Shift-Tab, BackSpace, Tab, a half-width katakana and a kanji's two bytes
#   (through the BIOS keyboard buffer), then chords; KBTEST KEYS shows each
#   key as DOS 07h returns it.
# - cells: KBTEST FILL writes 2000 cells of known bytes and attributes (every
#   byte in eight attributes, blinking ones among them); the screen read back
#   must be exactly those, on the AX from video memory and on DOS/V (-V)
#   from the V-text buffer, where the picture must show them too (the match
#   wants every cell to look as the cells that hold the same do). On DOS/V
#   the same with the last two rows blanked and only the first of them drawn
#   again (KBTEST FILL STALE) must fail its match by the last row's looks.
# - a trap of the emulator in the first start (AXRUN_FAULT_TRAP=1) is
#   reported in one line and the run made again, and passes; a wait that is
#   not met fails after its time; the run's time limit stops a run that would
#   go on.
set -u
[ $# -ge 2 ] || { echo "usage: $0 KBSCREEN KBTEST.COM [NODE_MODULES]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
kbscreen=$1 kbtest=$2 modules=${3:-$root/build/axrun/node_modules}
. "$root/tests/dos/dosbox_common.sh"
require_axrun "$modules"
[ -f "$kbtest" ] || { echo "FAIL: no $kbtest (build it: make dos)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/axrun-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
axrun() { node "$here/axrun.js" -m "$modules" -f "$kbtest" "$@"; }

# ---- keys
printf 'aZ1\r\0H\0;\x03\0\x0f\b\t\xb1\x93\xfa' > "$work/every.keys"
cat > "$work/keys.steps" <<STEPS
run KBTEST KEYS
wait 10 has KEYS READY
keys every.keys
key ctrl+c shift+tab esc
wait 10 has key 1B bye
STEPS
i=1
for want in "KEYS READY" "key 61 a" "key 5A Z" "key 31 1" "key 0D" "key 00 48" "key 00 3B" "key 03" \
            "key 00 0F" "key 08" "key 09" "key B1" "key 93" "key FA" "key 03" "key 00 0F" "key 1B bye"; do
  echo "wait 1 row $i $want" >> "$work/keys.steps"
  i=$((i + 1))
done
axrun -o "$work/keys" "$work/keys.steps" || fail "keys (above; the screen: $kbscreen show $work/keys/last.cells)"

# ---- cells: what KBTEST FILL writes, cell i = byte i mod 256 in the
# attribute of its block of 256 cells.
awk 'BEGIN {
  split("07 1E 70 4F 2A 9E 0C F1", attr, " ")
  print "kbscreen cells 1"
  for (r = 0; r < 25; ++r) {
    b = ""; a = ""
    for (c = 0; c < 80; ++c) { i = r * 80 + c; b = b sprintf("%02X", i % 256); a = a attr[int(i / 256) + 1] }
    printf "%02d %s %s\n", r + 1, b, a
  }
}' > "$work/fill.cells"
cat > "$work/fill.steps" <<STEPS
run KBTEST FILL
match 10 fill $work/fill.cells
key esc
wait 10 done 1
STEPS
if ! axrun -o "$work/fill" "$work/fill.steps"; then
  fail "cells"
  "$kbscreen" compare --exact "$work/fill.cells" "$work/fill/fill.cells"
fi
if ! axrun -V -o "$work/fill-dosv" "$work/fill.steps"; then
  fail "cells on DOS/V"
  "$kbscreen" compare --exact "$work/fill.cells" "$work/fill-dosv/fill.cells"
fi
sed -E '/^(24|25) /s/ [0-9A-F]{160} [0-9A-F]{160}$/ '"$(printf '20%.0s' $(seq 80)) $(printf '07%.0s' $(seq 80))"'/' \
  "$work/fill.cells" > "$work/stale.cells"
sed -e 's/^run KBTEST FILL$/run KBTEST FILL STALE/' -e "s|$work/fill.cells|$work/stale.cells|" \
  "$work/fill.steps" > "$work/stale.steps"
output=$(axrun -V -o "$work/stale" "$work/stale.steps" 2>&1)
status=$?
echo "$output"
[ $status -eq 1 ] && grep -q '80 cells look otherwise than the cells that hold the same (the first at row 25, column 1)' <<<"$output" ||
  fail "cells on DOS/V that the BIOS did not draw: not told by their looks (status $status)"

# ---- a trap, a wait not met, the time limit
cat > "$work/short.steps" <<STEPS
run KBTEST KEYS
wait 10 has KEYS READY
key esc
wait 10 done 1
STEPS
output=$(AXRUN_FAULT_TRAP=1 axrun -o "$work/trap" "$work/short.steps" 2>&1)
status=$?
echo "$output"
[ $status -eq 0 ] || fail "a trap in the first start: the run again did not pass (status $status)"
[ "$(grep -c 'the emulator trapped: unreachable' <<<"$output")" -eq 1 ] ||
  fail "a trap in the first start: not reported in one line"
grep -q 'starting the run again (start 2 of 3)' <<<"$output" || fail "a trap: the run was not made again"

printf 'run KBTEST KEYS\nwait 2 has NEVER SHOWN\n' > "$work/wait.steps"
output=$(axrun -o "$work/wait" "$work/wait.steps" 2>&1)
status=$?
echo "$output"
[ $status -eq 1 ] && grep -q 'not within 2 s' <<<"$output" || fail "a wait not met: status $status"

printf 'run KBTEST KEYS\nsleep 60\n' > "$work/limit.steps"
started=$SECONDS
output=$(axrun -t 6 -o "$work/limit" "$work/limit.steps" 2>&1)
status=$?
echo "$output"
[ $status -eq 1 ] && grep -q 'time limit of 6 s is over' <<<"$output" && [ $((SECONDS - started)) -lt 20 ] ||
  fail "the time limit: status $status after $((SECONDS - started)) s"

[ $failed -eq 0 ] && echo "PASS: the DOSBox-X runner"
exit $failed
