#!/usr/bin/env bash
# The fuzzing campaign over rekoma's and tovani's parsers and key streams.
#
#   tests/fuzz/campaign.sh [--runs N | --time SECONDS] [--jobs N] [TARGET...]
#       every target (or those named) for N inputs each (10^6 unless told),
#       or for SECONDS each; prints per target the inputs run, inputs a
#       second, coverage and findings. Exit status 1 when anything was found.
#   tests/fuzz/campaign.sh --short TARGET...
#       what make test runs: the target's corpus (seeds and old findings)
#       and a few thousand new inputs from a fixed seed.
#
# The fuzzer programs are build/fuzz/<target> (make host builds them). A
# campaign keeps what it learns in build/fuzz-work/<target>/corpus and
# starts from there next time, together with tests/fuzz/corpus/<target>;
# an input that fails is kept in build/fuzz-work/<target>/findings and its
# report in build/fuzz-work/<target>/log. A finding, once fixed, belongs in
# tests/fuzz/corpus/<target> as a regression case.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$root/build/fuzz
work=$root/build/fuzz-work
runs=1000000
seconds=""
short=false
short_runs=3000
jobs=$(nproc 2>/dev/null || echo 2)
targets=()

while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --time) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --short) short=true; shift ;;
    --bin) bin=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    -*) echo "campaign.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$here"/targets/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

# The longest input of each target: key streams of a few thousand keys,
# files of a few KB, the texts of the fields.
max_len() {
  case "$1" in
    rekoma_keys|tovani_keys) echo 4096 ;;
    rekoma_aliases|rekoma_history) echo 16384 ;;
    rekoma_options) echo 512 ;;
    tovani_format_block) echo 260 ;;
    tovani_search) echo 2048 ;;
    *) echo 256 ;;
  esac
}

# One target: libFuzzer, then a line of figures from its log.
run_target() {
  local target=$1
  local program=$bin/$target
  local dir=$work/$target
  local seeds=$here/corpus/$target
  if [ ! -x "$program" ]; then
    echo "$target: no fuzzer program $program (make host builds it)"
    return 1
  fi
  mkdir -p "$dir/findings" "$seeds"
  local corpus=$dir/corpus
  local limit=(-runs="$runs")
  local seed=()
  if $short; then
    rm -rf "$corpus" "$dir/findings"
    mkdir -p "$dir/findings"
    local count
    count=$(find "$seeds" -type f | wc -l)
    limit=(-runs=$((count + short_runs)))
    seed=(-seed=1)
  elif [ -n "$seconds" ]; then
    limit=(-max_total_time="$seconds")
  fi
  mkdir -p "$corpus"
  local dict=()
  [ -f "$here/dict/$target.dict" ] && dict=(-dict="$here/dict/$target.dict")
  local drive
  drive=$(mktemp -d "${TMPDIR:-/dev/shm}/ax-fuzz.XXXXXX" 2>/dev/null || mktemp -d)
  local status=0 started ended
  started=$(date +%s.%N)
  # No leak detection: the program code has no heap, and the home's own
  # allocations would have libFuzzer run inputs again to look for leaks.
  TMPDIR=$drive "$program" "${limit[@]}" "${seed[@]}" "${dict[@]}" -max_len="$(max_len "$target")" \
    -timeout=10 -rss_limit_mb=2048 -detect_leaks=0 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" "$corpus" "$seeds" > "$dir/log" 2>&1 || status=$?
  ended=$(date +%s.%N)
  rm -rf "$drive"

  local executed rate cov ft found
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  # Inputs a second over the whole run, start and corpus included (libFuzzer's
  # own figure counts whole seconds only).
  rate=$(awk -v n="${executed:-0}" -v a="$started" -v b="$ended" 'BEGIN { printf "%d", n / (b - a) }')
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$dir/log" | tail -1 || true)
  found=$(find "$dir/findings" -type f | wc -l)
  printf '%-22s inputs %9s  %6s/s  %-20s findings %s\n' "$target" "${executed:-?}" "${rate:-?}" \
    "${cov:-cov: ?}" "$found"
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    grep -m1 -E '==== FINDING|ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error' \
      "$dir/log" | sed "s|^|    $target: |" || true
    find "$dir/findings" -type f | sed "s|^|    input: |"
    echo "    log: $dir/log"
    return 1
  fi
}

echo "fuzzing: ${targets[*]}"
if $short; then
  echo "  corpus and $short_runs new inputs each (seed 1)"
elif [ -n "$seconds" ]; then
  echo "  $seconds s each, $jobs at a time"
else
  echo "  $runs inputs each, $jobs at a time"
fi

failed=0
outputs=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  out=$(mktemp)
  outputs+=("$out")
  (if run_target "$target" > "$out"; then echo 0 > "$out.rc"; else echo 1 > "$out.rc"; fi) &
done
wait
for out in "${outputs[@]}"; do
  cat "$out"
  [ "$(cat "$out.rc" 2>/dev/null || echo 1)" = 0 ] || failed=1
  rm -f "$out" "$out.rc"
done
exit $failed
