#!/usr/bin/env bash
# The Debian package (CPack): it installs the same files as `make install`
# with the prefix /usr, its Depends are computed (the package of every
# shared library the programs load), and lintian (where Debian has it)
# reports no error and no warning.
#
#   package_test.sh HOST_BUILD_DIR
set -u
[ $# -eq 1 ] || { echo "usage: $0 HOST_BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ax-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0
say() { echo "FAIL: $*"; fail=1; }

if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > cpack.log 2>&1); then
  cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1
fi
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { cat "$work/cpack.log"; echo "FAIL: no package made"; exit 1; }

DESTDIR="$work/installed" cmake --install "$build" --prefix /usr > /dev/null 2>&1 || say "cmake --install"
diff <(cd "$work/installed" && find . -type f | sed 's|^\./|/|' | sort) \
     <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | sort) ||
  say "the package's files differ from the install (< install, > package)"

depends=$(dpkg-deb -f "$deb" Depends)
# Every library a program of the package loads (its NEEDED entries, found
# where the loader finds them) comes from a package that Depends names.
for program in "$work"/installed/usr/bin/*; do
  for library in $(objdump -p "$program" | awk '$1 == "NEEDED" {print $2}'); do
    path=$(ldconfig -p | awk -v l="$library" '$1 == l {print $NF; exit}')
    [ -n "$path" ] || { say "$(basename "$program") needs $library, which the loader cannot find"; continue; }
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -n "$owner" ] || owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1)
    grep -qw -- "$owner" <<<"$depends" ||
      say "$(basename "$program") needs $library (package ${owner:-none}), which Depends lacks: $depends"
  done
done
[ "$(dpkg-deb -f "$deb" Package)" = ax-utils ] || say "the package is not named ax-utils"

if command -v lintian >/dev/null 2>&1; then
  report=$(lintian "$deb" 2>&1 | grep -E '^(E|W): ')
  [ -z "$report" ] || say "lintian:"$'\n'"$report"
else
  echo "NOTE: lintian is not installed; the package was not checked with it"
fi
[ $fail -eq 0 ] && echo "PASS: $(basename "$deb"), Depends: $depends"
exit $fail
