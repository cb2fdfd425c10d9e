#!/bin/bash
# Runs one screen case (tests/dos/screens/<program>/NAME.case) on one
# machine and compares what a user sees and keeps with the simulated AX:
# every named screen, cell by cell, and the files on drive C: afterwards.
#
#   run_case.sh -m dosbox|dosbox-x|dosv -c SCREENCASE -r REPLAY_DIR -p PROGRAMS_DIR
#               -s KBSCREEN [-k KBTEST.COM -g GLYPHS] [-n NODE_MODULES] [-w WORK] CASE
#
#   -m  dosbox: DOSBox 0.74 through the keyboard runner (tests/dos/keyboard),
#       screens compared as they look; dosbox-x: DOSBox-X as an AX through
#       tests/dos/axrun, screens compared byte and attribute from video memory;
#       dosv: DOSBox-X as a DOS/V machine (axrun -V), the same from the V-text
#       buffer
#   -c  the screencase tool; -r the folder of the sim_replay_<program> tools;
#       -p the folder of the DOS programs (build/dos); -s kbscreen
#   -k, -g  KBTEST.COM and the glyph table (dosbox)
#   -n  the node_modules folder holding "emulators" (dosbox-x, dosv; default the
#       build tree's build/axrun/node_modules)
#   -w  work in WORK and keep it (default: a temporary folder, removed)
#
# Exit status: 0 when every screen and every file is as the sim's; 1 when
# not; 2 for usage errors; 3 when the machine could not be run; 77 (skipped,
# loudly) when dosbox (dosbox) or node or its package (dosbox-x, dosv) is missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)

usage() {
  sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

machine="" tool="" replays="" programs="" kbscreen="" kbtest="" glyphs="" modules="" workdir=""
while getopts "m:c:r:p:s:k:g:n:w:h" opt; do
  case $opt in
    m) machine=$OPTARG ;;
    c) tool=$OPTARG ;;
    r) replays=$OPTARG ;;
    p) programs=$OPTARG ;;
    s) kbscreen=$OPTARG ;;
    k) kbtest=$OPTARG ;;
    g) glyphs=$OPTARG ;;
    n) modules=$OPTARG ;;
    w) workdir=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] && [ -n "$tool" ] && [ -n "$replays" ] && [ -n "$programs" ] && [ -n "$kbscreen" ] || usage
case_file=$1
case $machine in
  dosbox) [ -n "$kbtest" ] && [ -n "$glyphs" ] || usage ;;
  dosbox-x | dosv) ;;
  *) usage ;;
esac

skip() {
  echo "************************************************************"
  echo "SKIPPED: $*"
  echo "************************************************************"
  exit 77
}
if [ "$machine" = dosbox ]; then
  command -v "${DOSBOX:-dosbox}" >/dev/null 2>&1 || skip "dosbox is not installed (Debian: apt-get install dosbox)"
else
  [ -n "$modules" ] || modules=$root/build/axrun/node_modules
  . "$root/tests/dos/dosbox_common.sh"
  require_axrun "$modules"
fi

if [ -n "$workdir" ]; then
  rm -rf "$workdir"
  mkdir -p "$workdir"
  work=$(cd "$workdir" && pwd)
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/screen-case.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi

# The sim's screens and files, the runner's steps.
if ! "$tool" --machine "$machine" --replay-dir "$replays" --out "$work" "$case_file"; then
  echo "FAIL: the case could not be made ready on the sim (above)"
  exit 1
fi
sed -n '/^#/{p;q}' "$case_file"

files=(-f "$work/drive")
while IFS= read -r program; do
  [ -f "$programs/$program" ] || { echo "FAIL: no $programs/$program (build it: make dos)"; exit 1; }
  files+=(-f "$programs/$program")
done < <(sort -u "$work/programs")

if [ "$machine" = dosbox ]; then
  "$root/tests/dos/keyboard/run_keyboard.sh" -s "$kbscreen" -k "$kbtest" -g "$glyphs" -t 120 \
    "${files[@]}" -o "$work/out" -d "$work/c" "$work/steps"
else
  dosv=()
  [ "$machine" = dosv ] && dosv=(-V)
  node "$root/tests/dos/axrun/axrun.js" "${dosv[@]}" -m "$modules" -t 120 "${files[@]}" -o "$work/out" \
    -d "$work/c" "$work/steps"
fi
status=$?
case $status in
  0 | 1) ;;
  77) exit 77 ;;
  *) echo "FAIL: the $machine runner could not run the case (status $status)"; exit "$status" ;;
esac

# DOSBox-X's screens are compared exactly: show where each one differs.
if [ "$machine" != dosbox ]; then
  while read -r name rows; do
    [ -f "$work/out/$name.cells" ] || continue
    if ! report=$("$kbscreen" compare --exact --rows "$rows" "$work/$name.sim.cells" "$work/out/$name.cells"); then
      echo "screen $name (rows $rows) is not the sim's:"
      echo "$report" | sed 's/^/  /'
    fi
  done < "$work/screens"
fi

# Drive C: afterwards, as the sim left it: the same files (names in any case),
# the same bytes; the programs themselves aside.
listing() {  # folder -> "UPPER-CASE-NAME<TAB>path" lines
  (cd "$1" && find . -type f | sed 's|^\./||' | while IFS= read -r f; do
    printf '%s\t%s\n' "$(printf '%s' "$f" | tr '[:lower:]' '[:upper:]')" "$f"
  done) | sort
}
mkdir -p "$work/c"
listing "$work/sim.c" > "$work/sim.files"
listing "$work/c" | awk -F '\t' 'NR == FNR { skip[$0] = 1; next } !($1 in skip)' "$work/programs" - \
  > "$work/c.files"
bad_files=0
if ! diff <(cut -f1 "$work/sim.files") <(cut -f1 "$work/c.files") > "$work/names.diff"; then
  echo "FAIL: the files on C: are not the sim's (< sim, > $machine):"
  sed -n '/^[<>]/s/^/  /p' "$work/names.diff"
  bad_files=1
fi
while IFS=$'\t' read -r upper path; do
  other=$(awk -F '\t' -v n="$upper" '$1 == n { print $2; exit }' "$work/c.files")
  [ -n "$other" ] || continue
  if ! cmp -s "$work/sim.c/$path" "$work/c/$other"; then
    echo "FAIL: C:\\$upper differs from the sim's: $(cmp "$work/sim.c/$path" "$work/c/$other" 2>&1 | head -n 1)"
    bad_files=1
  fi
done < "$work/sim.files"
while IFS= read -r name; do
  [ -n "$name" ] || continue
  upper=$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')
  if ! cut -f1 "$work/c.files" | grep -q -x -F "$upper"; then
    echo "FAIL: C:\\$name is not on drive C: after the run"
    bad_files=1
  fi
  if ! cut -f1 "$work/sim.files" | grep -q -x -F "$upper"; then
    echo "FAIL: C:\\$name is not on the sim's drive C: after the run"
    bad_files=1
  fi
done < "$work/kept"

if [ $status -ne 0 ] || [ $bad_files -ne 0 ]; then
  [ -n "$workdir" ] && echo "(the screens and files are in $work)"
  echo "FAIL: $case_file on $machine"
  exit 1
fi
echo "PASS: $case_file on $machine"
exit 0
