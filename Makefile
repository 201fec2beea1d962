# Everything a fresh Debian machine needs, in two commands:
#   make run    installs what is missing, builds, and shows the sky
#   make test   installs what is missing, builds, and runs every test
# (make alone installs what is missing and builds), and, once built:
#   make install   installs under PREFIX (default /usr/local), into DESTDIR if given
#   make deb       builds the Debian package build/skyturn_<version>_<arch>.deb
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
# make alone builds; the first rule below would be the default otherwise.
.DEFAULT_GOAL := build
# The fuzzers' build (clang) and how long each fuzzer runs; the sanitizer build.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
TEST_FUZZ_SECONDS ?= 15
ASAN_BUILD ?= build-asan
# Warnings are errors in `make test`'s build (SKYTURN_WERROR); elsewhere they are
# only shown, unless the tree was configured for a test before.
WERROR ?= OFF
test: WERROR = ON
# Written once the main tree is configured; it holds the SKYTURN_WERROR value.
CONFIGURED = $(BUILD)/.configured
# The sample BMP files the bitmap tests and the fuzzers read (never part of the
# project): shared/bmpsuite beside the clone, or beside the main checkout when this
# is a git worktree, when it is there; BMPSUITE=<folder> for another.
BMPSUITE ?= $(firstword $(abspath $(wildcard ../shared/bmpsuite \
  $(dir $(shell git rev-parse --path-format=absolute --git-common-dir 2>/dev/null))../shared/bmpsuite)))
CMAKE_OPTIONS = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKYTURN_BMPSUITE_DIR=$(BMPSUITE)

# The groups of packages each command needs (scripts/install-deps.sh): building and
# running, unless the command needs more.
DEPS = build run
test: DEPS = all
test-asan: DEPS = all
deb: DEPS = build run package
fuzz: DEPS = build fuzz
format: DEPS = format
tidy: DEPS = build tidy
test-desktops: DEPS = build run test desktops

.PHONY: deps configure build run install deb test test-desktops tidy test-asan fuzz format check-format check-layers clean

deps:
	./scripts/install-deps.sh $(DEPS)

# The package check and CMake run only for a new tree, or for a test's build in a
# tree configured without warnings as errors: once configured, the build re-runs
# CMake itself when a CMakeLists.txt changes.
configure:
	@if [ ! -f $(CONFIGURED) ] || { [ $(WERROR) = ON ] && ! grep -qx ON $(CONFIGURED); }; then \
	  ./scripts/install-deps.sh $(DEPS) && \
	  cmake -S . -B $(BUILD) $(CMAKE_OPTIONS) -DSKYTURN_WERROR=$(WERROR) && \
	  echo $(WERROR) >$(CONFIGURED); \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)
	@echo "The program is $(BUILD)/skyturn"

# With no display of its own (a plain console, CI) the program shows on a
# private X server.
run: build
	@cd $(BUILD) && if [ -n "$$DISPLAY" ]; then ./skyturn; else \
	  echo "No display: the sky shows on a private X server (Xvfb, 1280x1024, nothing visible); Ctrl+C ends it."; \
	  xvfb-run -a -s "-screen 0 1280x1024x24" ./skyturn; fi

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

deb: deps build
	cd $(BUILD) && cpack -G DEB

# The source's layout (.clang-format), the platform layer's includes (no circle),
# a short run of each fuzzer, clang-tidy, then every test (ctest's summary comes
# last).
test: deps build check-format check-layers
	$(MAKE) fuzz FUZZ_SECONDS=$(TEST_FUZZ_SECONDS) WERROR=$(WERROR)
	$(MAKE) tidy
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The end-to-end cases on the large Wayland desktops, KWin and GNOME Shell, run
# headless (their packages are the desktops group); make test skips them.
test-desktops: deps build
	cd $(BUILD) && SKYTURN_DESKTOPS=1 ctest --output-on-failure -L desktops

# clang-tidy's checks (.clang-tidy) over the project's sources, the fuzzers' too
# once the fuzzing tree is built; any finding fails.
tidy: deps build
	./scripts/tidy.sh $(JOBS) $(BUILD) $(FUZZ_BUILD)

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer,
# with the sanitizers' options that tests/CMakeLists.txt writes to sanitizer.env.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_OPTIONS) -DSKYTURN_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && env $$(cat sanitizer.env) ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets (fuzz/), built with clang, each run for FUZZ_SECONDS from
# its seeds and the corpus kept in $(FUZZ_BUILD)/fuzz/corpus.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) $(CMAKE_OPTIONS) -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DSKYTURN_FUZZ=ON -DBUILD_TESTING=OFF -DSKYTURN_WERROR=$(WERROR)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

SOURCES = $(shell git ls-files '*.c' '*.cpp' '*.h')

# Lays the C and C++ sources out as .clang-format says.
format: deps
	clang-format -i $(SOURCES)

check-format:
	@clang-format --dry-run -Werror $(SOURCES)

# The platform layer's units include each other in one direction only.
check-layers:
	@python3 scripts/check-layers.py platform

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(ASAN_BUILD)
