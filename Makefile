# Two commands for a newcomer:
#   make run   - build and start the emulator
#   make test  - build and run every test
# Both install missing Debian packages first.

BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps deps-test deps-robust build run test test-asan clean fuzz fuzz-long soak-long cross-arm robust \
  deps-web deps-web-test web test-web test-web-asan bench-web

all: build

deps:
	@tools/install-deps.sh base

deps-test:
	@tools/install-deps.sh test

deps-robust:
	@tools/install-deps.sh robust

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/bin/iipod ]; then \
	  tools/run-iipod.sh $(BUILD)/bin || { s=$$?; echo; \
	    [ $$s -ne 1 ] || echo "No display here: run it under a virtual one with 'xvfb-run -a make run', or where X or Wayland runs."; \
	    exit $$s; }; \
	else \
	  echo "No front end has been built yet: there is nothing to run."; \
	fi

test: deps-test build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps-test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DA2_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Robustness: libFuzzer targets (FUZZ_SECS each), the soak at 10^9 cycles
# a seed under the sanitizers, and the 32-bit ARM build under qemu-arm.
FUZZ_SECS ?= 30
FUZZ_LONG_SECS ?= 900
ARM_BUILD ?= build-arm

fuzz: deps-robust
	tools/fuzz.sh $(FUZZ_SECS)

fuzz-long: deps-robust
	tools/fuzz.sh $(FUZZ_LONG_SECS)

soak-long: deps-robust
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DA2_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target test_soak
	A2_SOAK_CYCLES=1000000000 ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 $(ASAN_BUILD)/bin/test_soak

cross-arm: deps-robust
	JOBS=$(JOBS) tools/cross-arm.sh $(ARM_BUILD)

# What CI runs beside the tests: short fuzzing and the ARM build.
robust: fuzz cross-arm

# The browser front end: a static folder (page, .js, .wasm, the ROM images
# and demo disks of the native build) built by Debian's emscripten, and its
# tests and benchmark in a headless Chromium. emcc runs Debian's acorn
# through node, which finds it on NODE_PATH.
WEB_OUT ?= $(BUILD)/web
WEB_BUILD ?= $(BUILD)/web-obj
WEB_ENV = NODE_PATH=/usr/share/nodejs

deps-web:
	@tools/install-deps.sh web

deps-web-test:
	@tools/install-deps.sh web-test

web: deps-web build
	$(WEB_ENV) emcmake cmake -S if-web -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DA2_WEB_OUT=$(abspath $(WEB_OUT)) -DA2_FIRMWARE=$(abspath $(BUILD)/bin)
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

test-web: deps-web-test web
	python3 tests/web/test_web.py --web $(WEB_OUT) --bin $(BUILD)/bin

# The same tests against the machine built with ASan and UBSan for wasm
# (a report on the page's console fails the test).
WEB_ASAN_OUT ?= $(BUILD)/web-asan
test-web-asan: deps-web-test build
	$(WEB_ENV) emcmake cmake -S if-web -B $(BUILD)/web-asan-obj -DCMAKE_BUILD_TYPE=Release -DA2_WEB_SANITIZE=ON \
	  -DA2_WEB_OUT=$(abspath $(WEB_ASAN_OUT)) -DA2_FIRMWARE=$(abspath $(BUILD)/bin)
	$(WEB_ENV) cmake --build $(BUILD)/web-asan-obj -j $(JOBS)
	python3 tests/web/test_web.py --web $(WEB_ASAN_OUT) --bin $(BUILD)/bin

bench-web: deps-web-test web
	python3 bench/web/mhz.py --web $(WEB_OUT)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(ARM_BUILD) build-fuzz
