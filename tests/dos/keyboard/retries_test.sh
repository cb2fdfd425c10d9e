#!/bin/bash
# The runner's retries: a DOSBox start that fails (the first one is made to
# fail: no X server on its display) is started again; a shot torn by a
# redraw (the second shot of the first screen read is torn on purpose) is
# not taken for the screen; a screen that keeps changing for two seconds is
# read once it holds still.
#
#   retries_test.sh KBSCREEN KBTEST.COM GLYPHS
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 3 ] || { echo "usage: $0 KBSCREEN KBTEST.COM GLYPHS" >&2; exit 2; }
kbscreen=$1 kbtest=$2 glyphs=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/keyboard-retries.XXXXXX")
trap 'rm -rf "$work"' EXIT
out=$work/out

cat > "$work/retries.steps" <<STEPS
dos KBTEST FILL
wait 10 rowhas 2 PQRSTUVWXYZ
screen torn
screen clean
expect $out/torn.cells
key space
dos KBTEST FLICKER
wait 10 has press a key
key space
screen settled
check has SETTLED
check row 12
STEPS

KB_FAULT_DOSBOX_START=1 KB_FAULT_TORN_SHOT=2 \
  "$here/run_keyboard.sh" -s "$kbscreen" -k "$kbtest" -f "$kbtest" -g "$glyphs" -o "$out" \
  "$work/retries.steps"
status=$?
[ $status -eq 0 ] || exit $status

failed=0
expect_log() {  # pattern, what it shows
  if ! grep -Eq "$1" "$out/run.log"; then
    echo "FAIL: the log does not show $2 (no line matching /$1/)"
    failed=1
  fi
}
expect_log 'DOSBox start 1 failed: .*SDL' "the failed first start"
expect_log 'DOSBox started \(start 2' "the second start"
# The screen read after a torn shot, and the flickering one: each took more
# than one window of shots.
step_line() { grep -A1 -F "$1" "$out/run.log" | tail -n 1; }
for step in "screen torn" "screen settled"; do
  line=$(step_line ": $step")
  if ! [[ $line =~ settled\ after.*\ ([0-9]+)\ windows\ of\ shots\ disagreed ]] ||
     [ "${BASH_REMATCH[1]}" -eq 0 ]; then
    echo "FAIL: '$step' settled at once: $line"
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "PASS: a failed start, a torn shot and a changing screen were all waited out"
exit $failed
