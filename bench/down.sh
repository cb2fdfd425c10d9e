#!/usr/bin/env bash
# One Down in tovani in a pseudo-terminal (bench_down): the time until the
# terminal shows the whole next block, tovani's CPU time and bytes a Down,
# and its system calls a Down, counted by strace (installed here when it is
# missing and apt-get can). Run by hand (make bench), never by the tests.
#
#   bench/down.sh [TOVANI...]     (default: build/host/tovani)
#
# Give two builds (an older one first) to compare them in one run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bench=$top/build/bench/bench_down
[ $# -gt 0 ] || set -- "$top/build/host/tovani"

if ! command -v strace >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo -n"
  echo "installing strace to count system calls ..."
  $sudo apt-get install -y -qq strace >/dev/null 2>&1 || true
fi
strace_path=$(command -v strace || true)
[ -n "$strace_path" ] || echo "*** strace is missing: system calls not counted ***"

for tovani in "$@"; do
  echo
  "$bench" "$(realpath "$tovani")" $strace_path
done
