# Entry points for people and CI. The CMake/CTest commands in the README do the same by hand.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps build test demo sandbox clean

all: build

.PHONY: install package

# make install PREFIX=/opt/norvane [DESTDIR=/tmp/stage]
install: build
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# A .deb in $(BUILD_DIR) whose Depends come from dpkg-shlibdeps.
package: build
	@scripts/install-deps package
	@cd $(BUILD_DIR) && cpack --config CPackConfig.cmake

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

demo: build
	@scripts/demo $(BUILD_DIR)/norvane

sandbox: build
	@python3 sandbox/server.py --dir $(BUILD_DIR)/sandbox --env-file $(BUILD_DIR)/sandbox.env

clean:
	rm -rf $(BUILD_DIR)
