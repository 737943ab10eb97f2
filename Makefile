# Entry points for people and CI. The CMake/CTest commands in the README do the same by hand.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
# CMake's Makefile generator runs make inside make: no "Entering directory" lines from it.
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build test demo sandbox bench clean

all: build

.PHONY: install uninstall package

# What make install put in place. CMake's own manifest is no good for that: CPack's install into
# its staging directory (make package) rewrites it.
INSTALL_MANIFEST = $(BUILD_DIR)/make-install-manifest.txt

# make install PREFIX=/opt/norvane [DESTDIR=/tmp/stage]; binaries stripped, as a distribution's.
install: build
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR) --prefix $(PREFIX) --strip
	@cp $(BUILD_DIR)/install_manifest.txt $(INSTALL_MANIFEST)

# Removes what the last make install from this build put in place (give the same DESTDIR).
uninstall:
	@scripts/uninstall $(INSTALL_MANIFEST) "$(DESTDIR)"

# A .deb in $(BUILD_DIR) whose Depends come from dpkg-shlibdeps.
package: build
	@scripts/install-deps package
	@cd $(BUILD_DIR) && cpack --config CPackConfig.cmake

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The demo runs only the client and its operations module, so it builds only those.
demo: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target norvane norvane-operations
	@scripts/demo $(BUILD_DIR)/norvane

sandbox: build
	@/usr/bin/python3 sandbox/server.py --dir $(BUILD_DIR)/sandbox --env-file $(BUILD_DIR)/sandbox.env

# The benchmark suite against curl, jq, orjson, unzip and bsdtar; BENCH_QUICK=1 for small sizes.
BENCH_BUILD_DIR ?= build-bench
BENCH_QUICK ?=
bench_quick := $(filter-out 0,$(BENCH_QUICK))
bench:
	@scripts/install-deps bench
	@cmake -S . -B $(BENCH_BUILD_DIR) -DNORVANE_BENCH=ON -DNORVANE_TESTS=OFF \
	  -DNORVANE_BENCH_SIZE=$(if $(bench_quick),16777216,67108864) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BENCH_BUILD_DIR) -j $(JOBS) --target norvane norvane_micro_bench \
	  norvane_reencode norvane_reader_rate
	@python3 bench/suite/run_suite.py --build $(BENCH_BUILD_DIR) $(if $(bench_quick),--quick)

clean:
	rm -rf $(BUILD_DIR)

# Hardening: the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# unit tests and the end-to-end tests that stream answers under ThreadSanitizer (the reader's
# second thread); the fuzz targets for a while each, and the static checks.
.PHONY: sanitize fuzz lint
SANITIZE_BUILD_DIR ?= build-asan
SANITIZE_TSAN_BUILD_DIR ?= build-tsan
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
LINT_BUILD_DIR ?= build-lint

sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD_DIR) -DNORVANE_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SANITIZE_BUILD_DIR) -j $(JOBS)
	@scripts/sanitized-ctest $(SANITIZE_BUILD_DIR) $(JOBS)
	@cmake -S . -B $(SANITIZE_TSAN_BUILD_DIR) -DNORVANE_SANITIZE_THREAD=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SANITIZE_TSAN_BUILD_DIR) -j $(JOBS)
	@scripts/sanitized-ctest $(SANITIZE_TSAN_BUILD_DIR) $(JOBS) -L '^(unit|streaming)$$'

fuzz: deps
	@scripts/install-deps fuzz
	@CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -DNORVANE_FUZZ=ON -DNORVANE_TESTS=OFF \
	  $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS)
	@fuzz/run $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

lint: deps
	@scripts/install-deps lint
	@scripts/lint $(LINT_BUILD_DIR) $(JOBS)
