# The two commands of the README:
#   make run   builds everything and starts build/host/rekoma in this terminal
#   make test  builds everything and runs every test (unit, DOSBox and
#              DOSBox-X, host, fuzz, install, web)
# Both install what a fresh Debian machine lacks first: make run (and host,
# dos, install) the build set of scripts/install-deps.sh, make test (and
# fuzz, package, disk, bench) the test set too.
#
# One build tree, build/ (CMakePresets.json's "host"): the Linux programs in
# build/host, the DOS programs in build/dos (a sub-build in build/dos16), the
# tests registered in it for ctest --test-dir build.

BUILD := build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps test-deps configure build host dos run test fuzz bench install package disk web clean

all: build

deps:
	@scripts/install-deps.sh build

test-deps:
	@scripts/install-deps.sh build test

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Everything: both sides, the tests' programs, the fuzzers where clang is.
build: configure
	cmake --build $(BUILD) -j$(JOBS)

# One side only: the Linux programs, or the DOS programs.
host: configure
	cmake --build $(BUILD) -j$(JOBS) --target rekoma tovani

dos: configure
	cmake --build $(BUILD) -j$(JOBS) --target dos_programs

run: build
	PATH="$(CURDIR)/$(BUILD)/host:$$PATH" COMSPEC="$${COMSPEC:-/bin/sh}" $(BUILD)/host/rekoma

test: test-deps
	@$(MAKE) --no-print-directory build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# The fuzzing campaign (tests/fuzz): every fuzz target for 10^6 inputs (or
# FUZZ_RUNS), or for FUZZ_TIME seconds each (make fuzz FUZZ_TIME=300),
# FUZZ_JOBS at a time; FUZZ_TARGETS names some of them. Per target: inputs
# run, inputs a second, coverage, findings.
fuzz: test-deps
	@$(MAKE) --no-print-directory build
	tests/fuzz/campaign.sh $(if $(FUZZ_TIME),--time $(FUZZ_TIME)) $(if $(FUZZ_RUNS),--runs $(FUZZ_RUNS)) \
	  $(if $(FUZZ_JOBS),--jobs $(FUZZ_JOBS)) $(FUZZ_TARGETS)

# Installing (see the README): PREFIX (default /usr/local) and DESTDIR,
# stripped as the package is.
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# A Debian package in build/package (CPack), checked with lintian where it is
# installed: an error or a warning fails the target (notes are only shown);
# without lintian a line says that the package is not checked.
package: test-deps
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && cpack -G DEB
	@if command -v lintian >/dev/null 2>&1; then lintian --fail-on error,warning $(BUILD)/package/*.deb; \
	else echo "make package: lintian is not installed: the package is not checked"; fi

# A 1.44 MB floppy image of the DOS programs: build/ax-utils-dos.img.
disk: test-deps
	@$(MAKE) --no-print-directory build
	cmake --build $(BUILD) --target disk

# The web page: a static site in build/web (see the README, "Try it in a
# browser"), with the npm packages of the web set first.
web: configure
	@scripts/install-deps.sh web
	cmake --build $(BUILD) -j$(JOBS) --target web

# Figures (bench/*.sh: large folders, tovani's search); by hand, not part of test.
bench: test-deps
	@$(MAKE) --no-print-directory build
	@for script in bench/*.sh; do echo "== $$script"; $$script || exit 1; done

clean:
	rm -rf $(BUILD)
