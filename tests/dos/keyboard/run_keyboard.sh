#!/bin/bash
# Runs DOSBox in a real window on a virtual X display of its own, presses
# keys in it as a user would (they reach DOS through INT 9 as presses and
# releases), reads its screen back as 80x25 cells of byte and attribute, and
# records its PC speaker, following a script of steps.
#
#   run_keyboard.sh [options] STEPS
#     -f PATH   a file (or a folder's contents) to put on drive C:; may be repeated
#     -o DIR    where screens, captures and the log go (default: the work folder)
#     -d DIR    copy drive C: to DIR after the run (after DOSBox has ended)
#     -g FILE   glyph table: used when this DOSBox made it, else made at the start
#               of the run and written there (default: made for this run only)
#     -t SECS   time limit of the whole run (default 100)
#     -a HZ     sample rate of the speaker and its captures (default 22050;
#               48000 resolves tones of 9 kHz and more)
#     -c CYCLES DOSBox's [cpu] cycles setting (default "fixed 20000", which lets
#               two runs share two cores): "auto" is what users have (3000
#               cycles a millisecond for real-mode programs), "fixed 3000" a
#               slow machine
#     -w DIR    work in DIR (kept) instead of a temporary folder (removed)
#     -k FILE   KBTEST.COM, which draws the glyph table's screen
#               (default: build/dos-tests/KBTEST.COM of this tree)
#     -s FILE   the kbscreen tool (default: found in build/tests)
#
# STEPS has one step a line; empty lines and lines starting with "#" are
# skipped; TEXT runs to the end of the line. Relative FILE names are taken
# from the folder of STEPS.
#   type TEXT            types TEXT (printable ASCII), a key every 60 ms
#   key KEY...           presses keys by their X names, one after the other:
#                        Return Escape BackSpace Tab space Up Down Left Right Home
#                        End Prior Next Insert Delete F1..F12 ctrl+c alt+x shift+F5 ...
#   keys FILE            presses the keys of a file of key bytes as the DOSBox
#                        and sim runs read them (what keyscript makes of a key
#                        script such as tests/dos/cases/*/NAME.keys): ASCII
#                        text, CR as Return, BS, Tab, Esc, 01h-1Ah as Ctrl and
#                        a letter, 00h and a scan code for the other keys
#   hold KEY SECS        holds KEY down for SECS (DOS repeats it after 0.5 s,
#                        then about 30 times a second); a capture lists both
#                        the press and the release
#   dos COMMAND          waits (15 s) for the DOS prompt, then types COMMAND and Return
#   wait SECS CONDITION  reads the screen until CONDITION holds; fails after SECS
#   sleep SECS           does nothing for SECS
#   screen NAME          reads the screen once it holds still: NAME.cells, NAME.png
#   snap NAME            one shot, holding still or not: NAME.cells (cells that
#                        match no glyph as unknown, no blink), NAME.png
#   check CONDITION      CONDITION holds on the screen read last (by screen, snap
#                        or wait)
#   expect FILE [FROM-TO]  the screen read last looks as FILE (cells) does,
#                        in rows FROM to TO (default all)
#   match SECS NAME FILE [FROM-TO]  reads the screen until it looks as FILE
#                        does (rows FROM to TO); fails once the program shows
#                        another screen twice in a row, or after SECS. The
#                        screen goes to NAME.cells either way; a failed match
#                        is reported with its differences and fails the run at
#                        its end, while the steps go on
#   worms BASE ANIMATED [FROM-TO]  the screen ANIMATED (read in this run, as
#                        NAME.cells) is the screen BASE with zamuri's worms
#                        over it: at least 20 cells changed, each as a worm
#                        leaves a cell (kbscreen worms)
#   capture start        starts recording the speaker (DOSBox's ctrl+F6)
#   capture stop NAME [TRIM]  stops it: NAME.wav, and NAME.tones with the pitch
#                        over time; TRIM seconds at either end are left out
#                        (the hotkey's Ctrl reaches DOS too)
#   tone NAME HZ [PERCENT] [MIN_SECS]  NAME has a tone of HZ (within PERCENT,
#                        default 3) lasting MIN_SECS (default 0.1)
#   tones NAME HZ...     NAME has these tones, in this order, and no others
#   silent NAME          NAME has no tone
#   keytones NAME [SECS]  every key held during the capture NAME (hold) gave
#                        one tone, from its press to its release: the tone
#                        starts within SECS (default 0.1) of the press and
#                        ends within SECS of the release (pieces under
#                        0.02 s are left out, as by tones)
#   exit                 leaves DOSBox with EXIT at the prompt and waits for its
#                        end (files written by a resident program reach the host
#                        only then); no step after it may use DOSBox
# CONDITION: has TEXT | lacks TEXT | row N TEXT (the whole row) | rowhas N TEXT
#   | last TEXT (the last row that is not blank) | prompt | attr ROW COL AA
#   [COUNT] | changed (since the screen read before). TEXT is UTF-8, compared
#   in Shift-JIS.
#
# The screens are in kbscreen's cell form, comparable with the AX screen
# model's (kbscreen sim); last.cells is the screen read last. run.log has
# every step with its time; NAME.tones also lists the keys pressed during
# the capture, in seconds from its start.
#
# Every wait has a time limit; Xvfb and DOSBox are stopped on every way out.
# Known flakes are retried: a DOSBox start that cannot open the display
# (up to 3 starts), a display number taken by a parallel run, a screenshot
# taken during a redraw (the screen is read from shots that agree over 0.7 s).
# For tests of these paths: KB_FAULT_DOSBOX_START=1 makes the first DOSBox
# start fail, KB_FAULT_TORN_SHOT=N tears the N-th shot of the first screen read.
#
# Exit status: 0 when every step passed; 1 when a step failed; 2 for a usage
# or steps error; 3 when the run could not be made (no display, DOSBox did
# not start, a tool missing); 77 when dosbox is not installed.
set -u -f  # no globbing: steps hold backslashes, asterisks, question marks
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../dosbox_common.sh"
root=$(cd "$here/../../.." && pwd)

usage() {
  sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

files=() out="" drive_out="" glyph_file="" limit=100 workdir="" kbtest="" kbscreen="" rate=22050
cycles="fixed 20000"
while getopts "f:o:d:g:t:w:k:s:a:c:h" opt; do
  case $opt in
    f) files+=("$OPTARG") ;;
    o) out=$OPTARG ;;
    d) drive_out=$OPTARG ;;
    g) glyph_file=$OPTARG ;;
    t) limit=$OPTARG ;;
    a) rate=$OPTARG ;;
    c) cycles=$OPTARG ;;
    w) workdir=$OPTARG ;;
    k) kbtest=$OPTARG ;;
    s) kbscreen=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || usage
steps=$1
[ -f "$steps" ] || { echo "run_keyboard.sh: no steps file $steps" >&2; exit 2; }
[[ $cycles =~ ^(auto|max|(fixed )?[1-9][0-9]*)$ ]] ||
  { echo "run_keyboard.sh: -c takes auto, max, fixed N or N, not '$cycles'" >&2; exit 2; }
steps_dir=$(cd "$(dirname "$steps")" && pwd)
[ -n "$kbtest" ] || kbtest=$root/build/dos-tests/KBTEST.COM
[ -n "$kbscreen" ] || kbscreen=$root/build/tests/dos/keyboard/kbscreen

cannot_run() {
  echo "************************************************************"
  echo "CANNOT RUN: $*"
  echo "************************************************************"
  exit 3
}

DOSBOX=${DOSBOX:-dosbox}
if ! command -v "$DOSBOX" >/dev/null 2>&1; then
  echo "************************************************************"
  echo "SKIPPED: $DOSBOX is not installed (Debian: apt-get install dosbox)"
  echo "************************************************************"
  exit 77
fi
for tool in Xvfb xdpyinfo xdotool xwd; do
  command -v $tool >/dev/null 2>&1 ||
    cannot_run "$tool is not installed (scripts/install-deps.sh installs xvfb, x11-utils, xdotool, x11-apps)"
done
[ -x "$kbscreen" ] || cannot_run "no kbscreen tool at $kbscreen (build it: make host)"
[ -f "$kbtest" ] || cannot_run "no $kbtest (build it: make dos)"

# ImageMagick for the PNG pictures of screens (optional): the real one, not
# a stand-in of the same name.
for c in /usr/bin/convert convert magick; do
  if "$c" -version 2>/dev/null | grep -q ImageMagick; then
    export KBSCREEN_CONVERT=$c
    break
  fi
done

# ---- Steps: known commands only, before anything starts --------------------
step_words() {  # line -> sets cmd and rest
  local line=$1
  line=${line#"${line%%[![:space:]]*}"}
  cmd=${line%%[[:space:]]*}
  rest=${line#"$cmd"}
  rest=${rest#"${rest%%[![:space:]]*}"}
}
n=0 bad=0
while IFS= read -r line || [ -n "$line" ]; do
  n=$((n + 1))
  line=${line%$'\r'}
  step_words "$line"
  case $cmd in
    "" | "#"*) ;;
    type | key | keys | hold | dos | wait | sleep | screen | snap | check | expect | match | worms | tone | tones | silent | keytones)
      [ -n "$rest" ] || { echo "run_keyboard.sh: $steps:$n: $cmd needs arguments" >&2; bad=1; } ;;
    capture) [[ $rest == start || $rest == stop\ * ]] ||
      { echo "run_keyboard.sh: $steps:$n: capture start | capture stop NAME [TRIM]" >&2; bad=1; } ;;
    exit) ;;
    *) echo "run_keyboard.sh: $steps:$n: unknown step '$cmd'" >&2; bad=1 ;;
  esac
  if [ "$cmd" = type ] && LC_ALL=C grep -q '[^ -~]' <<<"$rest"; then
    echo "run_keyboard.sh: $steps:$n: type takes printable ASCII only" >&2
    bad=1
  fi
done < "$steps"
[ $bad -eq 0 ] || exit 2

# ---- The work folder, and what is stopped on the way out -------------------
if [ -n "$workdir" ]; then
  rm -rf "$workdir"
  mkdir -p "$workdir"
  work=$(cd "$workdir" && pwd)
  keep=1
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/dosbox-keyboard.XXXXXX")
  keep=0
fi
if [ -n "$out" ]; then
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
else
  out=$work/out
  mkdir -p "$out"
fi
drive=$work/c tools=$work/k captures=$work/captures
mkdir -p "$drive" "$tools" "$captures"
: > "$work/pids"
: > "$out/run.log"
started=$EPOCHREALTIME
xvfb_pid="" dosbox_pid="" guard_pid="" sleep_pid="" display="" capture_start=""

log() {
  local t
  t=$(awk -v a="$EPOCHREALTIME" -v b="$started" 'BEGIN { printf "%7.2f", a - b }')
  echo "[$t] $*" | tee -a "$out/run.log"
}

remember_pids() { echo "$xvfb_pid $dosbox_pid" > "$work/pids"; }

stop_pid() {  # pid: TERM, then KILL after 3 s
  local pid=$1 i
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 30; ++i)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

cleanup() {
  [ -n "$sleep_pid" ] && kill "$sleep_pid" 2>/dev/null
  : > "$work/pids" 2>/dev/null
  stop_pid "$dosbox_pid"
  dosbox_pid=""
  stop_pid "$xvfb_pid"
  xvfb_pid=""
  [ -n "$guard_pid" ] && kill "$guard_pid" 2>/dev/null
  [ $keep -eq 1 ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: stopped by a signal"; exit 1' INT HUP
trap 'echo "FAIL: the time limit of $limit s is over"; exit 1' TERM

# The guard outlives this script if it is killed outright: it then stops
# Xvfb and DOSBox. It also enforces the time limit.
(
  trap '' INT
  trap 'exit 0' TERM
  deadline=$((SECONDS + ${limit%.*}))
  warned=0
  while kill -0 $$ 2>/dev/null; do
    if [ $SECONDS -ge $deadline ]; then
      [ $warned -eq 0 ] && kill -TERM $$ 2>/dev/null
      warned=1
      # A step may hold the script up; stopping the servers ends it.
      [ $SECONDS -ge $((deadline + 10)) ] && break
    fi
    sleep 0.5
  done
  for pid in $(cat "$work/pids" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
  [ $warned -eq 1 ] || [ $keep -eq 1 ] || rm -rf "$work"
) </dev/null >/dev/null 2>&1 &
guard_pid=$!

# ---- Drive C:, the tools drive K:, DOSBox's configuration --------------------
for f in "${files[@]+"${files[@]}"}"; do
  if [ -d "$f" ]; then
    cp -pR "$f"/. "$drive"/
  elif [ -f "$f" ]; then
    cp -p "$f" "$drive"/
  else
    echo "run_keyboard.sh: no file $f" >&2
    exit 2
  fi
done
cp "$kbtest" "$tools/KBTEST.COM"

cat > "$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
usescancodes=false
mapperfile=$work/mapper.map
[dosbox]
machine=svga_s3
memsize=16
captures=$captures
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=normal
cputype=auto
cycles=$cycles
[mixer]
nosound=false
rate=$rate
[speaker]
pcspeaker=true
pcrate=$rate
$(dosbox_quiet_devices)
CONF

# ---- The X display -----------------------------------------------------------
# A display number of its own: one without a lock, and Xvfb refuses one that a
# parallel run took in the meantime. -noreset keeps the server from resetting
# between clients (a client connecting during a reset is refused).
start_x() {
  local attempt number i
  for ((attempt = 1; attempt <= 10; ++attempt)); do
    number=$((100 + (RANDOM * 7 + $$) % 900))
    if [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; then continue; fi
    Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 </dev/null &
    xvfb_pid=$!
    remember_pids
    for ((i = 0; i < 100; ++i)); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      if DISPLAY=":$number" timeout 5 xdpyinfo >/dev/null 2>&1; then
        display=":$number"
        export DISPLAY=$display
        log "Xvfb on display $display"
        return 0
      fi
      sleep 0.1
    done
    log "Xvfb on :$number did not answer: $(head -c 300 "$work/xvfb.log")"
    stop_pid "$xvfb_pid"
    xvfb_pid=""
  done
  return 1
}

# ---- DOSBox --------------------------------------------------------------------
dosbox_version=$("$DOSBOX" --version 2>&1 </dev/null | grep -m1 -i version)
window=""

find_window() {
  window=$(timeout 5 xdotool search --name '^DOSBox' 2>/dev/null </dev/null | head -n 1)
  [ -n "$window" ]
}

focus() {
  find_window || return 1
  timeout 5 xdotool windowfocus --sync "$window" </dev/null >/dev/null 2>&1
}

glyphs=$work/glyphs.table
calibrate=1
if [ -n "$glyph_file" ] && [ -f "$glyph_file" ] &&
   [ "$(sed -n '2p' "$glyph_file")" = "origin $dosbox_version" ]; then
  cp "$glyph_file" "$glyphs"
  calibrate=0
fi

# Starts DOSBox with drive C: and the tools on K:, on the glyph table's
# screen when there is no table yet. SDL sometimes cannot open the display:
# then again, with a new X server after the second failure.
start_dosbox() {
  local attempt i first=() logf reason
  [ $calibrate -eq 1 ] && first=(-c 'K:\KBTEST GLYPHS')
  for ((attempt = 1; attempt <= 3; ++attempt)); do
    logf=$work/dosbox.$attempt.log
    local use_display=$display
    if [ $attempt -eq 1 ] && [ "${KB_FAULT_DOSBOX_START:-0}" = 1 ]; then
      use_display=":$(( ${display#:} + 1000 ))"  # no server there
    fi
    # SDL_VIDEODRIVER: without a display SDL would fall back to drawing on
    # the terminal, and DOSBox would run on without a window.
    DISPLAY=$use_display SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy HOME=$work \
      "$DOSBOX" -conf "$work/dosbox.conf" -c "MOUNT C \"$drive\"" -c "MOUNT K \"$tools\"" \
      "${first[@]+"${first[@]}"}" -c "C:" -c "CLS" >"$logf" 2>&1 </dev/null &
    dosbox_pid=$!
    remember_pids
    for ((i = 0; i < 150; ++i)); do
      kill -0 "$dosbox_pid" 2>/dev/null || break
      find_window && break
      sleep 0.1
    done
    if [ -n "$window" ] && kill -0 "$dosbox_pid" 2>/dev/null && focus; then
      log "DOSBox started (start $attempt, window $window, cycles $cycles)"
      return 0
    fi
    reason=$(grep -m1 -i -E "couldn't|error|unable|can't" "$logf")
    log "DOSBox start $attempt failed: ${reason:-no window within 15 s}; starting it again"
    stop_pid "$dosbox_pid"
    dosbox_pid=""
    window=""
    remember_pids
    if [ $attempt -eq 2 ]; then
      stop_pid "$xvfb_pid"
      xvfb_pid=""
      start_x || return 1
    fi
  done
  return 1
}

start_x || cannot_run "no X display: Xvfb did not start on 10 display numbers (see $work/xvfb.log)"
start_dosbox || cannot_run "DOSBox did not open its window in 3 starts (logs: $work/dosbox.*.log)"

if [ $calibrate -eq 1 ]; then
  if ! "$kbscreen" glyphs --window "$window" --out "$glyphs" --origin "$dosbox_version" \
         --png "$out/glyphs.png" --timeout 15 </dev/null >>"$out/run.log" 2>&1; then
    tail -n 3 "$out/run.log"
    cannot_run "no glyph table from KBTEST GLYPHS (see $out/glyphs.png)"
  fi
  log "$(tail -n 1 "$out/run.log")"
  if [ -n "$glyph_file" ]; then
    mkdir -p "$(dirname "$glyph_file")"
    cp "$glyphs" "$glyph_file.$$" && mv -f "$glyph_file.$$" "$glyph_file"
  fi
  focus && xdotool key space </dev/null
fi
if ! "$kbscreen" wait --window "$window" --glyphs "$glyphs" --out "$out/last.cells" \
       --timeout 20 last 'C:\>' </dev/null >>"$out/run.log" 2>&1; then
  cannot_run "DOSBox did not come to the C:\\> prompt (see $out/run.log)"
fi
log "at the C:\\> prompt"

# ---- The steps -------------------------------------------------------------------
lineno=0 line="" torn=${KB_FAULT_TORN_SHOT:-0} failed_matches=0

fail_step() {
  echo "FAIL: $steps:$lineno: $line"
  echo "  $*"
  if [ -f "$out/last.cells" ]; then
    echo "the screen read last:"
    "$kbscreen" show "$out/last.cells" </dev/null | sed 's/^/  /'
  fi
  echo "(log: $out/run.log)"
  exit 1
}

need_dosbox() {
  if [ -z "$dosbox_pid" ] || ! kill -0 "$dosbox_pid" 2>/dev/null; then
    fail_step "DOSBox is not running"
  fi
  focus || fail_step "the DOSBox window cannot be focused"
}

# Runs kbscreen, its output into the log; the step fails with its message.
screen_tool() {
  local output
  output=$("$kbscreen" "$@" </dev/null 2>&1)
  local status=$?
  [ -n "$output" ] && log "  $output"
  if [ $status -ne 0 ]; then
    fail_step "$output"
  fi
}

# The screen just read becomes last.cells; the one before, previous.cells.
new_screen() {
  [ -f "$out/last.cells" ] && cp "$out/last.cells" "$out/previous.cells"
  cp "$1" "$out/last.cells"
}

key_time() {  # what was pressed, in seconds from the capture's start
  [ -n "$capture_start" ] || return 0
  awk -v a="$EPOCHREALTIME" -v b="$capture_start" -v s="$*" 'BEGIN { printf "key %.3f %s\n", a - b, s }' \
    >> "$work/capture.keys"
}

number_ok() { [[ $1 =~ ^[0-9]+(\.[0-9]+)?$ ]] || fail_step "not a number of seconds: $1"; }

wav_complete() {  # DOSBox writes the sizes into the header when it closes the file
  local f=$1 size riff
  size=$(stat -c %s "$f" 2>/dev/null) || return 1
  [ "$size" -ge 44 ] || return 1
  riff=$(od -An -tu4 -j4 -N4 "$f" | tr -d ' ')
  [ "$riff" = $((size - 8)) ]
}

resolve() {  # a FILE of a step: relative to the steps' folder
  case $1 in /*) echo "$1" ;; *) echo "$steps_dir/$1" ;; esac
}

# The X name of the key DOS reads as 00h and this scan code (decimal).
scan_key() {
  local s=$1
  case $s in
    15) echo shift+Tab ;;
    59 | 60 | 61 | 62 | 63 | 64 | 65 | 66 | 67 | 68) echo "F$((s - 58))" ;;
    71) echo Home ;; 72) echo Up ;; 73) echo Prior ;; 75) echo Left ;; 77) echo Right ;;
    79) echo End ;; 80) echo Down ;; 81) echo Next ;; 82) echo Insert ;; 83) echo Delete ;;
    84 | 85 | 86 | 87 | 88 | 89 | 90 | 91 | 92 | 93) echo "shift+F$((s - 83))" ;;
    94 | 95 | 96 | 97 | 98 | 99 | 100 | 101 | 102 | 103) echo "ctrl+F$((s - 93))" ;;
    104 | 105 | 106 | 107 | 108 | 109 | 110 | 111 | 112 | 113) echo "alt+F$((s - 103))" ;;
    115) echo ctrl+Left ;; 116) echo ctrl+Right ;; 117) echo ctrl+End ;; 118) echo ctrl+Next ;;
    119) echo ctrl+Home ;; 132) echo ctrl+Prior ;; 133) echo F11 ;; 134) echo F12 ;;
    *) return 1 ;;
  esac
}

# Every "hold" in a tone report (its "key T hold KEY SECS" and "key T
# release KEY" lines) matched by exactly one tone that starts within SLACK
# of the press and ends within SLACK of the release. As for "tones", pieces
# under 0.02 s (a tone's last crossings alone in a window) are no tones.
# Prints what it matched.
key_tones() {
  awk -v slack="$2" '
    function abs(x) { return x < 0 ? -x : x }
    $1 == "tone" && $3 - $2 >= 0.02 { ts[++nt] = $2; te[nt] = $3; th[nt] = $4 }
    $1 == "key" && $3 == "hold" { hp[++nh] = $2; hk[nh] = $4 }
    $1 == "key" && $3 == "release" { hr[nh] = $2 }
    END {
      bad = nh == 0
      if (nh == 0) print "  no key was held during the capture"
      for (i = 1; i <= nh; ++i) {
        found = 0
        for (j = 1; j <= nt; ++j) {
          if (te[j] < hp[i] - slack || ts[j] > hr[i] + slack) continue
          ++found
          match_ok = abs(ts[j] - hp[i]) <= slack && abs(te[j] - hr[i]) <= slack
          printf "  %s held %.3f-%.3f: tone %.3f-%.3f at %s Hz%s\n", hk[i], hp[i], hr[i], ts[j], te[j],
                 th[j], match_ok ? "" : " (not from the press to the release)"
          if (!match_ok) bad = 1
        }
        if (found != 1) {
          printf "  %s held %.3f-%.3f: %d tones\n", hk[i], hp[i], hr[i], found
          bad = 1
        }
      }
      exit bad
    }' "$1"
}

# Presses the keys of a key file: runs of text typed, the rest key by key.
press_key_file() {
  local file=$1 bytes i b text="" name
  read -r -a bytes <<<"$(od -An -v -tu1 "$file" | tr -s ' \n' ' ')"
  flush_text() {
    [ -n "$text" ] || return 0
    xdotool type --delay 60 -- "$text" </dev/null
    text=""
  }
  for ((i = 0; i < ${#bytes[@]}; ++i)); do
    b=${bytes[i]}
    if [ "$b" -ge 32 ] && [ "$b" -le 126 ]; then
      text+=$(printf "\\$(printf %03o "$b")")
      continue
    fi
    flush_text
    case $b in
      13) name=Return ;; 8) name=BackSpace ;; 9) name=Tab ;; 27) name=Escape ;;
      0)
        i=$((i + 1))
        [ $i -lt ${#bytes[@]} ] || fail_step "$file ends after a 00h byte"
        name=$(scan_key "${bytes[i]}") || fail_step "$file: no key for the scan code ${bytes[i]}"
        ;;
      *)
        if [ "$b" -ge 1 ] && [ "$b" -le 26 ]; then
          name=ctrl+$(printf "\\$(printf %03o $((b + 96)))")
        else
          fail_step "$file: byte $b cannot be typed on DOSBox's keyboard"
        fi
        ;;
    esac
    xdotool key "$name" </dev/null
    sleep 0.06
  done
  flush_text
}

while IFS= read -r -u 3 line || [ -n "$line" ]; do
  lineno=$((lineno + 1))
  line=${line%$'\r'}
  step_words "$line"
  case $cmd in "" | "#"*) continue ;; esac
  log "$lineno: $line"
  case $cmd in
    type)
      need_dosbox
      key_time "type $rest"
      xdotool type --delay 60 -- "$rest" </dev/null
      ;;
    key)
      need_dosbox
      key_time "key $rest"
      # shellcheck disable=SC2086  # the keys are words
      xdotool key --delay 60 $rest </dev/null || fail_step "xdotool does not know these keys"
      ;;
    keys)
      need_dosbox
      file=$(resolve "$rest")
      [ -f "$file" ] || fail_step "no file $file"
      key_time "keys $rest"
      press_key_file "$file"
      ;;
    hold)
      need_dosbox
      read -r held seconds <<<"$rest"
      number_ok "${seconds:-x}"
      key_time "hold $rest"
      xdotool keydown "$held" </dev/null || fail_step "xdotool does not know the key $held"
      sleep "$seconds"
      xdotool keyup "$held" </dev/null
      key_time "release $held"
      ;;
    dos)
      need_dosbox
      screen_tool wait --window "$window" --glyphs "$glyphs" --out "$work/wait.cells" \
        --timeout 15 prompt
      new_screen "$work/wait.cells"
      focus
      key_time "dos $rest"
      xdotool type --delay 60 -- "$rest" </dev/null
      xdotool key Return </dev/null
      ;;
    wait)
      need_dosbox
      seconds=${rest%%[[:space:]]*}
      condition=${rest#"$seconds"}
      condition=${condition#"${condition%%[![:space:]]*}"}
      number_ok "$seconds"
      since=()
      [ -f "$out/last.cells" ] && since=(--since "$out/last.cells")
      screen_tool wait --window "$window" --glyphs "$glyphs" --out "$work/wait.cells" \
        --png "$out/last.png" --timeout "$seconds" "${since[@]+"${since[@]}"}" -- "$condition"
      new_screen "$work/wait.cells"
      ;;
    sleep)
      number_ok "$rest"
      # In the background: a signal (the time limit) ends the wait at once.
      sleep "$rest" >/dev/null 2>&1 &
      sleep_pid=$!
      wait $sleep_pid
      sleep_pid=""
      ;;
    screen | snap)
      need_dosbox
      fault=()
      if [ "$cmd" = screen ] && [ "$torn" != 0 ]; then
        fault=(--torn "$torn")
        torn=0
      fi
      screen_tool "$cmd" --window "$window" --glyphs "$glyphs" --out "$out/$rest.cells" \
        --png "$out/$rest.png" "${fault[@]+"${fault[@]}"}"
      new_screen "$out/$rest.cells"
      ;;
    check)
      [ -f "$out/last.cells" ] || fail_step "no screen has been read yet"
      since=()
      [ -f "$out/previous.cells" ] && since=(--since "$out/previous.cells")
      screen_tool check --glyphs "$glyphs" "${since[@]+"${since[@]}"}" "$out/last.cells" -- "$rest"
      ;;
    expect)
      [ -f "$out/last.cells" ] || fail_step "no screen has been read yet"
      read -r file rows <<<"$rest"
      file=$(resolve "$file")
      [ -f "$file" ] || fail_step "no file $file"
      range=()
      [ -n "$rows" ] && range=(--rows "$rows")
      screen_tool compare --glyphs "$glyphs" "${range[@]+"${range[@]}"}" "$file" "$out/last.cells"
      ;;
    match)
      need_dosbox
      read -r seconds name file rows <<<"$rest"
      number_ok "$seconds"
      [ -n "$file" ] || fail_step "match SECS NAME FILE [FROM-TO]"
      file=$(resolve "$file")
      [ -f "$file" ] || fail_step "no file $file"
      range=()
      [ -n "$rows" ] && range=(--rows "$rows")
      rm -f "$out/$name.cells"
      output=$("$kbscreen" wait --window "$window" --glyphs "$glyphs" --out "$out/$name.cells" \
        --png "$out/$name.png" --timeout "$seconds" --like "$file" "${range[@]+"${range[@]}"}" </dev/null 2>&1)
      status=$?
      echo "$output" | sed 's/^/  /' >> "$out/run.log"
      [ -f "$out/$name.cells" ] || fail_step "$output"
      new_screen "$out/$name.cells"
      if [ $status -ne 0 ]; then
        failed_matches=$((failed_matches + 1))
        echo "FAIL: $steps:$lineno: $line"
        echo "$output" | sed 's/^kbscreen: //; s/^/  /'
      fi
      ;;
    worms)
      read -r base animated rows <<<"$rest"
      for name in "$base" "$animated"; do
        [ -n "$name" ] && [ -f "$out/$name.cells" ] || fail_step "no screen '$name' read in this run"
      done
      range=()
      [ -n "$rows" ] && range=(--rows "$rows")
      screen_tool worms --glyphs "$glyphs" "${range[@]+"${range[@]}"}" "$out/$base.cells" \
        "$out/$animated.cells"
      ;;
    capture)
      need_dosbox
      read -r what name trim <<<"$rest"
      if [ "$what" = start ]; then
        [ -z "$capture_start" ] || fail_step "a capture is running already"
        ls "$captures" > "$work/captures.before"
        : > "$work/capture.keys"
        capture_start=$EPOCHREALTIME
        xdotool key ctrl+F6 </dev/null
      else
        [ -n "$capture_start" ] || fail_step "no capture is running"
        key_time "capture stop"
        xdotool key ctrl+F6 </dev/null
        capture_start=""
        wav=""
        for ((i = 0; i < 50; ++i)); do
          new=$(ls "$captures" | grep -vxF -f "$work/captures.before" | grep -i '\.wav$' | head -n 1)
          if [ -n "$new" ] && wav_complete "$captures/$new"; then
            wav=$captures/$new
            break
          fi
          sleep 0.1
        done
        [ -n "$wav" ] || fail_step "DOSBox wrote no complete capture within 5 s"
        cp "$wav" "$out/$name.wav"
        screen_tool tones --out "$out/$name.tones" --trim-start "${trim:-0}" \
          --trim-end "${trim:-0}" --extra "$work/capture.keys" "$out/$name.wav"
      fi
      ;;
    tone)
      read -r name spec <<<"$rest"
      # shellcheck disable=SC2086
      screen_tool tone "$out/$name.tones" $spec
      ;;
    tones)
      read -r name spec <<<"$rest"
      # shellcheck disable=SC2086
      screen_tool sequence "$out/$name.tones" $spec
      ;;
    keytones)
      read -r name slack <<<"$rest"
      [ -f "$out/$name.tones" ] || fail_step "no capture $name"
      matched=$(key_tones "$out/$name.tones" "${slack:-0.1}")
      status=$?
      log "$matched"
      [ $status -eq 0 ] || fail_step "the keys held did not give one tone each, from press to release"
      ;;
    silent)
      screen_tool silent "$out/$rest.tones"
      ;;
    exit)
      need_dosbox
      screen_tool wait --window "$window" --glyphs "$glyphs" --out "$work/wait.cells" \
        --timeout 15 prompt
      xdotool type --delay 60 exit </dev/null
      xdotool key Return </dev/null
      for ((i = 0; i < 100; ++i)); do
        kill -0 "$dosbox_pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -0 "$dosbox_pid" 2>/dev/null && fail_step "DOSBox did not end within 10 s"
      wait "$dosbox_pid" 2>/dev/null
      dosbox_pid=""
      remember_pids
      ;;
  esac
done 3< "$steps"

if [ -n "$dosbox_pid" ]; then
  log "stopping DOSBox (the steps did not end it)"
  stop_pid "$dosbox_pid"
  dosbox_pid=""
  remember_pids
fi
if [ -n "$drive_out" ]; then
  rm -rf "$drive_out"
  mkdir -p "$drive_out"
  cp -R "$drive"/. "$drive_out"/
fi
if [ $failed_matches -gt 0 ]; then
  log "FAIL: $failed_matches screens not as expected ($steps)"
  exit 1
fi
log "PASS: $lineno lines of $steps"
exit 0
