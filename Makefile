# Thin front over CMake: make, make check, make demo, make bench, make install.
# Each target first makes sure the Debian packages the build and tests need are here.

PREFIX ?= /usr/local
DESTDIR ?=
# Extra cache settings for the configure step, e.g. CMAKE_FLAGS=-DRUVEX_WERROR=ON (CI).
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build release tsan check demo bench install deb fuzz clean

all: release

deps:
	@sh tools/ensure-deps.sh

build: deps
	cmake --preset dev $(CMAKE_FLAGS) >/dev/null
	cmake --build --preset dev -j $(JOBS)

release: deps
	cmake --preset release $(CMAKE_FLAGS) >/dev/null
	cmake --build --preset release -j $(JOBS)

# The scans shared among threads, under the thread sanitizer (a race fails the run).
tsan: deps
	cmake --preset tsan $(CMAKE_FLAGS) >/dev/null
	cmake --build --preset tsan -j $(JOBS) --target ruvex_mailbox_tests
	TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/ruvex_mailbox_tests \
		--gtest_filter='ScanPartsTest.*:ScanTest.MailboxCutShortWhileMappedEndsCleanly' --gtest_brief=1

check: build release tsan
	cd build/dev && ctest --output-on-failure -j $(JOBS) --timeout 900
	@sh tests/fuzz/run.sh build/fuzz
	@$(MAKE) --no-print-directory deb >/dev/null
	@sh tests/package/deb_check.sh build/release/ruvex_3.21_$$(dpkg --print-architecture).deb

demo: release
	@sh tools/make-demo.sh build/demo build/release
	@cd build/demo/home && HOME=$(CURDIR)/build/demo/home RUVEX=$(CURDIR)/build/demo/home \
		$(CURDIR)/build/release/ruvex/ruvex

bench: release
	@sh bench/run.sh build/release

install: release
	DESTDIR=$(DESTDIR) cmake --install build/release --prefix $(PREFIX)

# The Debian package, in build/release (ruvex_3.21_<arch>.deb).
deb: release
	cd build/release && cpack -G DEB >/dev/null && ls -1 $(CURDIR)/build/release/ruvex_*.deb

clean:
	rm -rf build
