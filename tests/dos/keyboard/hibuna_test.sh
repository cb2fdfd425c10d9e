#!/bin/bash
# hibuna on DOSBox's real keyboard and speaker: installed at the prompt, then
# Esc, Enter, A and space, each held for 0.15 s (less than the 250 ms repeat
# delay hibuna sets), recorded at 48000 Hz so that Esc's 9.3 kHz is
# resolved: one tone each, at 1193182 Hz / ((scan code + 3) x 32), from the
# key's press to its release. After a second HIBUNA has removed the copy,
# the same keys are silent.
#
#   hibuna_test.sh KBSCREEN KBTEST.COM HIBUNA.COM GLYPHS
#
# KB_HIBUNA_OUT=DIR keeps the screens and the captures (WAV, tone reports)
# there.
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 4 ] || { echo "usage: $0 KBSCREEN KBTEST.COM HIBUNA.COM GLYPHS" >&2; exit 2; }
kbscreen=$1 kbtest=$2 hibuna=$3 glyphs=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/keyboard-hibuna.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ ! -f "$hibuna" ]; then
  echo "FAIL: no $hibuna (build it: make dos)"
  exit 1
fi
mkdir -p "$work/drive"
cp "$hibuna" "$work/drive/HIBUNA.COM"

# The divisors, (scan code + 3) x 32, and their pitches, 1193182 Hz over
# the divisor: Esc 01h 128, Enter 1Ch 992, A 1Eh 1056, space 39h 1920.
esc=$(awk 'BEGIN { printf "%.1f", 1193182 / 128 }')
enter=$(awk 'BEGIN { printf "%.1f", 1193182 / 992 }')
a=$(awk 'BEGIN { printf "%.1f", 1193182 / 1056 }')
space=$(awk 'BEGIN { printf "%.1f", 1193182 / 1920 }')

# The four keys, each held alone, with pauses that keep their tones apart.
presses='sleep 0.8
hold Escape 0.15
sleep 0.6
hold Return 0.15
sleep 0.6
hold a 0.15
sleep 0.6
hold space 0.15
sleep 0.8'

cat > "$work/hibuna.steps" <<STEPS
dos HIBUNA
wait 10 has 常駐しました
# The install message has no line end: a fresh screen for the prompt.
type CLS
key Return
wait 10 prompt
# The capture's hotkey (ctrl+F6) sounds Ctrl's own tone: the ends are cut.
capture start
${presses}
capture stop keys 0.4
tones keys $esc $enter $a $space
tone keys $esc 3 0.1
tone keys $enter 3 0.1
tone keys $a 3 0.1
tone keys $space 3 0.1
keytones keys
# Removal: the 30-byte message, and then the keys make no sound.
key Escape
type HIBUNA
key Return
wait 10 has 解放しました
capture start
${presses}
capture stop quiet 0.4
silent quiet
STEPS
"$here/run_keyboard.sh" -a 48000 -s "$kbscreen" -k "$kbtest" -f "$work/drive" -g "$glyphs" \
  -o "${KB_HIBUNA_OUT:-$work/out}" "$work/hibuna.steps"
