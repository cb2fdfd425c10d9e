#!/bin/bash
# Where REKOMA.COM puts its data while a child runs, in DOSBox, one way a
# run: what a child gets then, and that the history and aliases come back.
#
#   swap_test.sh REKOMA.COM MEMFREE.COM FILLMEM.COM SPOIL.COM WAY LIMIT
#
# WAY      DOSBox's memory, environment, rekoma's options: where the data goes
#   xms    XMS and EMS on                       an XMS block (no swap file)
#   ems    XMS off                              EMS pages (no swap file)
#   temp   both off, TEMP=C:\TMP                C:\TMP\REKOMA.SWP
#   tmp    both off, TEMP=C:\NOWHERE (missing), TMP=C:\TMP2
#                                               C:\TMP2\REKOMA.SWP
#   start  both off, no TEMP or TMP, rekoma started in C:\WORK, where a
#          REKOMA.SWP is already                C:\WORK\REKOMA1.SWP
#   none   XMS and EMS on, option -S            nowhere: it stays in memory
#   spoilt both off, TEMP=C:\TMP, and a child (SPOIL.COM) changes the swap
#          file: rekoma ends with 255 and runs nothing more
#
# In one DOSBox session: MEMFREE at the plain prompt, then rekoma with 64
# aliases (-D) and 60 lines typed into its history; inside it MEMFREE, a
# check for the swap file, the alias list (@@) and the history list (!K),
# FILLMEM (which writes over every byte of memory it gets), the two lists
# again and QUIT. The largest block a child gets inside rekoma may be at
# most LIMIT paragraphs smaller than at the plain prompt (for none: at
# least 1024, all of the data); both lists must come back byte for byte as
# before; the swap file is where the way puts it while rekoma runs, and
# gone after QUIT (a REKOMA.SWP that was there before stays).
# Exit status 77 (skipped) when dosbox is not installed.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/dosbox_common.sh"

[ $# -eq 6 ] || { echo "usage: $0 REKOMA.COM MEMFREE.COM FILLMEM.COM SPOIL.COM WAY LIMIT" >&2; exit 2; }
rekoma=$1 memfree=$2 fillmem=$3 spoil=$4 way=$5 limit=$6
require_dosbox
for f in "$rekoma" "$memfree" "$fillmem" "$spoil"; do require_file "$f" "build the DOS programs first: make dos"; done

settings=() setup=() options="" swapfile="" kept=""
case $way in
  xms) ;;
  ems) settings=(-x xms=false) ;;
  temp) settings=(-x xms=false -x ems=false) setup=(-c 'MD C:\TMP' -c 'SET TEMP=C:\TMP') swapfile='TMP\REKOMA.SWP' ;;
  tmp)
    settings=(-x xms=false -x ems=false)
    setup=(-c 'MD C:\TMP2' -c 'SET TEMP=C:\NOWHERE' -c 'SET TMP=C:\TMP2')
    swapfile='TMP2\REKOMA.SWP' ;;
  start) settings=(-x xms=false -x ems=false) setup=(-c 'CD \WORK') swapfile='WORK\REKOMA1.SWP' kept='WORK/REKOMA.SWP' ;;
  none) options=" -S" ;;
  spoilt) settings=(-x xms=false -x ems=false) setup=(-c 'MD C:\TMP' -c 'SET TEMP=C:\TMP') swapfile='TMP\REKOMA.SWP' ;;
  *) echo "$0: no way $way" >&2; exit 2 ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/dosbox-swap.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files/WORK"
cp "$memfree" "$work/files/MEMFREE.COM"
cp "$fillmem" "$work/files/FILLMEM.COM"
cp "$spoil" "$work/files/SPOIL.COM"
cp "$rekoma" "$work/files/REKOMA.COM"
[ -n "$kept" ] && printf 'not rekoma'"'"'s\r\n' > "$work/files/$kept"
{
  for ((i = 0; i < 63; ++i)); do printf 'a%02d     echo alias %02d, a definition as long as most are\r\n' $i $i; done
  printf 'more    echo more> C:\\MORE.TXT\r\n'
} > "$work/files/ALIAS.TXT"
{
  for ((i = 1; i <= 60; ++i)); do printf 'echo K%03d and a line as long as most are\r' $i; done
  printf 'C:\\MEMFREE > C:\\INSIDE.TXT\r'
  # Where the file way would put it here, when it is not the way.
  printf 'IF EXIST C:\\%s ECHO SWAP FILE THERE\r' "${swapfile:-REKOMA.SWP}"
  printf 'echo ==A==\r@@\r!K\r\x1becho ==B==\r'
  if [ "$way" = spoilt ]; then printf 'C:\\SPOIL C:\\%s\r' "$swapfile"; else printf 'C:\\FILLMEM\r'; fi
  printf 'echo ==C==\r@@\r!K\r\x1becho ==D==\r@more\rQUIT\r'
} > "$work/files/K.IN"

# rekoma's exit code, as the batch sees it.
rc_lines=()
while read -r line; do rc_lines+=(-c "$line"); done < <(errorlevel_lines)
"$here/run_dosbox.sh" -t 60 "${settings[@]+"${settings[@]}"}" -f "$work/files" -d "$work/c" \
  -c 'C:\MEMFREE.COM > C:\PLAIN.TXT' "${setup[@]+"${setup[@]}"}" \
  -c "C:\\REKOMA.COM -DC:\\ALIAS.TXT$options < C:\\K.IN > C:\\R.TXT" "${rc_lines[@]}" -c 'ECHO %RC%> C:\REKOMARC.TXT' \
  "$memfree" > /dev/null
status=$?
[ $status -eq 0 ] || { echo "FAIL: the DOSBox run ended with status $status"; exit 1; }

fail=0
r="$work/c/R.TXT"
leftover=$(cd "$work/c" && find . -iname 'REKOMA*.SWP' | sed 's|^\./||' | grep -v -x -i "${kept:-/}")
if [ -n "$leftover" ]; then
  echo "FAIL: rekoma left its swap file behind: $leftover"
  fail=1
fi
if [ -n "$kept" ] && ! grep -q "not rekoma's" "$work/c/$kept"; then
  echo "FAIL: the REKOMA.SWP that was there before is gone or changed"
  fail=1
fi

if [ "$way" = spoilt ]; then
  rc=$(tr -dc '0-9' < "$work/c/REKOMARC.TXT" 2>/dev/null)
  LC_ALL=C grep -a -q '^spoilt ' "$r" || { echo "FAIL: SPOIL did not change the swap file"; fail=1; }
  [ "$rc" = 255 ] || { echo "FAIL: with its swap file changed, rekoma should end with 255, not ${rc:-nothing}"; fail=1; }
  LC_ALL=C grep -a -q '==C==' "$r" && { echo "FAIL: rekoma ran a command after its swap file was changed"; fail=1; }
  [ -e "$work/c/MORE.TXT" ] && { echo "FAIL: rekoma ran an alias after its swap file was changed"; fail=1; }
  [ $fail -eq 0 ] && echo "PASS"
  exit $fail
fi

plain=$(memfree_largest "$work/c/PLAIN.TXT") inside=$(memfree_largest "$work/c/INSIDE.TXT")
if [ -z "$plain" ] || [ -z "$inside" ]; then
  echo "FAIL: MEMFREE did not report (plain: ${plain:-nothing}, inside rekoma: ${inside:-nothing})"
  exit 1
fi
taken=$((plain - inside))
if [ "$way" = none ]; then
  echo "$way: largest block for a child: $plain paragraphs at the prompt, $inside inside rekoma: $taken taken (at least 1024)"
  [ $taken -ge 1024 ] || { echo "FAIL: with -S rekoma should keep its data, but takes only $taken paragraphs"; fail=1; }
else
  echo "$way: largest block for a child: $plain paragraphs at the prompt, $inside inside rekoma: $taken taken (at most $limit)"
  [ $taken -le "$limit" ] || { echo "FAIL: rekoma takes $taken paragraphs from a child, more than $limit"; fail=1; }
fi
if [ -n "$swapfile" ]; then
  LC_ALL=C grep -a -q '^SWAP FILE THERE' "$r" || { echo "FAIL: no swap file C:\\$swapfile while rekoma ran"; fail=1; }
else
  LC_ALL=C grep -a -q '^SWAP FILE THERE' "$r" && { echo "FAIL: a swap file C:\\REKOMA.SWP where none belongs"; fail=1; }
fi
LC_ALL=C grep -a -q '^filled [1-9]' "$r" || { echo "FAIL: FILLMEM did not fill memory"; fail=1; }

# The output of @@ and !K between two markers: the line the first one
# printed, up to where the second one is typed.
between() { A=$1 B=$2 perl -0777 -ne 'print $1 if /\r\n\Q$ENV{A}\E\r\n(.*?)echo \Q$ENV{B}\E/s' "$r"; }
between ==A== ==B > "$work/before"
between ==C== ==D > "$work/after"
if [ "$(LC_ALL=C grep -a -c 'alias 62, a def' "$work/before")" -lt 1 ] ||
   [ "$(LC_ALL=C grep -a -c 'echo K0' "$work/before")" -lt 20 ]; then
  echo "FAIL: the lists before the child do not show the aliases and the history"
  fail=1
elif ! cmp -s "$work/before" "$work/after"; then
  echo "FAIL: the alias and history lists changed over a child that filled its memory"
  show_difference "$work/before" "$work/after"
  fail=1
fi
[ -e "$work/c/MORE.TXT" ] || { echo "FAIL: the last alias did not run after the child"; fail=1; }
[ $fail -eq 0 ] && echo "PASS"
exit $fail
