# QRF: make (optimised build), make test, make demo, make bench, make install.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

PREFIX  ?= /usr/local
DESTDIR ?=

FUZZ_SECONDS ?= 60

.PHONY: all deps test test-asan test-tsan fuzz format-check tidy demo bench bench-program install uninstall clean

# Each recipe runs its steps in order: tools/deps.sh for the tiers it needs
# (build, test, fuzz, bench, format), then the configure, then the build, so
# `make -j N` never configures before the tools are there. The build tier is
# g++, CMake, Ninja and libtinfo; the tests are configured when GoogleTest and
# libvterm are found, and `make test` asks for them.
CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
CONFIGURED = test -f $(BUILD)/build.ninja || $(CONFIGURE)
TESTS_CONFIGURED = grep -q '^QRF_TESTS:[A-Z]*=ON$$' $(BUILD)/CMakeCache.txt 2>/dev/null || $(CONFIGURE) -DQRF_TESTS=ON

# The program, and the tests when their libraries are there.
all:
	@tools/deps.sh build
	@$(CONFIGURED)
	cmake --build $(BUILD)

# Installs (as root) or names what a fresh Debian machine lacks:
# make deps TIERS="build test".
TIERS ?= build
deps:
	@tools/deps.sh $(TIERS)

test:
	@tools/deps.sh build test
	@$(TESTS_CONFIGURED)
	cmake --build $(BUILD)
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS); status=$$?; \
	  tools/skipped.sh $(BUILD); exit $$status

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# (the asan preset, in build-asan); tests/lsan.supp names the host C
# library's own leaks.
test-asan:
	@tools/deps.sh build test
	cmake --preset asan >/dev/null
	cmake --build build-asan
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS); status=$$?; \
	  tools/skipped.sh build-asan; exit $$status

# The engine's tests (the run in threads and its crew among them) and every
# signal test under ThreadSanitizer (the tsan preset, in build-tsan): the
# first data race ends the test that meets it.
TSAN_RUN = TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j $(JOBS)
test-tsan:
	@tools/deps.sh build test
	cmake --preset tsan >/dev/null
	cmake --build build-tsan
	@$(TSAN_RUN) -L '^engine$$'; engine=$$?; \
	  $(TSAN_RUN) -R 'Signal'; signals=$$?; \
	  tools/skipped.sh build-tsan; test $$engine = 0 && test $$signals = 0

# Every libFuzzer target for FUZZ_SECONDS each, from its seed corpus in
# tests/fuzz/<target>/ (copied, so the seeds stay as committed); findings are
# left in build-fuzz/.
fuzz:
	@tools/deps.sh build fuzz
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQRF_FUZZ=ON -DQRF_TESTS=OFF >/dev/null
	cmake --build build-fuzz
	tools/fuzz.sh build-fuzz $(FUZZ_SECONDS)

# clang-tidy as the committed .clang-tidy sets it up (the bug-prone and the
# performance checks) over every C++ file the build compiles, from its
# compile_commands.json; any finding fails.
tidy:
	@tools/deps.sh build test format
	@$(TESTS_CONFIGURED)
	tools/tidy.sh $(BUILD) $(JOBS)

# The tool alone, then the listing of examples/demo.pas.
demo:
	@tools/deps.sh build
	@$(CONFIGURED)
	cmake --build $(BUILD) --target qrf
	@mkdir -p $(BUILD)/demo
	@rm -f $(BUILD)/demo/DEMO.QRF
	$(BUILD)/qrf examples/demo.pas $(BUILD)/demo/demo
	@echo
	@cat $(BUILD)/demo/DEMO.QRF

bench:
	@tools/deps.sh build bench
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRF_BENCH=ON -DQRF_TESTS=OFF
	cmake --build $(BUILD)-bench
	bench/run.sh $(BUILD)-bench

# A whole program of 100 units against the same 100 MB as one file: its own
# section of docs/PERFORMANCE.md (bench/program_bench.py).
bench-program:
	@tools/deps.sh build bench
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRF_BENCH=ON -DQRF_TESTS=OFF
	cmake --build $(BUILD)-bench --target qrf
	python3 bench/program_bench.py $(BUILD)-bench/qrf docs

# Every C++ file as the committed .clang-format wants it (tables fenced with
# "clang-format off" keep their own layout). Only src/ holds C++ include
# files; every other .inc is Pascal (examples, the whole-program cases).
format-check:
	@tools/deps.sh format
	git ls-files '*.cpp' '*.h' 'src/*.inc' | xargs clang-format --dry-run -Werror

# The program (stripped) and its manual page under $(DESTDIR)$(PREFIX):
# bin/qrf and share/man/man1/qrf.1; `make uninstall` with the same PREFIX
# and DESTDIR removes them again.
install:
	@tools/deps.sh build
	@$(CONFIGURED)
	cmake --build $(BUILD) --target qrf
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/qrf" "$(DESTDIR)$(PREFIX)/share/man/man1/qrf.1"

clean:
	rm -rf $(BUILD) $(BUILD)-bench build-asan build-tsan build-fuzz
