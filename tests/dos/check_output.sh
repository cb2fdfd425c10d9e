#!/bin/bash
# Runs a DOS program in DOSBox and compares what it printed, byte for byte,
# and its exit code with what is expected.
#
#   check_output.sh EXPECTED EXIT_CODE [run_dosbox.sh options] PROG.COM [ARG...]
#
# EXPECTED is a text file with LF line ends; each LF stands for the CR LF the
# program must print. "@DATE@" stands for the host's date as DOS shows it
# (YYYY-MM-DD) and "@DOW@" for its day of the week (0 = Sunday): DOSBox takes
# its clock from the host. A run across midnight matches either date.
#
# Exit status: 0 on a match, 1 on a difference, 77 (skipped) when dosbox is
# not installed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/dosbox_common.sh"

[ $# -ge 3 ] || { echo "usage: $0 EXPECTED EXIT_CODE [options] PROG.COM [ARG...]" >&2; exit 2; }
expected=$1 want_rc=$2
shift 2
require_dosbox
require_file "$expected"

work=$(mktemp -d "${TMPDIR:-/tmp}/dosbox-check.XXXXXX")
trap 'rm -rf "$work"' EXIT

before_date=$(date +%Y-%m-%d) before_dow=$(date +%w)
"$here/run_dosbox.sh" -o "$work/out" -r "$work/rc" "$@"
run_status=$?
after_date=$(date +%Y-%m-%d) after_dow=$(date +%w)
if [ $run_status -eq 1 ] || [ $run_status -eq 2 ]; then
  echo "FAIL: the program could not be run in DOSBox (see above)"
  exit 1
fi

expand() {  # $1 = date, $2 = day of week
  sed -e "s/@DATE@/$1/g" -e "s/@DOW@/$2/g" -e 's/$/\r/' "$expected"
}
expand "$before_date" "$before_dow" > "$work/expected"
ok=1
cmp -s "$work/expected" "$work/out" || ok=0
if [ $ok -eq 0 ] && [ "$after_date" != "$before_date" ]; then
  expand "$after_date" "$after_dow" > "$work/expected"
  cmp -s "$work/expected" "$work/out" && ok=1
fi

got_rc=$(cat "$work/rc" 2>/dev/null || echo none)
failed=0
if [ $ok -eq 0 ]; then
  echo "FAIL: the output differs from $expected"
  show_difference "$work/expected" "$work/out"
  failed=1
fi
if [ "$got_rc" != "$want_rc" ]; then
  echo "FAIL: exit code $got_rc, expected $want_rc"
  failed=1
fi
if [ $run_status -ne 0 ] && [ $failed -eq 0 ]; then
  echo "FAIL: the DOSBox run did not end normally (status $run_status)"
  failed=1
fi
[ $failed -eq 0 ] && echo "PASS: output and exit code $got_rc as expected"
exit $failed
