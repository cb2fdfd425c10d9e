#!/usr/bin/env bash
# The floppy image of `make disk` in DOSBox: a 1.44 MB FAT12 image holding
# the DOS programs and README.TXT, mounted with imgmount as drive A:;
# REKOMA.COM started from A: with a key script ends as it does from C:,
# TOVANI.COM opens a file that is only on A:, and the resident programs
# install from A: and remove themselves again.
#
#   disk_test.sh MAKE_DISK README.TXT PROGRAM.COM...
set -u
here=$(cd "$(dirname "$0")" && pwd)
dos=$here/../dos
. "$dos/dosbox_common.sh"
require_dosbox
[ $# -ge 3 ] || { echo "usage: $0 MAKE_DISK README.TXT PROGRAM.COM..." >&2; exit 2; }
make_disk=$1 readme=$2
shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/ax-disk.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0
say() { echo "FAIL: $*"; fail=1; }

"$make_disk" "$work/DISK.IMG" "$readme" "$@" > /dev/null || { echo "FAIL: make-disk.sh"; exit 1; }
[ "$(stat -c %s "$work/DISK.IMG")" -eq 1474560 ] || say "the image is not 1440 KB"
listing=$(MTOOLS_SKIP_CHECK=1 mdir -i "$work/DISK.IMG" -b :: | sed 's|^::/||' | sort | tr '\n' ' ')
wanted=$(for f in "$@" "$readme"; do basename "$f"; done | sort | tr '\n' ' ')
[ "$listing" = "$wanted" ] || say "the image holds [$listing], not [$wanted]"
MTOOLS_SKIP_CHECK=1 minfo -i "$work/DISK.IMG" :: 2>/dev/null | grep -q 'FAT12\|fat_bits=12\|12-bit' ||
  MTOOLS_SKIP_CHECK=1 minfo -i "$work/DISK.IMG" :: | grep -qi 'fat.*12' || say "the image is not FAT12"
MTOOLS_SKIP_CHECK=1 mcopy -i "$work/DISK.IMG" ::README.TXT "$work/readme.txt" &&
  cmp -s "$work/readme.txt" "$readme" || say "README.TXT on the image differs"

rekoma=""
for f in "$@"; do [ "$(basename "$f")" = REKOMA.COM ] && rekoma=$f; done
keys=$work/quit.keys
printf 'QUIT\r' > "$keys"
mount=("-c" "IMGMOUNT A C:\\DISK.IMG -t floppy" "-c" "A:")

# REKOMA from A: and from C:, with the same keys: the same bytes, but for
# the prompt's drive letter.
"$dos/run_dosbox.sh" -f "$work/DISK.IMG" "${mount[@]}" -k "$keys" -o "$work/a.out" -r "$work/a.rc" \
  "$rekoma" || say "DOSBox run from A:"
"$dos/run_dosbox.sh" -k "$keys" -o "$work/c.out" -r "$work/c.rc" "$rekoma" || say "DOSBox run from C:"
[ "$(cat "$work/a.rc" 2>/dev/null)" = 0 ] || say "REKOMA from A: ended with $(cat "$work/a.rc" 2>/dev/null)"
if ! cmp -s <(sed 's/A:\\>/C:\\>/g' "$work/a.out") "$work/c.out"; then
  say "REKOMA from A: differs from its run from C:"
  show_difference "$work/c.out" "$work/a.out"
fi
grep -q 'A:\\>' "$work/a.out" || say "the run from A: shows no A:\\> prompt"

# TOVANI from A: opens a file that only the image holds.
cp "$work/DISK.IMG" "$work/WITH.IMG"
printf 'on the floppy\r\n' > "$work/FLOPPY.TXT"
MTOOLS_SKIP_CHECK=1 mcopy -i "$work/WITH.IMG" "$work/FLOPPY.TXT" ::/ || say "mcopy of the fixture"
tovani=""
for f in "$@"; do [ "$(basename "$f")" = TOVANI.COM ] && tovani=$f; done
printf 'FLOPPY.TXT\rixq\033' > "$work/tovani.keys"
"$dos/run_dosbox.sh" -f "$work/WITH.IMG" -c "IMGMOUNT A C:\\WITH.IMG -t floppy" -c "A:" \
  -k "$work/tovani.keys" -o "$work/t.out" -r "$work/t.rc" "$tovani" || say "DOSBox run of TOVANI from A:"
[ "$(cat "$work/t.rc" 2>/dev/null)" = 0 ] || say "TOVANI from A: ended with $(cat "$work/t.rc" 2>/dev/null)"
grep -q 'FILE NOT FOUND' "$work/t.out" && say "TOVANI did not find FLOPPY.TXT on A:"
grep -q 'SIZE=15 B.NO=1' "$work/t.out" || say "TOVANI's information line does not show the file on A:"

# The resident programs from A:: the first run installs, the second removes.
resident() {  # NAME ARGS INSTALLED REMOVED (the messages, UTF-8)
  local name=$1 args=$2 installed=$3 removed=$4 com=""
  for f in "${coms[@]}"; do [ "$(basename "$f")" = "$name.COM" ] && com=$f; done
  [ -n "$com" ] || { say "no $name.COM among the programs"; return; }
  rm -rf "$work/r"
  "$dos/run_dosbox.sh" -f "$work/DISK.IMG" "${mount[@]}" -c "$name$args > C:\\IN.TXT" \
    -o "$work/$name.out" -r "$work/$name.rc" -d "$work/r" "$com" ||
    say "DOSBox run of $name from A:"
  [ "$(cat "$work/$name.rc" 2>/dev/null)" = 0 ] ||
    say "$name from A: (its removal) ended with $(cat "$work/$name.rc" 2>/dev/null)"
  iconv -f CP932 -t UTF-8 "$work/r/IN.TXT" 2>/dev/null | grep -qF "$installed" ||
    say "$name from A: did not install: [$(iconv -f CP932 -t UTF-8 "$work/r/IN.TXT" 2>/dev/null)]"
  iconv -f CP932 -t UTF-8 "$work/$name.out" 2>/dev/null | grep -qF "$removed" ||
    say "$name from A: was not removed: [$(iconv -f CP932 -t UTF-8 "$work/$name.out" 2>/dev/null)]"
}
coms=("$@")
resident ZAMURI " 60" "Screen Saver 'ザムリ' Ver 1.00" "解放しました"
resident HIBUNA "" '"hibuna" AX版  Ver 1.00  752 Byte 常駐しました' "常駐しているので解放しました"

[ $fail -eq 0 ] && echo "PASS: $listing"
exit $fail
