#!/bin/bash
# The deepest stack use of a program over its key-script cases, in DOSBox,
# against its stack size.
#
#   stack_test.sh KEYSCRIPT PROG.COM PROG.map STACKUSE.COM CASES_DIR MARGIN
#
# Every case of CASES_DIR (NAME.keys, a key script that the keyscript tool
# KEYSCRIPT turns into bytes, with NAME.args and NAME.files/) runs
# in one DOSBox session, each followed by STACKUSE.COM, which reads how deep
# the run used the painted stack (tests/dos/memory/stackuse.cpp). The stack
# size comes from the linker map (__stack_bottom, __stack_top). Prints every
# case's depth and the deepest; fails when the deepest use comes within
# MARGIN bytes of the stack's bottom (what interrupt handlers and DOS push
# on a program's stack must still fit), or when a depth cannot be read.
# Exit status 77 (skipped) when dosbox is not installed.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/dosbox_common.sh"

[ $# -eq 6 ] || { echo "usage: $0 KEYSCRIPT PROG.COM PROG.map STACKUSE.COM CASES_DIR MARGIN" >&2; exit 2; }
keyscript=$1 program=$2 map=$3 stackuse=$4 cases=$5 margin=$6
require_dosbox
require_file "$keyscript"
require_file "$program" "build the DOS programs first: make dos"
require_file "$map" "build the DOS programs first: make dos"
require_file "$stackuse" "build the DOS programs first: make dos"

symbol() { sed -n "s/^ *0x0*\([0-9a-f]*\) *$1 = .*/\1/p" "$map" | head -n 1; }
bottom=$(symbol __stack_bottom) top=$(symbol __stack_top)
[ -n "$bottom" ] && [ -n "$top" ] || { echo "FAIL: no stack symbols in $map"; exit 1; }
size=$((0x$top - 0x$bottom))

work=$(mktemp -d "${TMPDIR:-/tmp}/dosbox-stack.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files"
name=$(basename "$program" | tr '[:lower:]' '[:upper:]')
cp "$program" "$work/files/$name"
commands=()
names=()
n=0
for keys in "$cases"/*.keys; do
  case=${keys%.keys}
  n=$((n + 1))
  names+=("$(basename "$case")")
  "$keyscript" "$keys" "$work/files/K$n.IN" || { echo "FAIL: a bad key script: $keys"; exit 1; }
  [ -d "$case.files" ] && cp -R "$case.files"/. "$work/files"/
  args=""
  [ -f "$case.args" ] && args=$(head -n 1 "$case.args" | tr -d '\r')
  # Absolute names: a case may leave another current directory behind. The
  # output goes to the console, where the DOS home's mender looks at the
  # screen and puts right what DOSBox's console does otherwise than the AX's
  # (the deeper calls), and then to a file.
  commands+=(-c "CD \\" -c "C:\\$name${args:+ $args} < C:\\K$n.IN"
             -c "C:\\STACKUSE.COM $size > C:\\S$n.TXT")
  n=$((n + 1))
  names+=("$(basename "$case") >file")
  cp "$work/files/K$((n - 1)).IN" "$work/files/K$n.IN"
  commands+=(-c "CD \\" -c "C:\\$name${args:+ $args} < C:\\K$n.IN > C:\\R$n.TXT"
             -c "C:\\STACKUSE.COM $size > C:\\S$n.TXT")
done
[ $n -gt 0 ] || { echo "FAIL: no cases in $cases"; exit 1; }

"$here/run_dosbox.sh" -t 120 -f "$work/files" -d "$work/c" "${commands[@]}" "$stackuse" "$size" > /dev/null
status=$?
[ $status -eq 0 ] || { echo "FAIL: the DOSBox run ended with status $status"; exit 1; }

deepest=0 deepest_case=""
for ((i = 1; i <= n; ++i)); do
  line=$(tr -d '\r' < "$work/c/S$i.TXT" 2>/dev/null)
  if ! [[ $line =~ ^stack\ [0-9]+\ used\ ([0-9]+)$ ]]; then
    echo "FAIL: ${names[i-1]}: no stack depth (${line:-nothing})"
    exit 1
  fi
  depth=${BASH_REMATCH[1]}
  printf '%-16s %5d bytes\n' "${names[i-1]}" "$depth"
  if [ "$depth" -gt "$deepest" ]; then deepest=$depth deepest_case=${names[i-1]}; fi
done
echo "deepest: $deepest bytes ($deepest_case) of a $size-byte stack; $((size - deepest)) left, $margin needed"
if [ $((deepest + margin)) -gt "$size" ]; then
  echo "FAIL: the stack is used to within $((size - deepest)) bytes of its bottom"
  exit 1
fi
exit 0
