#!/bin/bash
# Runs one key script on the real program in DOSBox and on the simulated
# machine, and compares what a user would see and keep: the console bytes,
# the exit code and the files on drive C:.
#
#   compare_case.sh KEYSCRIPT REPLAY PROG.COM CASE [TIMEOUT]
#
# KEYSCRIPT is the keyscript tool, REPLAY the sim_replay tool, PROG.COM the
# DOS build of the program and CASE the case's path without extension
# (tests/dos/cases/rekoma/quit). The case's files:
#   CASE.keys      the keys, a key script (key_script.h): its first line
#                  says what the case is for, then keys lines such as
#                    keys "sample.bin" Enter Down*2 Esc
#                  (required); keyscript turns it into the bytes both
#                  machines read
#   CASE.args      the command line after the program's name, one line
#   CASE.children  what each child started through Exec does, for the sim
#                  (DOSBox runs the real commands): one line per child,
#                    child [exit=N] [dir=DOSPATH] [out=TEXT]
#                  out= runs to the end of the line; TEXT takes \r \n \t \\
#                  and \xHH. Children past the list exit 0 and print nothing.
#   CASE.files/    files put on drive C: before the run
#   CASE.faults    what DOSBox refuses that the sim must refuse too, one a
#                  line: "create-refused" (DOSBox 0.74 cannot create a file
#                  whose name has a byte of 80h or above)
#   CASE.mask      extended regular expressions (Perl), one a line: every
#                  match, in the output and in files, becomes "#" on both
#                  sides before comparing (the clock, for instance)
#   CASE.env       environment variables for the program, NAME=VALUE, one a
#                  line (AX_PRINTER=C:\PRINTED.TXT): SET before the program
#                  in DOSBox, after COMSPEC and PATH on the sim, as DOSBox
#                  orders them. A printer file so named is compared as any
#                  other file of C:.
#
# Exit status: 0 when both runs agree, 1 when they differ, 77 (skipped)
# when dosbox is not installed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/dosbox_common.sh"

[ $# -ge 4 ] || { echo "usage: $0 KEYSCRIPT REPLAY PROG.COM CASE [TIMEOUT]" >&2; exit 2; }
keyscript=$1 replay=$2 program=$3 case=$4 timeout_s=${5:-30}
require_dosbox
require_file "$program" "build the DOS programs first: make dos"
require_file "$replay"
require_file "$case.keys"
require_file "$keyscript"

work=$(mktemp -d "${TMPDIR:-/tmp}/dosbox-case.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$keyscript" "$case.keys" "$work/keys.bin" || { echo "FAIL: a bad key script"; exit 1; }

comname=$(basename "$program" | tr '[:lower:]' '[:upper:]')
progname=$(basename "$comname" .COM | tr '[:upper:]' '[:lower:]')
args=""
[ -f "$case.args" ] && args=$(head -n 1 "$case.args" | tr -d '\r')
seed=()
[ -d "$case.files" ] && seed=(-f "$case.files")
env_vars=()
if [ -f "$case.env" ]; then
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%$'\r'}
    [ -n "$line" ] && env_vars+=("$line")
  done < "$case.env"
fi
sets=()
for v in "${env_vars[@]+"${env_vars[@]}"}"; do sets+=(-c "SET $v"); done

# The DOSBox machine: its clock is the host's.
clock_date=$(date +%Y-%m-%d) clock_time=$(date +%H:%M:%S)
"$here/run_dosbox.sh" -k "$work/keys.bin" -o "$work/dos.out" -r "$work/dos.rc" -d "$work/dos.c" \
  -t "$timeout_s" "${seed[@]+"${seed[@]}"}" "${sets[@]+"${sets[@]}"}" "$program" ${args:+"$args"}
dos_status=$?
rm -f "$work/dos.c/$comname" "$work/dos.c/KEYS.IN" "$work/dos.c/OUT.TXT"

# The simulated machine, set up as DOSBox is: same drive contents, same
# environment, same program name and clock.
mkdir -p "$work/sim.c"
[ -d "$case.files" ] && cp -R "$case.files"/. "$work/sim.c"/
replay_args=(--program "$progname" --name "C:\\$comname" --keys "$work/keys.bin"
             --env 'COMSPEC=Z:\COMMAND.COM' --env 'PATH=Z:\'
             --drive "$work/sim.c" --date "$clock_date" --time "$clock_time"
             --status "$work/sim.status")
for v in "${env_vars[@]+"${env_vars[@]}"}"; do replay_args+=(--env "$v"); done
[ -f "$case.args" ] && replay_args+=(--args "$case.args")
[ -f "$case.children" ] && replay_args+=(--children "$case.children")
[ -f "$case.faults" ] && replay_args+=(--faults "$case.faults")
"$replay" "${replay_args[@]}" > "$work/sim.out" 2> "$work/sim.err"
replay_status=$?

failed=0
if [ $replay_status -ne 0 ]; then
  echo "FAIL: $(basename "$replay") failed (status $replay_status):"
  cat "$work/sim.err"
  failed=1
fi
if [ $dos_status -ne 0 ]; then
  echo "FAIL: the DOSBox run did not end normally (status $dos_status)"
  failed=1
fi

# Masks: the same substitutions on both sides.
masked() {  # file -> stdout
  if [ -f "$case.mask" ]; then
    perl -e '
      open(my $m, "<", $ARGV[0]) or die; my @re = grep { length } map { s/\r?\n\z//r } <$m>;
      local $/; open(my $f, "<:raw", $ARGV[1]) or die; my $t = <$f>;
      for my $re (@re) { $t =~ s/$re/#/g } binmode STDOUT; print $t;' "$case.mask" "$1"
  else
    cat "$1"
  fi
}
masked "$work/dos.out" > "$work/dos.view"
masked "$work/sim.out" > "$work/sim.view"
if ! cmp -s "$work/dos.view" "$work/sim.view"; then
  echo "FAIL: console output differs (expected: DOSBox, actual: sim)"
  show_difference "$work/dos.view" "$work/sim.view"
  failed=1
fi

dos_rc=$(cat "$work/dos.rc" 2>/dev/null || echo none)
sim_state=$(head -n 1 "$work/sim.status" 2>/dev/null || echo "no status written")
if [ "$sim_state" != "exit $dos_rc" ]; then
  echo "FAIL: DOSBox: exit $dos_rc; sim: $sim_state"
  failed=1
fi

# Files left on C:, by DOS name (no case), with their masked contents.
tree() {  # dir -> listing "NAME<TAB>checksum size" or "NAME<TAB>directory"
  (cd "$1" && find . -mindepth 1 | sort) | while IFS= read -r f; do
    local name
    name=$(printf '%s' "${f#./}" | tr '[:lower:]' '[:upper:]')
    if [ -d "$1/$f" ]; then
      printf '%s\tdirectory\n' "$name"
    else
      printf '%s\t%s\n' "$name" "$(masked "$1/$f" | cksum | cut -d' ' -f1,2)"
    fi
  done | sort
}
if ! diff -u <(tree "$work/dos.c") <(tree "$work/sim.c") > "$work/tree.diff"; then
  echo "FAIL: files on C: differ (name, checksum, size; - DOSBox, + sim):"
  cat "$work/tree.diff"
  failed=1
fi

[ $failed -eq 0 ] && echo "PASS: DOSBox and sim agree ($(wc -c < "$work/dos.out") bytes, exit $dos_rc)"
exit $failed
