#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, in two sets:
#
#   scripts/install-deps.sh build        compilers and libraries: the programs
#                                        and the tests' own code compile
#   scripts/install-deps.sh build test   and what the tests run on: DOSBox,
#                                        DOSBox-X (Node and its package), the
#                                        keyboard runner's X tools, clang's
#                                        libFuzzer, the install and package tools,
#                                        and the web set
#   scripts/install-deps.sh web          what make web builds the site with: Node,
#                                        npm and the page's npm packages (the test
#                                        set adds Chromium for the page's tests)
#
# With no set named, build and test. Does nothing when everything is there already.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${AX_BUILD_DIR:-$root/build}

want_build=0 want_test=0 want_web=0
[ $# -gt 0 ] || set -- build test
for set_name in "$@"; do
  case $set_name in
    build) want_build=1 ;;
    test) want_test=1 want_web=1 ;;
    web) want_web=1 ;;
    *) echo "install-deps.sh: no set named $set_name (build, test, web)" >&2; exit 2 ;;
  esac
done

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

if [ $want_build -eq 1 ]; then
  have_cmd cmake || need+=(cmake)
  have_cmd make || need+=(make)
  have_cmd g++ || need+=(g++)
  have_cmd ld || need+=(binutils)
  # The tests are part of the one build tree: GoogleTest, and libvterm for
  # reading a terminal's screen as an xterm shows it.
  have_pkg libgtest-dev || need+=(libgtest-dev)
  have_pkg libvterm-dev || need+=(libvterm-dev)
fi

if [ $want_test -eq 1 ]; then
  have_cmd dosbox || need+=(dosbox)
  have_cmd timeout || need+=(coreutils)
  # The keyboard runner (tests/dos/keyboard): a virtual X display, key presses,
  # screenshots, and ImageMagick for PNG pictures of them (by package: a
  # "convert" elsewhere on PATH may be something else).
  have_cmd Xvfb || need+=(xvfb)
  have_cmd xdpyinfo || need+=(x11-utils)
  have_cmd xdotool || need+=(xdotool)
  have_cmd xwd || need+=(x11-apps)
  have_pkg imagemagick || need+=(imagemagick)
  # Installing and packaging (tests/install): a floppy image, the package check.
  have_cmd mcopy || need+=(mtools)
  have_cmd mkfs.fat || need+=(dosfstools)
  have_cmd lintian || need+=(lintian)
  have_cmd dpkg-shlibdeps || need+=(dpkg-dev)
  have_cmd man || need+=(man-db)
  # make bench: ripgrep, which bench/search.sh measures tovani's search against.
  have_cmd rg || need+=(ripgrep)
  # The fuzzers (tests/fuzz): clang with its libFuzzer and sanitizer runtimes.
  have_cmd clang++ || need+=(clang)
  fuzzer_runtime="$(clang++ --print-runtime-dir 2>/dev/null || true)/libclang_rt.fuzzer-x86_64.a"
  [ -e "$fuzzer_runtime" ] || have_pkg libclang-rt-14-dev || need+=(libclang-rt-14-dev)
  [ -e /usr/lib/locale/C.utf8 ] || have_pkg locales || need+=(locales)
  # The DOSBox-X runner (tests/dos/axrun): Node with npm (by command: a node
  # from elsewhere, with its own npm, is as good).
  have_cmd node || need+=(nodejs)
  have_cmd npm || need+=(npm)
  # The web page's tests (tests/web): Debian's Chromium, driven headless by
  # npm's puppeteer-core (which downloads no browser of its own); python3
  # reads the ZIP files the page saves.
  have_cmd chromium || need+=(chromium)
  have_cmd python3 || need+=(python3)
fi

if [ $want_web -eq 1 ]; then
  have_cmd node || need+=(nodejs)
  have_cmd npm || need+=(npm)
fi

if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if have_cmd sudo; then sudo="sudo"; else
      echo "Missing packages (${need[*]}) and not root: install them with apt-get." >&2
      exit 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${need[@]}"
fi

# Node's packages at the versions a package-lock.json pins, into the build
# tree (the source tree may be read-only), each set apart from the others;
# again only when the lock file has changed or a package is missing:
#   npm_ci SOURCE_DIR BUILD_DIR WHAT-FAILS PACKAGE...
npm_ci() {
  local source=$1 dest=$2 fails=$3 package fresh=1
  shift 3
  cmp -s "$source/package-lock.json" "$dest/package-lock.json" || fresh=0
  for package in "$@"; do [ -f "$dest/node_modules/$package/package.json" ] || fresh=0; done
  [ $fresh -eq 0 ] || return 0
  echo "Installing node's packages for ${source#"$root"/} into $dest (npm ci)"
  mkdir -p "$dest"
  cp "$source/package.json" "$source/package-lock.json" "$dest"/
  if ! (cd "$dest" && npm ci --no-audit --no-fund --loglevel=error); then
    rm -f "$dest/package-lock.json"  # so that the next run tries again
    echo "npm ci failed in $dest: $fails" >&2
    exit 1
  fi
}

# The web page's: "emulators" for the site, "puppeteer-core" for its tests.
[ $want_web -eq 0 ] ||
  npm_ci "$root/web" "$build_dir/web-npm" "make web and the web tests cannot run" emulators puppeteer-core

[ $want_test -eq 1 ] || exit 0

# Node's package "emulators" (DOSBox-X in WebAssembly) for the DOSBox-X
# runner, into build/axrun.
npm_ci "$root/tests/dos/axrun" "$build_dir/axrun" "the DOSBox-X tests cannot run" emulators
