#!/usr/bin/env bash
# tovani's string search, measured (run by hand: make bench; never by the
# tests). On Linux, files of 100 MB and 1 GB in the page cache and a sparse
# file (a 4 GB hole, then 100 MB of text): whole runs of tovani (start-up,
# screens and the key that leaves included) against `grep -c -F` and
# ripgrep (`rg -c`) in the C locale and against the machine's limit, a read
# of the file in 32 KB pieces with memchr (bench_limit), for F and S texts
# at the file's end and absent, in ASCII and in kanji. Runs of the four are
# interleaved; the figures are medians, the ratios tovani's time to the
# other's (above 1 is slower). In DOSBox at fixed cycles (20,000 and
# 10,000), the DOS build's F and S for theremin and 日本人 over a 32 MB
# file, in MB per emulated second (the emulated machine's timer ticks,
# TICKS.COM, before and after the run).
#
# Every run is checked: tovani must end where the text is (its block and
# INDEX) or with NOT FOUND, grep and ripgrep must count what the file holds;
# anything else stops the script with status 1.
#
#   bench/search.sh [TOVANI [TOVANI.COM]]
#
#   SIZES="100 1024"  the Linux files, in MB
#   RUNS=7            runs of each program a case
#   SPARSE=0          leaves the sparse file out
#   DOSBOX=0          leaves DOSBox out; DOSBOX_MB=32 its file; CYCLES="20000 10000"
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tovani=${1:-$top/build/host/tovani}
com=${2:-$top/build/dos/TOVANI.COM}
limit=$top/build/bench/bench_limit
ticks=$top/build/dos-tests/TICKS.COM
runs=${RUNS:-7}
sizes=${SIZES:-100 1024}
dosbox_mb=${DOSBOX_MB:-32}
cycles_list=${CYCLES:-20000 10000}
for program in "$tovani" "$limit"; do
  [ -x "$program" ] || { echo "search.sh: no $program (make build)" >&2; exit 1; }
done
for tool in grep rg perl; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "search.sh: $tool is missing (scripts/install-deps.sh test)" >&2; exit 1; }
done
work=$(mktemp -d /tmp/ax-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The texts, in Shift-JIS for the files, grep and DOS; tovani on Linux reads
# its keys in the terminal's UTF-8.
kanji=$'\x93\xfa\x96\x7b\x90\x6c'        # 日本人, once at the file's end
kanji_absent=$'\x93\xfa\x96\x7b\x92\x83'  # 日本茶, nowhere (the file has 日本語)

# Lines of words, kanji and half-width katakana among them, as a user's
# files hold them: 16 MB, repeated to each size. At 64 bytes before the end,
# " theremin 日本人 ", the two texts that stand once.
tail_text=" theremin $kanji "
echo "making the files in $work ..."
perl -e '
  srand(7);
  my @w = (qw(alpha beta gamma delta epsilon the of and to in is that search block
              patch window memory), "\x93\xfa\x96\x7b\x8c\xea", "\xb6\xc0\xb6\xc5");
  my $s = "";
  while (length($s) < (16 << 20)) {
    $s .= join(" ", map { $w[int(rand(@w))] } 1 .. 12) . "\r\n";
  }
  print substr($s, 0, 16 << 20);' > "$work/base"
make_file() {  # NAME MB: MB of the base text, the tail text 64 bytes before the end
  local name=$1 mb=$2 i
  for ((i = 0; i < (mb + 15) / 16; ++i)); do cat "$work/base"; done > "$work/$name"
  truncate -s $((mb << 20)) "$work/$name"
  printf '%s' "$tail_text" |
    dd of="$work/$name" bs=1 seek=$(((mb << 20) - 64)) conv=notrunc status=none
}

now_ns() { date +%s%N; }
median() { sort -n | awk '{a[NR] = $1} END {printf "%.1f", a[int((NR + 1) / 2)] / 1e6}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

# Where tovani's run ended: "BLOCK INDEX" of the last match shown, or
# "NOT FOUND".
ended_at() {
  LC_ALL=C tr '\033' '\n' < "$1" | awk '
    /^\[0?1;56H[0-9]/ { sub(/^\[0?1;56H/, ""); sub(/[^0-9].*/, ""); block = $0 }
    /^\[0?23;0?1HINDEX=/ { sub(/.*INDEX=/, ""); at = block " " substr($0, 1, 2) }
    /NOT FOUND/ { at = "NOT FOUND" }
    END { print at }'
}

# Where a text at file offset $1 is shown: its block and its offset there.
place() { printf '%d %02X' $(($1 / 256 + 1)) $(($1 % 256)); }

# A pattern for ripgrep: every byte as an escape, Unicode off, so that a
# Shift-JIS text is bytes to it as to grep.
rg_pattern() { printf '(?-u)'; printf '%s' "$1" | od -An -tx1 -v | tr -s ' \n' ' ' | sed 's/ \([0-9a-f][0-9a-f]\)/\\x\1/g; s/ //g'; }

# One case, RUNS times interleaved: FILE LABEL COMMAND TEXT EXPECTED COUNT
#   COMMAND f or s; TEXT in Shift-JIS; EXPECTED as ended_at says it;
#   COUNT the lines grep and ripgrep must count.
measure() {
  local file=$1 label=$2 command=$3 text=$4 expected=$5 count=$6
  local flags=-cF rg_flags=-c typed t0 t1 got r
  [ "$command" = s ] && flags=-ciF rg_flags="-c -i"
  typed=$(printf '%s' "$text" | iconv -f CP932 -t UTF-8)
  printf '%s\r\033q\033' "$command$typed" > "$work/keys"
  local pattern
  pattern=$(rg_pattern "$text")
  : > "$work/t.tovani"; : > "$work/t.limit"; : > "$work/t.grep"; : > "$work/t.rg"
  for ((r = 0; r < runs; ++r)); do
    t0=$(now_ns)
    (cd "$work" && LC_ALL=C.UTF-8 "$tovani" "$file" < keys > out)
    t1=$(now_ns); echo $((t1 - t0)) >> "$work/t.tovani"
    got=$(ended_at "$work/out")
    if [ "$got" != "$expected" ]; then
      echo "search.sh: tovani ended at \"$got\" for $label in $file, not at \"$expected\"" >&2
      exit 1
    fi
    t0=$(now_ns); "$limit" "$work/$file" 32768 > /dev/null; t1=$(now_ns)
    echo $((t1 - t0)) >> "$work/t.limit"
    t0=$(now_ns); got=$(LC_ALL=C grep $flags -- "$text" "$work/$file" || true); t1=$(now_ns)
    echo $((t1 - t0)) >> "$work/t.grep"
    [ "$got" = "$count" ] || { echo "search.sh: grep counted $got for $label, not $count" >&2; exit 1; }
    t0=$(now_ns); got=$(LC_ALL=C rg $rg_flags -- "$pattern" "$work/$file" || true); t1=$(now_ns)
    echo $((t1 - t0)) >> "$work/t.rg"
    [ "${got:-0}" = "$count" ] ||
      { echo "search.sh: ripgrep counted ${got:-0} for $label, not $count" >&2; exit 1; }
  done
  local ms_tovani ms_limit ms_grep ms_rg
  ms_tovani=$(median < "$work/t.tovani") ms_limit=$(median < "$work/t.limit")
  ms_grep=$(median < "$work/t.grep") ms_rg=$(median < "$work/t.rg")
  printf '%-28s %8s %8s %8s %8s %8s %8s %8s\n' "$label" "$ms_tovani" "$ms_limit" "$ms_grep" \
    "$ms_rg" "$(ratio "$ms_tovani" "$ms_limit")" "$(ratio "$ms_tovani" "$ms_grep")" \
    "$(ratio "$ms_tovani" "$ms_rg")"
}

header() {
  printf '\n%s\n' "$1"
  printf '%-28s %8s %8s %8s %8s %8s %8s %8s\n' "" "tovani" "limit" "grep -F" "rg" \
    "/limit" "/grep" "/rg"
}

# The Linux cases over one file whose text ends `mb` MB after `before`
# bytes (a hole in front of it, or nothing).
linux_cases() {
  local file=$1 mb=$2 before=$3
  local at=$((before + (mb << 20) - 64 + 1))
  measure "$file" "F, ASCII at the end" f theremin "$(place $at)" 1
  measure "$file" "F, ASCII absent" f windows "NOT FOUND" 0
  measure "$file" "F, kanji at the end" f "$kanji" "$(place $((at + 9)))" 1
  measure "$file" "F, kanji absent" f "$kanji_absent" "NOT FOUND" 0
  measure "$file" "S, either case at the end" s THEREMIN "$(place $at)" 1
  measure "$file" "S, either case absent" s WINDOWS "NOT FOUND" 0
}

echo "Linux: $tovani; milliseconds a whole run, median of $runs"
for mb in $sizes; do
  name=B$mb.TXT
  make_file "$name" "$mb"
  cat "$work/$name" > /dev/null  # into the page cache
  header "$name: $mb MB in the page cache"
  linux_cases "$name" "$mb" 0
  rm -f "$work/$name"
done

if [ "${SPARSE:-1}" != 0 ]; then
  make_file S100.TXT 100
  truncate -s 4G "$work/SPARSE.TXT"
  cat "$work/S100.TXT" >> "$work/SPARSE.TXT"
  rm -f "$work/S100.TXT"
  cat "$work/SPARSE.TXT" > /dev/null
  header "SPARSE.TXT: a 4 GB hole, then 100 MB of text ($(du -m "$work/SPARSE.TXT" | cut -f1) MB on the disk)"
  linux_cases SPARSE.TXT 100 $((4 << 30))
  rm -f "$work/SPARSE.TXT"
fi
echo "(limit: $limit, 32 KB reads and memchr; grep and rg in the C locale)"

if [ "${DOSBOX:-1}" = 0 ]; then
  echo "DOSBox: left out (DOSBOX=0)"
  exit 0
fi
if ! command -v dosbox >/dev/null 2>&1; then
  echo "DOSBox: not installed, not measured"
  exit 0
fi
for f in "$com" "$ticks"; do
  [ -f "$f" ] || { echo "DOSBox: no $f (make build)"; exit 0; }
done
make_file D.TXT "$dosbox_mb"
at=$(((dosbox_mb << 20) - 64 + 1))
printf '\nDOSBox: %s over %d MB, MB per emulated second (timer ticks)\n' "$com" "$dosbox_mb"
printf '%-28s' ""
for cycles in $cycles_list; do printf ' %14s' "$cycles cycles"; done
printf '\n'
dos_case() {  # LABEL COMMAND TEXT EXPECTED
  local label=$1 command=$2 text=$3 expected=$4 cycles t0 t1 got
  printf '%s%s\r\033q\033' "$command" "$text" > "$work/dos.keys"
  # Padded by the columns the label takes: a kanji two, in three bytes.
  local kanji_bytes
  kanji_bytes=$(printf '%s' "$label" | LC_ALL=C tr -d '\000-\177' | wc -c)
  printf '%-*s' $((28 + kanji_bytes / 3)) "$label"
  for cycles in $cycles_list; do
    rm -rf "$work/drive"
    "$top/tests/dos/run_dosbox.sh" -C "fixed $cycles" -t 900 -m 65536 -k "$work/dos.keys" \
      -f "$work/D.TXT" -f "$ticks" -c 'TICKS > T0.TXT' -a 'TICKS > T1.TXT' -d "$work/drive" \
      -o "$work/dos.out" "$com" D.TXT > /dev/null
    got=$(ended_at "$work/dos.out")
    if [ "$got" != "$expected" ]; then
      echo >&2
      echo "search.sh: TOVANI.COM ended at \"$got\" for $label, not at \"$expected\"" >&2
      exit 1
    fi
    t0=$(tr -d '\r\n' < "$work/drive/T0.TXT") t1=$(tr -d '\r\n' < "$work/drive/T1.TXT")
    awk -v mb="$dosbox_mb" -v t=$((t1 - t0)) \
      'BEGIN {printf(" %9.1f MB/s", (t > 0 ? mb / (t / 18.2065) : 0))}'
  done
  printf '\n'
}
dos_case "F theremin" f theremin "$(place $at)"
dos_case "S theremin" s theremin "$(place $at)"
dos_case "F $(printf '%s' "$kanji" | iconv -f CP932 -t UTF-8)" f "$kanji" "$(place $((at + 9)))"
dos_case "S $(printf '%s' "$kanji" | iconv -f CP932 -t UTF-8)" s "$kanji" "$(place $((at + 9)))"
echo "(DOSBox's normal core at fixed cycles; the whole run, open and leave included)"
