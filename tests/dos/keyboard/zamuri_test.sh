#!/bin/bash
# zamuri on DOSBox's real keyboard and screen: installed with an interval of
# one second by a batch file that then shows a known screen (CLS, TYPE of a
# text), no key for a few seconds: the worms are on the screen, over the
# text and nothing else; then a key: the screen is back as it was, and the
# key reached COMMAND.COM. Last, ZAMURI again removes the copy.
#
#   zamuri_test.sh KBSCREEN KBTEST.COM ZAMURI.COM GLYPHS
#
# KB_ZAMURI_OUT=DIR keeps the screens read (cells and pictures) there.
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 4 ] || { echo "usage: $0 KBSCREEN KBTEST.COM ZAMURI.COM GLYPHS" >&2; exit 2; }
kbscreen=$1 kbtest=$2 zamuri=$3 glyphs=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/keyboard-zamuri.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ ! -f "$zamuri" ]; then
  echo "FAIL: no $zamuri (build it: make dos)"
  exit 1
fi

# The known screen: twenty lines of letters, digits, signs and dots (a
# dot is a wall to a worm) in rows 1-20, the prompt below them.
mkdir -p "$work/drive"
{
  for i in $(seq 1 20); do
    printf 'Line %02d: The worms eat text. 0123456789 abcdefghijklmnopqrstuvwxyz (+-*/=) %02d\r\n' \
      "$i" "$i"
  done
} > "$work/drive/SCREEN.TXT"
printf '@ECHO OFF\r\nZAMURI 1 > INSTALL.TXT\r\nCLS\r\nTYPE SCREEN.TXT\r\n' > "$work/drive/SHOW.BAT"
cp "$zamuri" "$work/drive/ZAMURI.COM"
# What TYPE shows after CLS, as the AX screen model draws it.
"$kbscreen" sim --out "$work/known.cells" "$work/drive/SCREEN.TXT" || exit 1

cat > "$work/zamuri.steps" <<STEPS
dos SHOW
# One second without a key starts the saver; the worms then move on every
# tick. A shot of the moving screen:
sleep 4
snap idle
# A key brings the screen back at once and goes on to DOS; the saver
# starts again a second after the key's release, long after this shot.
key x
sleep 0.3
snap after
expect $work/known.cells 1-20
check has C:\\>x
# While idle, rows 1-20 showed the text with the worms over it, changed
# only as worms change cells.
worms after idle 1-20
# Keys keep the saver off while ZAMURI is typed; it removes the copy.
key BackSpace
type ZAMURI
key Return
wait 10 has 解放しました
STEPS
"$here/run_keyboard.sh" -s "$kbscreen" -k "$kbtest" -f "$work/drive" -g "$glyphs" \
  -o "${KB_ZAMURI_OUT:-$work/out}" "$work/zamuri.steps"
