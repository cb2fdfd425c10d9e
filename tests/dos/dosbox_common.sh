# Shared by the DOSBox test scripts (sourced, not run).

# CTest marks a test that exits with this code as skipped.
AX_SKIP=77

# DOSBox tests are skipped only when dosbox itself is missing, and say so
# loudly: every other problem is a failure.
require_dosbox() {
  if ! command -v "${DOSBOX:-dosbox}" >/dev/null 2>&1; then
    echo "************************************************************"
    echo "SKIPPED: dosbox is not installed, so the .COM programs were"
    echo "not tested. Install it (Debian: apt-get install dosbox)."
    echo "************************************************************"
    exit $AX_SKIP
  fi
}

# DOSBox-X tests (tests/dos/axrun) are skipped only when node or its
# package "emulators" is missing from the node_modules folder $1, and say so
# loudly.
require_axrun() {
  if ! command -v node >/dev/null 2>&1 || [ ! -f "$1/emulators/package.json" ]; then
    echo "************************************************************"
    echo "SKIPPED: node or its package \"emulators\" ($1) is not installed"
    echo "(scripts/install-deps.sh installs both: npm ci in build/axrun)"
    echo "************************************************************"
    exit $AX_SKIP
  fi
}

# The largest block MEMFREE.COM reported in its output FILE (the line
# "largest N"); nothing when there is none.
memfree_largest() { tr -d '\r' < "$1" 2>/dev/null | sed -n 's/^largest \([0-9]*\)$/\1/p'; }

require_file() {
  if [ ! -f "$1" ]; then
    echo "FAIL: $1 is missing${2:+ ($2)}"
    exit 1
  fi
}

# Batch lines that set RC to the exit code the last program left:
# "IF ERRORLEVEL n" holds for codes >= n, so the last SET that runs is the
# exact code.
errorlevel_lines() {
  echo "SET RC=none"
  for ((n = 0; n < 256; ++n)); do echo "IF ERRORLEVEL $n SET RC=$n"; done
}

# Shows two byte streams side by side as lines with CR and control bytes
# made visible, then a unified diff of those lines.
visible() { LC_ALL=C sed -e 's/\r/<CR>/g' "$1" | LC_ALL=C cat -v; }
show_difference() {
  local expected=$1 actual=$2
  echo "--- expected ($(wc -c < "$expected") bytes) / +++ actual ($(wc -c < "$actual") bytes):"
  diff -u <(visible "$expected") <(visible "$actual") | head -n 200
}

# The end of a DOSBox configuration after the speaker's settings: every
# other device off, DOS's memory on, no autoexec (the runs give their
# commands with -c).
dosbox_quiet_devices() {
  cat <<'DEVICES'
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
xms=true
ems=true
umb=true
keyboardlayout=none
[ipx]
ipx=false
[autoexec]
DEVICES
}
