#!/bin/bash
# zamuri on DOS, from ZMTEST.COM (a DOS program of this tree): installed as
# ZMTEST's child behind its probes, every register and flag passed on by
# its three handlers (INT 8, INT 9, INT 15h), a tick's instructions counted,
# a key passed on before the screen comes back, the refusal while INT 9 is
# hooked after it, and the removal leaving vectors and free memory as they
# were. ZMTEST's report (with ZAMURI's own messages in it) must be
# EXPECTED, line for line; the byte count of the install message must be
# the block DOS keeps for the copy; an animating tick must stay under
# MAX_INSTRUCTIONS.
#
#   resident_test.sh ZMTEST.COM ZAMURI.COM EXPECTED MAX_INSTRUCTIONS
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/dosbox_common.sh"
[ $# -eq 4 ] || { echo "usage: $0 ZMTEST.COM ZAMURI.COM EXPECTED MAX_INSTRUCTIONS" >&2; exit 2; }
zmtest=$1 zamuri=$2 expected=$3 max=$4
require_dosbox
require_file "$zmtest" "build it: make dos"
require_file "$zamuri" "build it: make dos"
require_file "$expected"

work=$(mktemp -d "${TMPDIR:-/tmp}/zamuri-dos.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$here/run_dosbox.sh" -f "$zamuri" -o "$work/out" -r "$work/rc" -t 60 "$zmtest"
status=$?
iconv -f CP932 -t UTF-8 "$work/out" | tr -d '\r' > "$work/report" ||
  { echo "FAIL: the report is not Shift-JIS text"; exit 1; }
echo "--- ZMTEST's report:"
cat "$work/report"
echo "---"

failed=0
fail() { echo "FAIL: $*"; failed=1; }
[ $status -eq 0 ] || fail "the DOSBox run did not end normally (status $status)"
[ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "ZMTEST's exit code (its failures) is $(cat "$work/rc" 2>/dev/null)"

figure() { sed -n "s/^figure $1 \([0-9][0-9]*\)$/\1/p" "$work/report"; }
paragraphs=$(figure 'resident paragraphs')
animating=$(figure 'instructions of an animating tick')
if ! [[ $paragraphs =~ ^[0-9]+$ ]] || ! [[ $animating =~ ^[0-9]+$ ]]; then
  fail "the report lacks its figures"
else
  grep -v '^figure ' "$work/report" | sed -E "s/ $((paragraphs * 16))Byte/ @BYTES@Byte/" > "$work/seen"
  if ! diff -u "$expected" "$work/seen"; then
    fail "the report differs from $expected (above; the install message's byte count must be $((paragraphs * 16)), the block DOS keeps)"
  fi
  [ "$animating" -le "$max" ] ||
    fail "an animating tick takes $animating instructions, more than $max"
fi
[ $failed -eq 0 ] && echo "PASS: resident $((paragraphs * 16)) bytes, an animating tick $animating instructions"
exit $failed
