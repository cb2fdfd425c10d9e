#!/bin/bash
# zamuri on DOSBox-X as a DOS/V machine (axrun -V), whose kanji text screen
# is drawn in graphics from the V-text buffer, with hibuna resident too, in
# both orders (zamuri first, hibuna first), started from a batch file as a
# user starts them, HBTEST.COM (tests/dos/hibuna) between the steps:
#
#  - installed with an interval of 3 seconds; HBTEST checks the copies (7Ch,
#    INT 8, INT 9 and INT 15h in zamuri's, hibuna's record);
#  - a known screen of kanji, half-width katakana and text (CLS, TYPE), then
#    KBTEST KEYS waiting for keys; a Shift (no key for DOS, activity for the
#    saver) and the screen is read: "before";
#  - 6 seconds without a key: "idle". Cells of the V-text buffer have
#    changed (the worms), and every one of them looks changed on the
#    picture too; no cell of the picture shows other than the cells that
#    hold the same (no half of a kanji a worm cut, no worm left undrawn);
#  - the key x: "after". KBTEST shows "key 78 x" (the key went on to the
#    program), and every other cell, character and attribute, is as
#    "before", on the picture too;
#  - Esc ends KBTEST; the later program is removed first, then the other:
#    HBTEST checks each removal, and at the end that every vector (INT 10h,
#    which zamuri counts on DOS/V, among them) and the free memory are as at
#    the start. Each program's exit code is checked through ERRORLEVEL.
#
#   dosv_test.sh ZAMURI.COM HIBUNA.COM HBTEST.COM KBTEST.COM [NODE_MODULES]
#
# Skips, loudly, only where node or its package "emulators" is missing.
# ZAMURI_DOSV_OUT=DIR keeps the screens read (cells, pictures, looks) there.
set -u
[ $# -ge 4 ] || { echo "usage: $0 ZAMURI.COM HIBUNA.COM HBTEST.COM KBTEST.COM [NODE_MODULES]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
zamuri=$1 hibuna=$2 hbtest=$3 kbtest=$4 modules=${5:-$root/build/axrun/node_modules}
. "$root/tests/dos/dosbox_common.sh"
require_axrun "$modules"
for f in "$zamuri" "$hibuna" "$hbtest" "$kbtest"; do
  [ -f "$f" ] || { echo "FAIL: no $f (build it: make dos)"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zamuri-dosv.XXXXXX")
trap 'rm -rf "$work"' EXIT
out=${ZAMURI_DOSV_OUT:-$work/out}

mkdir -p "$work/drive"
errorlevel_lines | sed 's/$/\r/' > "$work/drive/RC.BAT"
# Sixteen lines of kanji (字 is 8Eh 9Ah: a second byte that could begin a
# character itself), half-width katakana and text.
for i in $(seq 1 16); do
  printf 'Line %02d: 漢字の画面を虫が食べる 字字字 ﾀﾁﾂﾃﾄ abc.def 日本語の表示 ｻｼｽｾｿ %02d\r\n' "$i" "$i"
done | iconv -f UTF-8 -t CP932 > "$work/drive/SCREEN.TXT"

failed=0
fail() { echo "FAIL: $*"; failed=1; }

for order in zamuri-first hibuna-first; do
  # run PROGRAM ARGS NAME CODE: the program with its output in NAME.TXT, then
  # its exit code checked.
  batch=()
  run() { batch+=("$1${2:+ $2} > $3.TXT" "CALL RC.BAT" "HBTEST RC %RC% $4 $3 >> C:\\HBTEST.LOG"); }
  check() { batch+=("HBTEST $1 >> C:\\HBTEST.LOG"); }
  # RC.BAT first: DOSBox-X's shell takes a paragraph of DOS memory for its
  # environment when SET makes it grow, which the check of the free memory
  # at the end would count against the programs.
  batch=("CALL RC.BAT")
  check BEFORE
  if [ $order = zamuri-first ]; then
    run ZAMURI 3 ZAMURI 0; check ZAMURI; run HIBUNA "" HIBUNA 0; check HIBUNA
  else
    run HIBUNA "" HIBUNA 0; check HIBUNA; run ZAMURI 3 ZAMURI 0; check ZAMURI
  fi
  batch+=("CLS" "TYPE SCREEN.TXT" "KBTEST KEYS")
  if [ $order = zamuri-first ]; then
    run HIBUNA "" HIBUNAR 0; check HIBUNAGONE; run ZAMURI "" ZAMURIR 0; check ZAMURIGONE
  else
    run ZAMURI "" ZAMURIR 0; check ZAMURIGONE; run HIBUNA "" HIBUNAR 0; check HIBUNAGONE
  fi
  check SAME
  {
    for line in "${batch[@]}"; do echo "run $line"; done
    cat <<'STEPS'
wait 30 has KEYS READY
key shift
screen before
sleep 6
shot idle
key x
wait 5 has key 78 x
screen after
key esc
wait 60 ended
STEPS
  } > "$work/$order.steps"
  rm -rf "$work/c"
  if ! node "$root/tests/dos/axrun/axrun.js" -V -m "$modules" -f "$work/drive" -f "$zamuri" -f "$hibuna" \
       -f "$hbtest" -f "$kbtest" -o "$out/$order" -d "$work/c" -t 120 "$work/$order.steps"; then
    fail "$order: the run (the screen read last: $out/$order/last.cells)"
    continue
  fi
  if ! node "$here/dosv_screens.js" "$out/$order"; then
    fail "$order: the screens (above; they are in $out/$order)"
  fi
  log=$work/c/HBTEST.LOG
  if [ ! -f "$log" ] || grep -q FAIL "$log" || [ "$(grep -c '^ok' "$log")" -lt 10 ]; then
    [ -f "$log" ] && sed 's/^/  /' "$log"
    fail "$order: HBTEST's checks"
  fi
  for name in ZAMURI HIBUNA; do
    [ -s "$work/c/$name.TXT" ] || fail "$order: $name printed no installation message"
  done
  grep -q . "$work/c/ZAMURIR.TXT" && iconv -f CP932 -t UTF-8 "$work/c/ZAMURIR.TXT" | grep -q '解放しました' ||
    fail "$order: ZAMURI did not say it was removed"
done
[ $failed -eq 0 ] && echo "PASS: zamuri on DOS/V, with hibuna in both orders"
exit $failed
