#!/bin/bash
# hibuna on DOS, from a batch file: HIBUNA.COM and ZAMURI.COM started at the
# prompt as a user starts them, HBTEST.COM (a DOS program of this tree)
# between the steps checking what they left (hbtest.cpp), the batch file
# checking their exit codes through ERRORLEVEL.
#
#  1. hibuna alone: installed (E0h, the record, INT 9 on the handler, the
#     23 paragraphs), removed (INT 9, E0h, both blocks freed), and every
#     vector and the free memory as before.
#  2. zamuri, then hibuna: zamuri's removal refused (INT 9 leads to hibuna),
#     changing nothing; hibuna removed, then zamuri; all as before.
#  3. hibuna, then zamuri: hibuna's removal refused likewise; zamuri
#     removed, then hibuna; all as before.
#  4. A removal whose free fails (DOS error 9): the record's PSP segment,
#     then its environment segment, made one that heads no block; HIBUNA
#     prints "解放エラー CODE = 09" and exits with 36 (24h, what MS-DOS's
#     print-string leaves in AL; DOSBox's leaves AL alone, so hibuna does
#     not take it from there); INT 9 is back, E0h cleared; the next run
#     installs.
#  5. Long use: 150 installs and removals of each program in one batch
#     (each copy must give back the handles it inherited: DOS's file table
#     would fill and the batch stop), then a file typed; every vector and
#     the free memory as before. ZAMURI 36000 says 36000 seconds.
#
# A copy's redirected standard output is complete and closed as soon as it
# is resident: the batch copies the install messages right away.
#
# HBTEST's log must be EXPECTED, line for line; each program's messages
# (written to a file of their own) must be the programs' own bytes.
#
#   resident_test.sh HBTEST.COM HIBUNA.COM ZAMURI.COM EXPECTED
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/dosbox_common.sh"
[ $# -eq 4 ] || { echo "usage: $0 HBTEST.COM HIBUNA.COM ZAMURI.COM EXPECTED" >&2; exit 2; }
hbtest=$1 hibuna=$2 zamuri=$3 expected=$4
require_dosbox
require_file "$hbtest" "build it: make dos"
require_file "$hibuna" "build it: make dos"
require_file "$zamuri" "build it: make dos"
require_file "$expected"

work=$(mktemp -d "${TMPDIR:-/tmp}/hibuna-dos.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files"
cp "$hibuna" "$work/files/HIBUNA.COM"
cp "$zamuri" "$work/files/ZAMURI.COM"

# RC.BAT sets RC to the ERRORLEVEL the last program left.
errorlevel_lines | sed 's/$/\r/' > "$work/files/RC.BAT"

# The steps. run PROGRAM ARGS OUTFILE EXPECTED_CODE: the program with its
# standard output in OUTFILE, then its exit code checked.
steps=()
run() {
  local program=$1 args=$2 outfile=$3 code=$4
  steps+=("$program${args:+ $args} > $outfile" "CALL RC.BAT"
          "HBTEST RC %RC% $code $program-$outfile >> C:\\HBTEST.LOG")
}
check() { steps+=("HBTEST $1 >> C:\\HBTEST.LOG"); }

check BEFORE
# 1. hibuna alone.
run HIBUNA "" I1.TXT 0
steps+=("COPY I1.TXT I1C.TXT > NUL")
check HIBUNA
run HIBUNA "" R1.TXT 0
check HIBUNAGONE
check SAME
# 2. zamuri, then hibuna on top of it.
run ZAMURI 60 Z2.TXT 0
steps+=("COPY Z2.TXT Z2C.TXT > NUL")
check ZAMURI
run HIBUNA "" I2.TXT 0
check HIBUNA
run ZAMURI "" Z2F.TXT 1
check UNCHANGED
run HIBUNA "" R2.TXT 0
check HIBUNAGONE
run ZAMURI "" Z2R.TXT 0
check ZAMURIGONE
check SAME
# 3. hibuna, then zamuri on top of it.
run HIBUNA "" I3.TXT 0
check HIBUNA
run ZAMURI 60 Z3.TXT 0
check ZAMURI
run HIBUNA "" R3F.TXT 1
check UNCHANGED
run ZAMURI "" Z3R.TXT 0
check ZAMURIGONE
run HIBUNA "" R3.TXT 0
check HIBUNAGONE
check SAME
# 4. Failed frees.
for part in PSP ENV; do
  run HIBUNA "" I4$part.TXT 0
  check HIBUNA
  check "SPOIL $part"
  run HIBUNA "" F4$part.TXT 36
  check "FAILED $part"
  check SAME
done
# 5. Long use.
for ((i = 0; i < 150; ++i)); do steps+=("ZAMURI 1 > NUL" "ZAMURI > NUL"); done
for ((i = 0; i < 150; ++i)); do steps+=("HIBUNA > NUL" "HIBUNA > NUL"); done
steps+=("TYPE HELLO.TXT > TYPED.TXT")
check SAME
run ZAMURI 36000 Z5.TXT 0
run ZAMURI "" Z5R.TXT 0
check SAME
printf 'Still opens files.\r\n' > "$work/files/HELLO.TXT"

{
  echo "@ECHO OFF"
  printf '%s\n' "${steps[@]}"
} | sed 's/$/\r/' > "$work/files/STEPS.BAT"

"$here/run_dosbox.sh" -f "$work/files" -c "CALL STEPS.BAT" -o "$work/out" -r "$work/rc" \
  -d "$work/drive" -t 90 "$hbtest" REPORT
status=$?
tr -d '\r' < "$work/out" > "$work/report"
echo "--- HBTEST's report:"
cat "$work/report"
echo "---"

failed=0
fail() { echo "FAIL: $*"; failed=1; }
[ $status -eq 0 ] || fail "the DOSBox run did not end normally (status $status)"
[ "$(cat "$work/rc" 2>/dev/null)" = 0 ] ||
  fail "HBTEST's exit code (its failures) is $(cat "$work/rc" 2>/dev/null)"
figure() { sed -n "s/^figure $1 \([0-9][0-9]*\)$/\1/p" "$work/report" | sort -u; }
paragraphs=$(figure 'resident paragraphs')
grep -v '^figure ' "$work/report" > "$work/seen"
diff -u "$expected" "$work/seen" || fail "the report differs from $expected (above)"
[ "$paragraphs" = 23 ] || fail "the copy keeps ${paragraphs:-no} paragraphs, not 23"

# The messages, in Shift-JIS and without a line end.
message() {  # FILE UTF-8-TEXT
  local file=$work/drive/$1 want
  want=$(printf '%s' "$2" | iconv -f UTF-8 -t CP932 | od -An -tx1 | tr -s ' \n' ' ')
  local got
  got=$(od -An -tx1 < "$file" 2>/dev/null | tr -s ' \n' ' ')
  if [ "$got" != "$want" ]; then
    fail "$1 holds [$(iconv -f CP932 -t UTF-8 < "$file" 2>/dev/null)] ($got), not [$2] ($want)"
  fi
}
installed=' "hibuna" AX版  Ver 1.00  752 Byte 常駐しました'
removed='常駐しているので解放しました  '
refused='後から常駐したプログラムがINT 9を使っているので解放できません'
zamuri_refused="スクリーンセーバ 'ザムリ' Ver 1.00  後から常駐したプログラムがINT 8かINT 9を使っているので解放できません"
for f in I1 I1C I2 I3 I4PSP I4ENV; do message $f.TXT "$installed"; done
for f in F4PSP F4ENV; do message $f.TXT '解放エラー CODE = 09'; done
for f in R1 R2 R3; do message $f.TXT "$removed"; done
[ "$(stat -c %s "$work/drive/R1.TXT" 2>/dev/null)" = 30 ] || fail "the removal message is not 30 bytes"
message R3F.TXT "$refused"
# zamuri's refusal ends in CR LF.
message Z2F.TXT "$zamuri_refused"$'\r\n'
# Read back while the copy was resident: all of it.
if ! [ -s "$work/drive/Z2.TXT" ] || ! cmp -s "$work/drive/Z2.TXT" "$work/drive/Z2C.TXT"; then
  fail "Z2C.TXT, copied from Z2.TXT while zamuri was resident, is not the whole message"
fi
# An interval past 32767 seconds is shown as it is.
LC_ALL=C grep -qF "$(printf '約36000秒' | iconv -f UTF-8 -t CP932)" "$work/drive/Z5.TXT" ||
  fail "Z5.TXT holds [$(iconv -f CP932 -t UTF-8 < "$work/drive/Z5.TXT" 2>/dev/null)], not the interval 約36000秒"
message TYPED.TXT $'Still opens files.\r\n'

[ $failed -eq 0 ] && echo "PASS: hibuna resident in $paragraphs paragraphs, removed in either order beside zamuri"
exit $failed
