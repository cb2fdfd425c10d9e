#!/usr/bin/env bash
# `make install` into a temporary DESTDIR: exactly the files the README and
# the manual pages name, where they name them; the programs stripped, as the
# package has them; the installed programs start
# and end from a pipe of keys; the manual pages render without warnings;
# the DOS users' text is Shift-JIS with CR LF.
#
#   install_test.sh HOST_BUILD_DIR DOS_PROGRAM...
set -u
[ $# -ge 2 ] || { echo "usage: $0 HOST_BUILD_DIR DOS_PROGRAM..." >&2; exit 2; }
build=$1
shift
dest=$(mktemp -d "${TMPDIR:-/tmp}/ax-install.XXXXXX")
trap 'rm -rf "$dest"' EXIT
fail=0
say() { echo "FAIL: $*"; fail=1; }

if ! DESTDIR="$dest" cmake --install "$build" --prefix /usr/local --strip > "$dest.log" 2>&1; then
  cat "$dest.log"; rm -f "$dest.log"
  echo "FAIL: cmake --install"; exit 1
fi
rm -f "$dest.log"

p=usr/local
expected=(
  "$p/bin/rekoma" "$p/bin/tovani"
  "$p/share/man/man1/rekoma.1.gz" "$p/share/man/man1/tovani.1.gz"
  "$p/share/ax-utils/dos/README.TXT"
  "$p/share/doc/ax-utils/README.md" "$p/share/doc/ax-utils/copyright"
  "$p/share/doc/ax-utils/changelog.gz"
)
for com in "$@"; do expected+=("$p/share/ax-utils/dos/$com.COM"); done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$dest" && find . -type f | sed 's|^\./||' | sort) ||
  say "the installed files differ from the list above (< expected, > installed)"

for prog in rekoma tovani; do
  [ -x "$dest/$p/bin/$prog" ] || say "$prog is not executable"
  sections=$(readelf -S -W "$dest/$p/bin/$prog" 2>/dev/null)
  grep -qE '\.(debug_info|symtab) ' <<<"$sections" &&
    say "$prog is installed with its symbols or debug information ($(stat -c %s "$dest/$p/bin/$prog") bytes)"
done
out=$(printf 'echo installed\rQUIT\r' | COMSPEC=/bin/sh LC_ALL=C.UTF-8 "$dest/$p/bin/rekoma" 2>&1)
rc=$?
[ $rc -eq 0 ] || say "rekoma ended with $rc"
grep -q '^installed' <<<"$out" || say "rekoma did not run the command: $out"
grep -q 'コマンド履歴をファイルに保存せずに終了しました' <<<"$out" || say "rekoma's QUIT message is missing"
out=$(printf '\033' | LC_ALL=C.UTF-8 "$dest/$p/bin/tovani" 2>&1)
rc=$?
[ $rc -eq 0 ] || say "tovani ended with $rc"
grep -q 'Tovani V1.08(D)' <<<"$out" || say "tovani did not show its title"

for page in rekoma tovani; do
  file=$dest/$p/share/man/man1/$page.1.gz
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || say "man --warnings -l $page.1.gz: $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q '^EXIT STATUS' ||
    say "$page.1.gz renders without its EXIT STATUS section"
done

readme=$dest/$p/share/ax-utils/dos/README.TXT
lines=$(wc -l < "$readme")
crlf=$(grep -c $'\r$' "$readme")
[ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] || say "README.TXT: $crlf of $lines lines end in CR LF"
iconv -f CP932 -t UTF-8 "$readme" 2>/dev/null | grep -q 'REKOMA.COM   コマンドライン入力の補助' ||
  say "README.TXT is not the DOS users' text in Shift-JIS"
# Every DOS program installed has its section in the DOS users' text.
for com in "$@"; do
  iconv -f CP932 -t UTF-8 "$readme" 2>/dev/null | grep -q "^$com.COM   " ||
    say "README.TXT has no section for $com.COM"
done

[ $fail -eq 0 ] && echo "PASS: ${#expected[@]} files installed and checked"
exit $fail
