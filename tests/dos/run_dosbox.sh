#!/bin/bash
# Runs a DOS program in DOSBox, headless, with its standard input and output
# redirected to files, and hands back the output, the exit code and (on
# request) the drive the program worked on.
#
#   run_dosbox.sh [options] PROG.COM [ARG...]
#     -k FILE   key file: standard input of the program (default: none, the
#               program reads the console)
#     -o FILE   where the program's standard output goes (default: this
#               script's standard output)
#     -r FILE   where its exit code goes, as a decimal number and a newline
#     -f PATH   a file (or a directory's contents) to put on drive C: before
#               the run; may be repeated
#     -d DIR    copy the whole of drive C: to DIR after the run
#     -c CMD    a DOS command to run before the program (e.g. "MD WORK",
#               "CD WORK"); may be repeated
#     -a CMD    a DOS command to run after the program; may be repeated
#     -C CYCLES DOSBox's cycles (default max; "fixed 20000" runs the emulated
#               CPU at a speed of its own, as bench/search.sh measures it)
#     -t SECS   time limit of the whole DOSBox run (default 30)
#     -m KB     largest file DOSBox may write, in KB (default 16384): a program
#               that loops printing ends there instead of filling the disk
#     -x KEY=VALUE  a line of DOSBox's configuration below in place of its own
#               (xms=false, ems=false, cycles=20000); may be repeated
#     -w DIR    work in DIR (kept) instead of a temporary folder (removed)
#
# Drive C: is a fresh folder holding PROG.COM, the -f files and the key file
# (as KEYS.IN); the program runs as "PROG.COM ARG... < KEYS.IN > OUT.TXT" from
# a batch file, which then records ERRORLEVEL. DOSBox reads only the
# configuration written here (HOME is pointed at the work folder, so the
# user's ~/.dosbox is neither read nor created).
#
# Exit status: 0 when the program ran to its end; 124 when the time limit
# ended the run; 3 when DOSBox ended without the program having ended; 2 for
# a usage error; 1 when DOSBox is missing or failed.
set -u
. "$(cd "$(dirname "$0")" && pwd)/dosbox_common.sh"

usage() {
  sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

keys="" out="" rcfile="" drive_out="" workdir="" timeout_s=30 max_kb=16384 cycles=max
files=() precmds=() postcmds=() settings=()
while getopts "k:o:r:f:d:c:a:C:t:m:w:x:h" opt; do
  case $opt in
    k) keys=$OPTARG ;;
    o) out=$OPTARG ;;
    r) rcfile=$OPTARG ;;
    f) files+=("$OPTARG") ;;
    d) drive_out=$OPTARG ;;
    c) precmds+=("$OPTARG") ;;
    a) postcmds+=("$OPTARG") ;;
    C) cycles=$OPTARG ;;
    t) timeout_s=$OPTARG ;;
    m) max_kb=$OPTARG ;;
    w) workdir=$OPTARG ;;
    x) settings+=("$OPTARG") ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || usage
program=$1
shift

DOSBOX=${DOSBOX:-dosbox}
if ! command -v "$DOSBOX" >/dev/null 2>&1; then
  echo "run_dosbox.sh: $DOSBOX is not installed" >&2
  exit 1
fi
if [ ! -f "$program" ]; then
  echo "run_dosbox.sh: no program $program (build the DOS programs first: make dos)" >&2
  exit 2
fi
if [ -n "$keys" ] && [ ! -f "$keys" ]; then
  echo "run_dosbox.sh: no key file $keys" >&2
  exit 2
fi

if [ -n "$workdir" ]; then
  rm -rf "$workdir"
  mkdir -p "$workdir"
  work=$(cd "$workdir" && pwd)
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/dosbox-run.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
drive=$work/c
mkdir -p "$drive"

for f in "${files[@]+"${files[@]}"}"; do
  if [ -d "$f" ]; then
    cp -R "$f"/. "$drive"/
  elif [ -f "$f" ]; then
    cp "$f" "$drive"/
  else
    echo "run_dosbox.sh: no file $f" >&2
    exit 2
  fi
done

name=$(basename "$program" | tr '[:lower:]' '[:upper:]')
cp "$program" "$drive/$name"
redirect=""
if [ -n "$keys" ]; then
  cp "$keys" "$drive/KEYS.IN"
  redirect=" < C:\\KEYS.IN"
fi

# The batch file: optional set-up commands, the program, then its exit code.
# Lines end in CR LF, as DOS batch files do.
{
  echo "@ECHO OFF"
  for c in "${precmds[@]+"${precmds[@]}"}"; do echo "$c"; done
  echo "$name${*:+ $*}$redirect > C:\\OUT.TXT"
  errorlevel_lines
  for c in "${postcmds[@]+"${postcmds[@]}"}"; do echo "$c"; done
  echo "ECHO %RC%> C:\\RC.TXT"
  echo "EXIT"
} | sed 's/$/\r/' > "$drive/RUN.BAT"

cat > "$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
usescancodes=false
[dosbox]
machine=svga_s3
memsize=16
captures=$work
[render]
frameskip=0
aspect=false
[cpu]
core=normal
cputype=auto
cycles=$cycles
[mixer]
nosound=true
[speaker]
pcspeaker=false
$(dosbox_quiet_devices)
CONF
for setting in "${settings[@]+"${settings[@]}"}"; do
  key=${setting%%=*}
  if [[ $setting != *=* ]] || ! grep -q "^$key=" "$work/dosbox.conf"; then
    echo "run_dosbox.sh: -x $setting: no such line in the configuration" >&2
    exit 2
  fi
  sed -i "s|^$key=.*|$setting|" "$work/dosbox.conf"
done

status=0
(
  ulimit -f "$max_kb"  # bash counts in KB
  HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout -k 5 "$timeout_s" "$DOSBOX" -conf "$work/dosbox.conf" -noconsole \
  -c "MOUNT C \"$drive\"" -c "C:" -c "RUN.BAT" -exit \
  >"$work/dosbox.log" 2>&1 </dev/null
) || status=$?

result=0
if [ $status -eq 124 ] || [ $status -eq 137 ]; then
  echo "run_dosbox.sh: $name did not end within $timeout_s seconds" >&2
  result=124
elif [ $status -eq 153 ]; then  # SIGXFSZ
  echo "run_dosbox.sh: $name wrote more than $max_kb KB; DOSBox was stopped" >&2
  result=124
elif [ $status -ne 0 ]; then
  echo "run_dosbox.sh: dosbox failed with status $status; its log:" >&2
  cat "$work/dosbox.log" >&2
  result=1
fi

rc=""
[ -f "$drive/RC.TXT" ] && rc=$(tr -d '\r\n ' < "$drive/RC.TXT")
if [ $result -eq 0 ] && ! [[ $rc =~ ^[0-9]+$ ]]; then
  echo "run_dosbox.sh: $name did not end (no exit code recorded)" >&2
  result=3
fi
if [ -n "$rcfile" ]; then
  if [[ $rc =~ ^[0-9]+$ ]]; then echo "$rc" > "$rcfile"; else echo "none" > "$rcfile"; fi
fi

if [ -f "$drive/OUT.TXT" ]; then
  if [ -n "$out" ]; then cp "$drive/OUT.TXT" "$out"; else cat "$drive/OUT.TXT"; fi
elif [ -n "$out" ]; then
  : > "$out"
fi

if [ -n "$drive_out" ]; then
  rm -rf "$drive_out"
  mkdir -p "$drive_out"
  rm -f "$drive/RUN.BAT" "$drive/RC.TXT"
  cp -R "$drive"/. "$drive_out"/
fi
exit $result
