# The front door: every target sets itself up on a fresh Debian machine.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: setup configure build play test bench clean

setup:
	@./scripts/setup

# Line tables only (-g1): backtraces, sanitizer and profiler reports keep their files and lines,
# and the build takes about a fifth less time than with full debug information. Configure the
# build folder yourself (CMAKE_BUILD_TYPE=Debug, say) to debug with variables.
RELWITHDEBINFO_FLAGS ?= -O2 -g1 -DNDEBUG

configure: setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(RELWITHDEBINFO_FLAGS)" >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS)

play: build
	@$(BUILD_DIR)/mirendal play

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS) --timeout 600

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

# `make package`: the Debian package, mirendal_VERSION_ARCH.deb in the build folder.
.PHONY: package
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

clean:
	@rm -rf $(BUILD_DIR)

# ---- reliability: sanitizers and fuzzing, each in a build folder of its own ----------------
# `make check`: the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer (leak
# detection on, the first error fails the run), the threaded suites under ThreadSanitizer, then
# a short pass of every fuzz target (CHECK_FUZZ_SECONDS, default 30, each). `make fuzz
# [FUZZ_SECONDS=N]`: every libFuzzer target for N seconds (default 60) from its seeds and past
# findings.
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
CHECK_FUZZ_SECONDS ?= 30
# Suites with threads of their own (tasks and service clients are in platform); a listed suite
# whose folder does not exist yet is skipped, so tests/server joins as soon as it is there.
TSAN_SUITES ?= platform services server
TSAN_PRESENT := $(foreach s,$(TSAN_SUITES),$(if $(wildcard tests/$(s)/*.cpp),$(s)))
SAN_COMMON := -fno-omit-frame-pointer -fno-sanitize-recover=all
# GCC reports maybe-uninitialized values inside the standard library's headers when the
# sanitizers instrument them (false positives); the ordinary build keeps the warning.
SAN_WARN := -Wno-maybe-uninitialized
# and that ThreadSanitizer does not model the fences inside Asio (the server's transport).
TSAN_WARN := -Wno-tsan
ASAN_FLAGS := -fsanitize=address,undefined $(SAN_COMMON)
TSAN_FLAGS := -fsanitize=thread $(SAN_COMMON)
FUZZ_FLAGS := -fsanitize=fuzzer-no-link,address,undefined $(SAN_COMMON)
# Optimised for debugging (-Og) and with line tables only: the sanitizers' reports keep their
# file and line; instrumented, -Og compiles in about 60% of -O1's time (the server's Asio file
# in 110 s instead of 183) and the suite runs about as fast.
SAN_CMAKE := -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-Og -g1 -DNDEBUG" \
  -DMIR_BUILD_BENCH=OFF
export ASAN_OPTIONS ?= detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS ?= halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS ?= halt_on_error=1:second_deadlock_stack=1

.PHONY: check check-asan check-tsan fuzz fuzz-build

check: check-asan check-tsan
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(CHECK_FUZZ_SECONDS)

check-asan: setup
	@cmake -S . -B $(ASAN_DIR) $(SAN_CMAKE) -DCMAKE_CXX_FLAGS="$(ASAN_FLAGS) $(SAN_WARN)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(ASAN_FLAGS)" >/dev/null
	@cmake --build $(ASAN_DIR) -j$(JOBS)
	@echo "== AddressSanitizer + UndefinedBehaviorSanitizer: the whole suite"
	@cd $(ASAN_DIR) && ctest --output-on-failure -j$(JOBS) --timeout 1200 -E '^DesktopWindow'
	@echo "== the same, the real-window tests, without leak detection: the X11 and D-Bus"
	@echo "   libraries SDL loads (and unloads) for a window keep memory to the end"
	@cd $(ASAN_DIR) && ASAN_OPTIONS=$(ASAN_OPTIONS):detect_leaks=0 \
	  ctest --output-on-failure -j$(JOBS) --timeout 1200 -R '^DesktopWindow'

check-tsan: setup
	@cmake -S . -B $(TSAN_DIR) $(SAN_CMAKE) -DCMAKE_CXX_FLAGS="$(TSAN_FLAGS) $(SAN_WARN) $(TSAN_WARN)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(TSAN_FLAGS)" >/dev/null
	@cmake --build $(TSAN_DIR) -j$(JOBS) --target mirendal $(addprefix test_,$(TSAN_PRESENT))
	@for s in $(TSAN_PRESENT); do \
	  echo "== ThreadSanitizer: test_$$s"; \
	  bin=$$(find $(TSAN_DIR)/tests -name test_$$s -type f -perm -u+x | head -n 1); \
	  pg=$$(dirname $$bin)/postgres; \
	  [ $$s != server ] || ./scripts/test-postgres start $$pg; \
	  status=0; MIRENDAL_BIN=$(CURDIR)/$(TSAN_DIR)/mirendal $$bin --gtest_brief=1 || status=$$?; \
	  [ $$s != server ] || ./scripts/test-postgres stop $$pg; \
	  [ $$status -eq 0 ] || exit $$status; \
	done

fuzz-build: setup
	@cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ $(SAN_CMAKE) -DMIR_BUILD_TESTS=OFF \
	  -DMIR_BUILD_FUZZ=ON -DMIR_WARNINGS_AS_ERRORS=OFF -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" >/dev/null
	@cmake --build $(FUZZ_DIR) -j$(JOBS) --target fuzz_targets

fuzz: fuzz-build
	@./scripts/fuzz $(FUZZ_DIR) $(FUZZ_SECONDS)

# ---- the browser build ---------------------------------------------------------------------
# `make web`: the game for a web page in build-web/ (index.html, mirendal.js, mirendal.wasm,
# mirendal.data with the content), by Debian's emscripten. scripts/setup-web installs it (only
# these targets need it); the libraries are built once from Debian's sources into a cache
# folder outside the repository (scripts/build-web-deps), so later builds take seconds.
# `make test-web`: the page served from loopback and played in headless chromium at phone size
# (scripts/test-web); it is not part of .ci/run (the libraries' first build alone would take
# most of the run's time budget).
WEB_DIR ?= build-web
WEB_CMAKE_DIR ?= $(WEB_DIR)/.cmake
WEB_DEPS_JOBS ?= 4

.PHONY: web test-web serve-web

web:
	@./scripts/setup-web
	@prefix=$$(./scripts/build-web-deps $(WEB_DEPS_JOBS)) && \
	  export EM_CONFIG=$$prefix/em-config NODE_PATH=/usr/share/nodejs && \
	  emcmake cmake -S . -B $(WEB_CMAKE_DIR) -DCMAKE_BUILD_TYPE=Release \
	    -DMIR_WEB_PREFIX=$$prefix -DMIR_WEB_OUTPUT=$(CURDIR)/$(WEB_DIR) >/dev/null 2>&1 && \
	  cmake --build $(WEB_CMAKE_DIR) -j$(JOBS)

test-web: web configure
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target float_chars_check mirendal
	@./scripts/test-web $(WEB_DIR) $(WEB_CMAKE_DIR) $(BUILD_DIR)

# `make serve-web [WEB_PORT=8000]`: the built page on http://127.0.0.1:8000/.
WEB_PORT ?= 8000
serve-web: web
	@./scripts/test-web --serve $(WEB_DIR) $(WEB_PORT)
