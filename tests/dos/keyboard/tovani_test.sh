#!/bin/bash
# tovani on DOSBox's real keyboard: a fixture opened by its typed name,
# Ctrl-C typed in the command loop shows the command help and the program
# goes on, then Q and ESC leave it. The screens DOSBox shows must be the ones
# the sim's screen model shows for the same keys (the dump, and the help
# after Ctrl-C), read as DOSBox's console reads them: it erases the whole
# screen for every ESC[0J, which tovani sends at each command prompt.
#
#   tovani_test.sh SIM_REPLAY KBSCREEN KBTEST.COM TOVANI.COM GLYPHS
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 5 ] || { echo "usage: $0 SIM_REPLAY KBSCREEN KBTEST.COM TOVANI.COM GLYPHS" >&2; exit 2; }
replay=$1 kbscreen=$2 kbtest=$3 tovani=$4 glyphs=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/keyboard-tovani.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ ! -f "$tovani" ]; then
  echo "FAIL: no $tovani (build it: make dos)"
  exit 1
fi

mkdir -p "$work/drive"
# Text, control bytes, half-width katakana and a kanji pair across 256+ bytes.
{
  printf 'Tovani on a real keyboard.\r\n'
  printf '\x01\x02\x7f\x80 \xb1\xb2\xb3 \x93\xfa\x96\x7b end\r\n'
  for i in $(seq 1 12); do printf 'line %02d of the sample file\r\n' "$i"; done
} > "$work/drive/SAMPLE.TXT"
touch -d '1991-03-18 09:05:00' "$work/drive/SAMPLE.TXT"  # the information line shows it

# The sim's screens for the same keys: the keys run out where the next ones
# would be typed on DOSBox, and what was shown until then is the screen.
sim_screen() {  # NAME KEYS
  printf '%b' "$2" > "$work/$1.keys"
  rm -rf "$work/sim.c" && cp -rp "$work/drive" "$work/sim.c"
  "$replay" --program tovani --name 'C:\TOVANI.COM' --keys "$work/$1.keys" \
    --env 'COMSPEC=Z:\COMMAND.COM' --env 'PATH=Z:\' --drive "$work/sim.c" \
    --date "$(date +%Y-%m-%d)" --time "$(date +%H:%M:%S)" --status "$work/$1.status" \
    > "$work/$1.out" 2> "$work/$1.err"
  if [ "$(cat "$work/$1.status")" != "failure: keys exhausted" ]; then
    echo "FAIL: the sim run $1 ended otherwise: $(cat "$work/$1.status")"
    cat "$work/$1.err"
    exit 1
  fi
  "$kbscreen" sim --console dosbox --out "$work/$1.cells" "$work/$1.out" || exit 1
}
sim_screen dump 'SAMPLE.TXT\r'
sim_screen help 'SAMPLE.TXT\r\x03'
sim_screen info 'SAMPLE.TXT\r\x03xi'

cat > "$work/tovani.steps" <<STEPS
dos TOVANI
wait 10 has Tovani V1.08(D)
type SAMPLE.TXT
key Return
# Each command prompt erases the screen on DOSBox: what shows is what the
# sim shows when it is read so.
wait 10 lacks ワイルド文字
screen dump
expect $work/dump.cells 1-25
key ctrl+c
wait 10 has <BREAK>:ヘルプ表示
screen help
expect $work/help.cells 1-25
# The program goes on: a key brings the dump back, I shows the file's
# size and time stamp as DOS found them, Q leaves the file, ESC ends.
key x
wait 10 lacks <BREAK>:ヘルプ表示
key i
wait 10 has SIZE=
screen info
expect $work/info.cells 1-25
key x
key q
wait 10 has ワイルド文字
key Escape
wait 10 prompt
STEPS
"$here/run_keyboard.sh" -s "$kbscreen" -k "$kbtest" -f "$work/drive" -f "$tovani" -g "$glyphs" \
  -o "$work/out" "$work/tovani.steps"
