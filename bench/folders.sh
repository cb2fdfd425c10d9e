#!/usr/bin/env bash
# rekoma's start-up and commands in large folders, against an empty folder,
# DOS-name opens against plain opens (bench_lookup), and a listing of
# 30,000 names in memory (bench_listing). Prints a table of
# milliseconds; run by hand (make bench), never by the tests.
#
#   bench/folders.sh [REKOMA [BENCH_LOOKUP]]
#
# "fresh": the folder was changed just before, so its listing is read anew
# on each run; "settled": unchanged for a while, so a run reads it once.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rekoma=${1:-$top/build/host/rekoma}
lookup=${2:-$top/build/bench/bench_lookup}
listing=$(dirname "$lookup")/bench_listing
runs=${RUNS:-15}
commands=10
work=$(mktemp -d /tmp/ax-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "making the folders in $work ..."
mkdir -p "$work/empty" "$work/long/sub" "$work/prefix"
(cd "$work/long" && for i in $(seq -w 1 10000); do : >"longfilename_$i.txt"; done)
(cd "$work/prefix" && for i in $(seq 1 5000); do
  : >"$(printf 'report%02d_part%04d.txt' $((i % 50)) "$i")"
done)

now_ns() { date +%s%N; }

# Median milliseconds of `runs` runs of rekoma in $1 with keys $2; $3 is
# "fresh" to change the folder's parent listing before each run.
median_ms() {
  local dir=$1 keys=$2 mode=$3 times=() t0 t1
  for _ in $(seq "$runs"); do
    if [ "$mode" = fresh ]; then : >"$dir/../.changed" && rm -f "$dir/../.changed"; : >"$dir/.changed" && rm -f "$dir/.changed"; fi
    t0=$(now_ns)
    (cd "$dir" && printf '%b' "$keys" | COMSPEC=/bin/sh "$rekoma" >/dev/null)
    t1=$(now_ns)
    times+=($(((t1 - t0) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}'
}

some=$(printf 'true\\r%.0s' $(seq $commands))
row() {
  local label=$1 dir=$2 mode=$3 start many
  start=$(median_ms "$dir" 'QUIT\r' "$mode")
  many=$(median_ms "$dir" "${some}QUIT\\r" "$mode")
  printf '%-40s %12s %14s\n' "$label" "$start" \
    "$(awk -v a="$many" -v b="$start" -v n=$commands 'BEGIN {printf "%.1f", (a - b) / n}')"
}

printf '\n%-40s %12s %14s\n' "rekoma ($rekoma)" "start-up ms" "per command ms"
row "empty folder" "$work/empty" settled
row "10,000 long names, fresh" "$work/long" fresh
row "a subfolder of it, fresh" "$work/long/sub" fresh
touch -d '1 minute ago' "$work/long" "$work/long/sub" "$work/prefix" "$work"
row "a subfolder of it, settled" "$work/long/sub" settled
row "5,000 names sharing prefixes, fresh" "$work/prefix" fresh
touch -d '1 minute ago' "$work/prefix" "$work"
row "5,000 names sharing prefixes, settled" "$work/prefix" settled

if [ -x "$lookup" ]; then
  touch -d '1 minute ago' "$work/long"
  printf '\nopening a file in the folder of 10,000 names: DOS name against host path\n'
  "$lookup" "$work/long" 'LONGFI~1.TXT' 'LON~5000.TXT' 'LONGFILENAME_09999.TXT' 'SUB\..\LONGFI~9.TXT'
fi
if [ -x "$listing" ]; then
  printf '\na listing built and searched in memory\n'
  "$listing" 30000
fi
