#!/bin/bash
# The key that wakes zamuri's screen reaches DOS whole, beside hibuna, at
# the speed users run DOSBox at. Both programs are installed in ORDER
# (zamuri-first: zamuri, then hibuna, whose handler then reads each byte
# before zamuri's; hibuna-first: the other way round) with DOSBox at CYCLES
# ("auto", "fixed 3000"). Then, for each waking key, a known screen (CLS and
# the TYPE of a text), no key for a few seconds (the worms are on it), the
# key, and the screen:
#
#   x          an ordinary letter: C:\>x
#   keypad /   a prefixed key (E0 35): C:\>/ (its code twice would type //)
#   Up         a prefixed key (E0 48): the line typed last (the code twice
#              recalls the one before it)
#   Pause      E1 1D 45: the BIOS pauses until the next key, which it takes
#              for itself: of x, y and z typed then, yz arrive (with the E1
#              lost, 1Dh would leave Ctrl held and 45h switch NumLock on:
#              KBTEST FLAGS shows the BIOS's shift flags as they were before)
#
# After each key the text's rows are exactly as before the worms came (as
# the screen looks: DOSBox has no other way to show them) and the prompt's
# row shows what the key did.
#
#   zamuri_wake_test.sh KBSCREEN KBTEST.COM ZAMURI.COM HIBUNA.COM GLYPHS ORDER CYCLES
#
# KB_WAKE_OUT=DIR keeps the screens read (cells and pictures) there.
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 7 ] || {
  echo "usage: $0 KBSCREEN KBTEST.COM ZAMURI.COM HIBUNA.COM GLYPHS zamuri-first|hibuna-first CYCLES" >&2
  exit 2
}
kbscreen=$1 kbtest=$2 zamuri=$3 hibuna=$4 glyphs=$5 order=$6 cycles=$7
for f in "$zamuri" "$hibuna"; do
  [ -f "$f" ] || { echo "FAIL: no $f (build it: make dos)"; exit 1; }
done
case $order in
  zamuri-first) first="ZAMURI 3 > Z.TXT" second="HIBUNA > H.TXT" ;;
  hibuna-first) first="HIBUNA > H.TXT" second="ZAMURI 3 > Z.TXT" ;;
  *) echo "$0: ORDER is zamuri-first or hibuna-first, not $order" >&2; exit 2 ;;
esac
work=$(mktemp -d "${TMPDIR:-/tmp}/keyboard-wake.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The known screen: twenty lines of letters, digits, signs and dots in rows
# 1-20, the prompt below them. zamuri waits three seconds: long enough for
# the runner to see the prompt, short enough for a test.
mkdir -p "$work/drive"
for i in $(seq 1 20); do
  printf 'Line %02d: The worms eat text. 0123456789 abcdefghijklmnopqrstuvwxyz (+-*/=) %02d\r\n' \
    "$i" "$i"
done > "$work/drive/SCREEN.TXT"
printf '@ECHO OFF\r\nCLS\r\nTYPE SCREEN.TXT\r\n' > "$work/drive/SHOW.BAT"
printf '@ECHO OFF\r\n%s\r\n%s\r\n' "$first" "$second" > "$work/drive/SETUP.BAT"
cp "$zamuri" "$work/drive/ZAMURI.COM"
cp "$hibuna" "$work/drive/HIBUNA.COM"
cp "$kbtest" "$work/drive/KBTEST.COM"
"$kbscreen" sim --out "$work/known.cells" "$work/drive/SCREEN.TXT" || exit 1

# One waking key: the known screen, the worms over it, KEYS, the screen.
wake() {  # NAME KEYS...
  local name=$1
  shift
  cat <<STEPS
# ---- $name
dos SHOW
wait 10 last C:\\>
snap $name-before
expect $work/known.cells 1-20
sleep 4.5
snap $name-idle
worms $name-before $name-idle 1-20
key $*
sleep 0.5
screen $name-after
expect $work/known.cells 1-20
STEPS
}

{
  echo "dos KBTEST FLAGS"
  echo "wait 10 has shift flags 00"
  echo "dos SETUP"
  echo "wait 10 prompt"
  wake letter x
  echo "check last C:\\>x"
  echo "key BackSpace"
  wake slash KP_Divide
  echo "check last C:\\>/"
  echo "key BackSpace"
  # Two lines typed last, REM ONE and SHOW: Up recalls SHOW.
  echo "dos REM ONE"
  wake up Up
  echo "check last C:\\>SHOW"
  echo "key BackSpace BackSpace BackSpace BackSpace"
  wake pause Pause
  echo "check last C:\\>"
  echo "type xyz"
  echo "wait 5 last C:\\>yz"
  echo "key BackSpace BackSpace"
  echo "dos KBTEST FLAGS"
  echo "wait 10 has shift flags 00"
} > "$work/wake.steps"
"$here/run_keyboard.sh" -s "$kbscreen" -k "$kbtest" -f "$work/drive" -g "$glyphs" -c "$cycles" \
  -o "${KB_WAKE_OUT:-$work/out}" "$work/wake.steps"
