#!/bin/bash
# One key file, two machines: the keys pressed on DOSBox's keyboard into
# REKOMA.COM and the same keys given to rekoma on the simulated machine must
# leave the same screen (the sim's console output through the AX screen
# model, placed where rekoma starts on DOSBox's screen: row 3, under the
# command that started it).
#
#   sim_screen_test.sh SIM_REPLAY KBSCREEN KBTEST.COM REKOMA.COM GLYPHS
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 5 ] || { echo "usage: $0 SIM_REPLAY KBSCREEN KBTEST.COM REKOMA.COM GLYPHS" >&2; exit 2; }
replay=$1 kbscreen=$2 kbtest=$3 rekoma=$4 glyphs=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/keyboard-sim.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ ! -f "$rekoma" ]; then
  echo "FAIL: no $rekoma (build it: make dos)"
  exit 1
fi

# Typed text, two Lefts, BackSpace, Ins and a character in insert mode.
printf 'echo abc\0K\0K\b\0Rx' > "$work/typed.keys"
mkdir -p "$work/sim.c"
"$replay" --program rekoma --name 'C:\REKOMA.COM' --keys "$work/typed.keys" \
  --env 'COMSPEC=Z:\COMMAND.COM' --env 'PATH=Z:\' --drive "$work/sim.c" \
  --date "$(date +%Y-%m-%d)" --time "$(date +%H:%M:%S)" --status "$work/sim.status" \
  > "$work/sim.out" 2> "$work/sim.err"
# The keys run out while rekoma waits for more: what it showed until then.
if [ "$(cat "$work/sim.status")" != "failure: keys exhausted" ]; then
  echo "FAIL: the sim run ended otherwise: $(cat "$work/sim.status")"
  cat "$work/sim.err"
  exit 1
fi
"$kbscreen" sim --row 3 --out "$work/sim.cells" "$work/sim.out" || exit 1

cat > "$work/typed.steps" <<STEPS
dos REKOMA
wait 10 rowhas 4 ＲＥＫＯＭＡ
keys $work/typed.keys
wait 10 has echo xbc
screen typed
expect $work/sim.cells 3-25
key ctrl+c
type QUIT
key Return
wait 10 last C:\\>
check has 保存せずに終了しました
STEPS
"$here/run_keyboard.sh" -s "$kbscreen" -k "$kbtest" -f "$rekoma" -g "$glyphs" \
  -o "$work/out" "$work/typed.steps"
