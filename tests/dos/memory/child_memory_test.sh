#!/bin/bash
# What REKOMA.COM leaves the programs it runs, in DOSBox (XMS and EMS on),
# and that it goes on when it cannot take its memory back where it was.
#
#   child_memory_test.sh REKOMA.COM MEMFREE.COM HIBUNA.COM ZAMURI.COM LIMIT
#
# In one DOSBox session:
#   1. MEMFREE at the plain prompt, then inside rekoma: the largest block a
#      child gets there may be at most LIMIT paragraphs smaller.
#   2. Inside rekoma, HIBUNA and then ZAMURI 5 install themselves resident
#      above the part of rekoma that stays while a child runs, so rekoma
#      cannot grow back where it is and moves, twice. MEMFREE then may get
#      at most LIMIT paragraphs and the two programs' resident blocks less
#      than at a plain prompt with both installed (a DOSBox session of its
#      own). A line typed before is recalled and runs again, ZAMURI and
#      HIBUNA are removed, QUIT ends rekoma as usual.
#   3. Inside rekoma, REKOMA.COM is overwritten by another program: rekoma
#      cannot read its code back, asks (on standard error) for the file, and
#      ESC ends it with exit code 255.
# Exit status 77 (skipped) when dosbox is not installed.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/dosbox_common.sh"

[ $# -eq 5 ] || { echo "usage: $0 REKOMA.COM MEMFREE.COM HIBUNA.COM ZAMURI.COM LIMIT" >&2; exit 2; }
rekoma=$1 memfree=$2 hibuna=$3 zamuri=$4 limit=$5
require_dosbox
for f in "$rekoma" "$memfree" "$hibuna" "$zamuri"; do require_file "$f" "build the DOS programs first: make dos"; done

work=$(mktemp -d "${TMPDIR:-/tmp}/dosbox-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files"
cp "$memfree" "$work/files/MEMFREE.COM"
cp "$hibuna" "$work/files/HIBUNA.COM"
cp "$zamuri" "$work/files/ZAMURI.COM"
cp "$rekoma" "$work/files/REKOMA.COM"
# Up is 00h 48h: four of them recall "echo one" past the three lines after it.
printf 'MEMFREE > C:\\INSIDE.TXT\recho one\rHIBUNA\rZAMURI 5\rMEMFREE > C:\\BOTH.TXT\r' > "$work/files/K1.IN"
printf '\x00H\x00H\x00H\x00H\rZAMURI\rHIBUNA\rMEMFREE > C:\\MOVED.TXT\rQUIT\r' >> "$work/files/K1.IN"

"$here/run_dosbox.sh" -t 60 -f "$work/files" -d "$work/both" \
  -c 'C:\HIBUNA.COM > NUL' -c 'C:\ZAMURI.COM 5 > NUL' -c 'C:\MEMFREE.COM > C:\PLAIN.TXT' "$memfree" > /dev/null
status=$?
[ $status -eq 0 ] || { echo "FAIL: the DOSBox run with both resident ended with status $status"; exit 1; }
printf 'copy C:\\MEMFREE.COM C:\\REKOMA.COM\r\x1b' > "$work/K2.IN"

"$here/run_dosbox.sh" -t 60 -f "$work/files" -d "$work/c" -o "$work/out2.txt" -r "$work/rc2.txt" -k "$work/K2.IN" \
  -c 'C:\MEMFREE.COM > C:\PLAIN.TXT' -c 'C:\REKOMA.COM < C:\K1.IN > C:\R1.TXT' \
  "$rekoma"
status=$?
[ $status -eq 0 ] || { echo "FAIL: the DOSBox run ended with status $status"; exit 1; }

fail=0
plain=$(memfree_largest "$work/c/PLAIN.TXT") inside=$(memfree_largest "$work/c/INSIDE.TXT")
if [ -z "$plain" ] || [ -z "$inside" ]; then
  echo "FAIL: MEMFREE did not report (plain: ${plain:-nothing}, inside rekoma: ${inside:-nothing})"
  exit 1
fi
taken=$((plain - inside))
echo "largest block for a child: $plain paragraphs at the prompt, $inside inside rekoma: $taken taken (at most $limit)"
if [ $taken -gt "$limit" ]; then
  echo "FAIL: rekoma takes $taken paragraphs from a child, more than $limit"
  fail=1
fi

r1=$(tr -d '\r' < "$work/c/R1.TXT")
resident() { tr -d '\r' < "$work/both/PLAIN.TXT" | awk -v name="$1" '$1 == "block" && $5 == name { print $4 }'; }
plain_both=$(memfree_largest "$work/both/PLAIN.TXT") inside_both=$(memfree_largest "$work/c/BOTH.TXT")
hibuna_size=$(resident HIBUNA) zamuri_size=$(resident ZAMURI)
if [ -z "$plain_both" ] || [ -z "$inside_both" ] || [ -z "$hibuna_size" ] || [ -z "$zamuri_size" ]; then
  echo "FAIL: MEMFREE did not report with both resident (plain: ${plain_both:-nothing}, inside rekoma: ${inside_both:-nothing})"
  fail=1
else
  taken_both=$((plain_both - inside_both)) allowed=$((limit + hibuna_size + zamuri_size))
  echo "with HIBUNA ($hibuna_size) and ZAMURI ($zamuri_size) resident: $plain_both paragraphs at the prompt," \
       "$inside_both inside rekoma: $taken_both taken (at most $allowed)"
  if [ $taken_both -gt $allowed ]; then
    echo "FAIL: with both installed from inside it, rekoma takes $taken_both paragraphs from a child, more than $allowed"
    fail=1
  fi
fi

ones=$(grep -c '^one$' <<< "$r1")
if [ "$ones" != 2 ]; then
  echo "FAIL: after HIBUNA and ZAMURI stayed resident, the recalled 'echo one' did not run again (ran $ones times)"
  fail=1
fi
if ! grep -q '^REKOMA' < <(tr -d '\r' < "$work/c/MOVED.TXT" | sed -n 's/^block [0-9A-F]* [0-9A-F]* [0-9]* //p'); then
  echo "FAIL: no memory block list after the move"
  fail=1
fi
# The end of QUIT's message, "...終了しました" in Shift-JIS, and its line end.
if [ "$(tail -c 12 "$work/c/R1.TXT" | od -An -tx1 | tr -d ' \n')" != 97b982b582dc82b582bd0d0a ]; then
  echo "FAIL: QUIT did not end rekoma after the move as usual"
  fail=1
fi
if grep -q 'HIBUNA\|ZAMURI' < <(tr -d '\r' < "$work/c/MOVED.TXT" | sed -n 's/^block [0-9A-F]* [0-9A-F]* [0-9]* //p'); then
  echo "FAIL: HIBUNA or ZAMURI was not removed"
  fail=1
fi

rc2=$(cat "$work/rc2.txt")
if [ "$rc2" != 255 ]; then
  echo "FAIL: with REKOMA.COM overwritten, ESC at the question should end rekoma with 255, not $rc2"
  fail=1
fi
[ $fail -eq 0 ] && echo "PASS"
exit $fail
