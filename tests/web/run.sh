#!/bin/bash
# Runs one of the web page's tests with node: run.sh SCRIPT ARGS... (or
# run.sh --test SCRIPT). Skips, loudly, where node is missing.
command -v node >/dev/null 2>&1 || {
  echo "************************************************************"
  echo "SKIPPED: node is not installed (scripts/install-deps.sh test installs it)"
  echo "************************************************************"
  exit 77
}
exec node "$@"
