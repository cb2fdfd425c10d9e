# The two commands of the README:
#   make run   builds everything and starts build/host/rekoma in this terminal
#   make test  builds everything and runs every test (unit, DOSBox, host, fuzz)
# Both install what a fresh Debian machine lacks first: make run (and host,
# dos, install) the build set of scripts/install-deps.sh, make test (and
# fuzz, package, disk, bench) the test set too.

HOST_BUILD := build/cmake-host
DOS_BUILD := build/cmake-dos
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps test-deps host dos run test fuzz bench install package disk clean

all: host dos

deps:
	@scripts/install-deps.sh build

test-deps:
	@scripts/install-deps.sh build test

host: deps
	cmake -S . -B $(HOST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(HOST_BUILD) -j$(JOBS)

dos: deps
	cmake -S . -B $(DOS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/dos16.cmake
	cmake --build $(DOS_BUILD) -j$(JOBS)

run: host dos
	PATH="$(CURDIR)/build/host:$$PATH" COMSPEC="$${COMSPEC:-/bin/sh}" build/host/rekoma

test: test-deps
	@$(MAKE) --no-print-directory host dos
	ctest --test-dir $(HOST_BUILD) --output-on-failure -j$(JOBS)

# The fuzzing campaign (tests/fuzz): every fuzz target for 10^6 inputs (or
# FUZZ_RUNS), or for FUZZ_TIME seconds each (make fuzz FUZZ_TIME=300),
# FUZZ_JOBS at a time; FUZZ_TARGETS names some of them. Per target: inputs
# run, inputs a second, coverage, findings.
fuzz: test-deps
	@$(MAKE) --no-print-directory host
	tests/fuzz/campaign.sh $(if $(FUZZ_TIME),--time $(FUZZ_TIME)) $(if $(FUZZ_RUNS),--runs $(FUZZ_RUNS)) \
	  $(if $(FUZZ_JOBS),--jobs $(FUZZ_JOBS)) $(FUZZ_TARGETS)

# Installing (see the README): PREFIX (default /usr/local) and DESTDIR.
PREFIX ?= /usr/local
install: host dos
	DESTDIR="$(DESTDIR)" cmake --install $(HOST_BUILD) --prefix "$(PREFIX)" --strip

# A Debian package in build/package (CPack), checked with lintian where it is installed.
package: test-deps
	@$(MAKE) --no-print-directory host dos
	cd $(HOST_BUILD) && cpack -G DEB
	@if command -v lintian >/dev/null 2>&1; then lintian build/package/*.deb || true; fi

# A 1.44 MB floppy image of the DOS programs: build/ax-utils-dos.img.
disk: test-deps
	@$(MAKE) --no-print-directory host dos
	cmake --build $(HOST_BUILD) --target disk

# Figures (bench/*.sh: large folders, tovani's search); by hand, not part of test.
bench: test-deps
	@$(MAKE) --no-print-directory host dos
	@for script in bench/*.sh; do echo "== $$script"; $$script || exit 1; done

clean:
	rm -rf build
