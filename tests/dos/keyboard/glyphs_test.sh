#!/bin/bash
# The glyph table's round trip: KBTEST FILL writes 2000 cells of known bytes
# and attributes (each byte in eight looks, blinking ones among them, the
# cursor over one cell) straight into video memory; the screen read back
# must be those cells, as far as a screen can tell them apart (kbscreen's
# Canonical: 00h, 20h and FFh are one glyph; a blank shows no foreground).
#
#   glyphs_test.sh KBSCREEN KBTEST.COM
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 2 ] || { echo "usage: $0 KBSCREEN KBTEST.COM" >&2; exit 2; }
kbscreen=$1 kbtest=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/keyboard-glyphs.XXXXXX")
trap 'rm -rf "$work"' EXIT

# What KBTEST FILL writes: cell i holds byte i mod 256 in the attribute of
# its block of 256 cells.
awk 'BEGIN {
  split("07 1E 70 4F 2A 9E 0C F1", attr, " ")
  print "kbscreen cells 1"
  for (r = 0; r < 25; ++r) {
    bytes = ""; attrs = ""
    for (c = 0; c < 80; ++c) {
      i = r * 80 + c
      bytes = bytes sprintf("%02X", i % 256)
      attrs = attrs attr[int(i / 256) + 1]
    }
    printf "%02d %s %s\n", r + 1, bytes, attrs
  }
}' > "$work/fill.cells"

cat > "$work/fill.steps" <<STEPS
dos KBTEST FILL
wait 10 rowhas 2 PQRSTUVWXYZ
screen fill
expect $work/fill.cells
key space
wait 10 prompt
STEPS

# A glyph table of its own, made in this run.
"$here/run_keyboard.sh" -s "$kbscreen" -k "$kbtest" -f "$kbtest" -g "$work/glyphs.table" \
  -o "$work/out" "$work/fill.steps"
status=$?
[ $status -eq 0 ] || exit $status

failed=0
shared=$("$kbscreen" shared "$work/glyphs.table")
if [ "$shared" != "00 20 FF" ]; then
  echo "FAIL: bytes sharing a glyph: [$shared], expected [00 20 FF]"
  failed=1
fi
if ! grep -q '^cursor ' "$work/out/fill.cells"; then
  echo "FAIL: the cursor over the filled screen was not seen"
  failed=1
fi
[ $failed -eq 0 ] && echo "PASS: 2000 cells read back as written; only 00h, 20h, FFh share a glyph"
exit $failed
