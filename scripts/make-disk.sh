#!/usr/bin/env bash
# A 1.44 MB FAT12 floppy image with the DOS programs and README.TXT
# (Shift-JIS, CR LF), for DOSBox (imgmount a FILE -t floppy) or a real
# machine's floppy drive.
#
#   scripts/make-disk.sh IMAGE README.TXT PROGRAM.COM...
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 IMAGE README.TXT PROGRAM.COM..." >&2; exit 2; }
image=$1 readme=$2
shift 2
for tool in mkfs.fat mcopy; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "$0: $tool is missing (Debian: dosfstools, mtools)" >&2; exit 1; }
done
for f in "$readme" "$@"; do
  [ -f "$f" ] || { echo "$0: $f is missing (make dos builds the programs)" >&2; exit 1; }
done
tmp=$image.tmp
rm -f "$tmp"
# 1440 KB, FAT12, the volume label AXUTILS.
mkfs.fat -C -F 12 -n AXUTILS "$tmp" 1440 >/dev/null
MTOOLS_SKIP_CHECK=1 mcopy -o -i "$tmp" "$@" "$readme" ::/
mv -f "$tmp" "$image"
echo "$image: $(MTOOLS_SKIP_CHECK=1 mdir -i "$image" -b :: | tr '\n' ' ')"
