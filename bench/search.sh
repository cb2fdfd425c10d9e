#!/usr/bin/env bash
# tovani's string search over a 4 MB file (SIZE_MB=100 for another size;
# DOSBOX=0 leaves DOSBox out) for a text it does not contain:
# the Linux build against grep -c of the same text on the same file, and
# the DOS build in DOSBox with the tests' configuration. Prints a table;
# run by hand (make bench), never by the tests.
#
#   bench/search.sh [TOVANI [TOVANI.COM]]
#
# A run opens the file, searches (F, or S with grep -i) from block 1 to
# the end, answers NOT FOUND's key prompt and leaves. "search" is that run
# less a run that only opens the file and leaves: the search alone. Linux
# figures are medians of RUNS runs (default 9) with the file in the page
# cache; DOSBox figures are one run each (DOSBox starts in about a second).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tovani=${1:-$top/build/host/tovani}
com=${2:-$top/build/dos/TOVANI.COM}
runs=${RUNS:-9}
size_mb=${SIZE_MB:-4}
work=$(mktemp -d /tmp/ax-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Text: lines of words, kanji and half-width katakana among them, as a
# user's files hold them.
echo "making a $size_mb MB file in $work ..."
perl -e '
  my $size = $ARGV[0] << 20;
  srand(7);
  my @w = (qw(alpha beta gamma delta epsilon the of and to in is that search block
              patch window memory), "\x93\xfa\x96\x7b\x8c\xea", "\xb6\xc0\xb6\xc5");
  my $s = "";
  while (length($s) < $size) {
    my $line = join(" ", map { $w[int(rand(@w))] } 1 .. 12);
    $s .= "$line\r\n";
  }
  print substr($s, 0, $size);' "$size_mb" > "$work/BIG.TXT"

now_ns() { date +%s%N; }

# Median milliseconds of `runs` runs of a command line.
median_ms() {
  local times=() t0 t1
  for _ in $(seq "$runs"); do
    t0=$(now_ns)
    eval "$1" >/dev/null
    t1=$(now_ns)
    times+=($(((t1 - t0) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}'
}

# The keys of a run: open BIG.TXT, the command and the text, a key for NOT
# FOUND, leave. Without a command: open and leave.
keys() {
  if [ -n "$1" ]; then printf 'big.txt\r%s%s\r q\033' "$1" "$2"; else printf 'big.txt\rq\033'; fi
}

cat "$work/BIG.TXT" >/dev/null  # into the page cache
printf '\n%-44s %9s %9s %9s %8s\n' "Linux: $tovani" "run ms" "search ms" "grep ms" "ratio"
(cd "$work" && keys "" "" > open.keys)
open_ms=$(median_ms "(cd '$work' && '$tovani' < open.keys)")
for c in "f zephyr" "f theremin" "s ZEPHYR" "s Theremin"; do
  command=${c%% *} text=${c#* }
  (cd "$work" && keys "$command" "$text" > run.keys)
  grep_flags=-cF
  [ "$command" = s ] && grep_flags=-ciF
  if (cd "$work" && grep $grep_flags "$text" BIG.TXT >/dev/null); then
    echo "BIG.TXT contains $text: the benchmark needs a text it does not contain" >&2
    exit 1
  fi
  run_ms=$(median_ms "(cd '$work' && '$tovani' < run.keys)")
  grep_ms=$(median_ms "grep $grep_flags '$text' '$work/BIG.TXT'; true")
  search_ms=$(awk -v a="$run_ms" -v b="$open_ms" 'BEGIN {printf "%.1f", a - b}')
  printf '%-44s %9s %9s %9s %7sx\n' "${command^^} $text (grep $grep_flags)" "$run_ms" "$search_ms" \
    "$grep_ms" "$(awk -v a="$run_ms" -v b="$grep_ms" 'BEGIN {printf "%.2f", a / b}')"
done
echo "(ratio: tovani's whole run, start and screens included, to grep's)"

if [ "${DOSBOX:-1}" = 0 ]; then
  echo "DOSBox: left out (DOSBOX=0)"
  exit 0
fi
if ! command -v dosbox >/dev/null 2>&1; then
  echo "DOSBox: not installed, not measured"
  exit 0
fi
[ -f "$com" ] || { echo "DOSBox: no $com (make dos)"; exit 0; }
dosbox_s() {  # seconds of one DOSBox run of TOVANI.COM with the key file $1
  local t0 t1
  t0=$(now_ns)
  "$top/tests/dos/run_dosbox.sh" -t 300 -k "$1" -f "$work/BIG.TXT" -o /dev/null "$com"
  t1=$(now_ns)
  awk -v n=$((t1 - t0)) 'BEGIN {printf "%.2f", n / 1e9}'
}
printf '\n%-44s %9s %9s\n' "DOSBox: $com" "run s" "search s"
open_s=$(dosbox_s "$work/open.keys")
for c in "f zephyr" "s ZEPHYR"; do
  command=${c%% *} text=${c#* }
  keys "$command" "$text" > "$work/run.keys"
  run_s=$(dosbox_s "$work/run.keys")
  printf '%-44s %9s %9s\n' "${command^^} $text" "$run_s" \
    "$(awk -v a="$run_s" -v b="$open_s" 'BEGIN {printf "%.2f", a - b}')"
done
echo "(DOSBox runs with cycles=max, as the tests run it; open and leave alone: $open_s s)"
