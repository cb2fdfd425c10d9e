#!/bin/bash
# Ctrl-C in a piece of a ";" line in REKOMA.COM on DOSBox-X (the AX), with
# its COMMAND.COM as the interpreter and a real key press:
#   - "WAITBRK 30;echo two", Ctrl-C while WAITBRK waits: WAITBRK ends (the
#     break), rekoma runs no more of the line and is at its prompt again;
#   - "WAITBRK 1;echo three": WAITBRK ends by itself with exit code 7, a
#     failure that is no break, and the second piece runs.
# The run ends there, with rekoma at its prompt: once it ended, DOSBox-X
# would take the break for the batch file that started it.
#
#   break_test.sh REKOMA.COM WAITBRK.COM [NODE_MODULES]
#
# Skips, loudly, only where node or its package "emulators" is missing.
set -u
[ $# -ge 2 ] || { echo "usage: $0 REKOMA.COM WAITBRK.COM [NODE_MODULES]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
rekoma=$1 waitbrk=$2 modules=${3:-$root/build/axrun/node_modules}
. "$root/tests/dos/dosbox_common.sh"
require_axrun "$modules"
for f in "$rekoma" "$waitbrk"; do [ -f "$f" ] || { echo "FAIL: no $f (build it: make dos)"; exit 1; }; done
work=$(mktemp -d "${TMPDIR:-/tmp}/break-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cat > "$work/steps" <<'STEPS'
run REKOMA
wait 20 has HIST
sleep 1
type WAITBRK 30;echo two
key enter
wait 20 has waiting
key ctrl+c
# Time for a second piece to show, were it run.
sleep 2
wait 5 lacks two
type WAITBRK 1;echo three
key enter
wait 20 has three
screen after
STEPS
node "$root/tests/dos/axrun/axrun.js" -m "$modules" -f "$rekoma" -f "$waitbrk" -o "$work/out" -t 90 "$work/steps"
status=$?
if [ $status -ne 0 ]; then
  [ -f "$work/out/last.cells" ] && cat "$work/out/last.cells"
  echo "FAIL: axrun ended with $status"
  exit 1
fi
if grep -q waited "$work/out/after.cells"; then
  # Only the second WAITBRK may have waited its time out.
  [ "$(grep -c waited "$work/out/after.cells")" = 1 ] || { cat "$work/out/after.cells"; echo "FAIL: Ctrl-C did not end WAITBRK"; exit 1; }
fi
echo "PASS"
