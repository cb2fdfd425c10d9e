#!/bin/bash
# REKOMA.COM's swap file on DOSBox-X (the AX), which keeps the history file
# (DOSBox 0.74 cannot write its Shift-JIS name). TEMP=C:\TMP, and -SF, so
# that the data goes to C:\TMP\REKOMA.SWP even with DOSBox-X's XMS:
#   1. in C:\A an alias runs and LO writes C:\A\打鍵履歴.$$$ with it; the
#      swap file is gone afterwards;
#   2. in C:\B a child (SPOIL.COM) changes the swap file: rekoma says so,
#      in Japanese and in English, and ends at once. LO typed afterwards is
#      no longer rekoma's: no C:\B\打鍵履歴.$$$, and no swap file is left.
#
#   swap_axrun_test.sh REKOMA.COM SPOIL.COM [NODE_MODULES]
#
# Skips, loudly, only where node or its package "emulators" is missing.
set -u
[ $# -ge 2 ] || { echo "usage: $0 REKOMA.COM SPOIL.COM [NODE_MODULES]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
rekoma=$1 spoil=$2 modules=${3:-$root/build/axrun/node_modules}
. "$root/tests/dos/dosbox_common.sh"
require_axrun "$modules"
for f in "$rekoma" "$spoil"; do [ -f "$f" ] || { echo "FAIL: no $f (build it: make dos)"; exit 1; }; done
work=$(mktemp -d "${TMPDIR:-/tmp}/swap-axrun-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files"
printf 'hi      echo hi from an alias\r\n' > "$work/files/ALIAS.TXT"
cat > "$work/steps" <<'STEPS'
run MD C:\A
run MD C:\B
run MD C:\TMP
run SET TEMP=C:\TMP
run CD \A
run C:\REKOMA -SF -DC:\ALIAS.TXT
run CD \B
run C:\REKOMA -SF -DC:\ALIAS.TXT
wait 20 has HIST
sleep 1
type @hi
key enter
wait 20 has hi from an alias
type LO
key enter
wait 20 done 6
wait 20 has C:\B>
sleep 1
type C:\SPOIL C:\TMP\REKOMA.SWP
key enter
wait 20 done 8
type LO
key enter
sleep 2
screen after
STEPS
node "$root/tests/dos/axrun/axrun.js" -m "$modules" -f "$rekoma" -f "$spoil" -f "$work/files" \
  -o "$work/out" -d "$work/c" -t 90 "$work/steps"
status=$?
if [ $status -ne 0 ]; then
  [ -f "$work/out/last.cells" ] && cat "$work/out/last.cells"
  echo "FAIL: axrun ended with $status"
  exit 1
fi
fail=0
screen=$(sed -n '1,25p' "$work/out/after.cells")
history_a="$work/c/A/打鍵履歴.\$\$\$"
if [ ! -f "$history_a" ] || ! grep -q '^@hi' "$history_a"; then
  echo "FAIL: LO in C:\\A did not write the history with the alias line"
  fail=1
fi
if [ -n "$(cd "$work/c" && find . -iname '*.SWP')" ]; then
  echo "FAIL: a swap file was left: $(cd "$work/c" && find . -iname '*.SWP')"
  fail=1
fi
grep -q -F '|spoilt C:\TMP\REKOMA.SWP' <<< "$screen" || { echo "FAIL: SPOIL did not change the swap file"; fail=1; }
grep -q -F '|コマンドの実行中に退避したデータが壊れているため、何も保存せずに終了します' <<< "$screen" ||
  { echo "FAIL: no Japanese message for the damaged data"; fail=1; }
grep -q -F '|the data kept aside for the command came back damaged: ending without saving' <<< "$screen" ||
  { echo "FAIL: no English message for the damaged data"; fail=1; }
if [ -e "$work/c/B/打鍵履歴.\$\$\$" ]; then
  echo "FAIL: rekoma wrote a history file after its data came back damaged"
  fail=1
fi
if [ $fail -ne 0 ]; then
  echo "$screen"
  exit 1
fi
echo "PASS"
