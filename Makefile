# QRF: make (optimised build), make test, make demo, make bench, make install.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

PREFIX  ?= /usr/local
DESTDIR ?=

FUZZ_SECONDS ?= 60

.PHONY: all deps test test-asan fuzz format-check tidy demo bench install clean

all: deps $(BUILD)/build.ninja
	cmake --build $(BUILD)

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

# Installs (as root) or names what a fresh Debian machine lacks.
deps:
	@tools/deps.sh

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# (the asan preset, in build-asan); tests/lsan.supp names the host C
# library's own leaks.
test-asan: deps
	cmake --preset asan >/dev/null
	cmake --build build-asan
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# Every libFuzzer target for FUZZ_SECONDS each, from its seed corpus in
# tests/fuzz/<target>/ (copied, so the seeds stay as committed); findings are
# left in build-fuzz/.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQRF_FUZZ=ON -DQRF_TESTS=OFF >/dev/null
	cmake --build build-fuzz
	tools/fuzz.sh build-fuzz $(FUZZ_SECONDS)

# clang-tidy as the committed .clang-tidy sets it up (the bug-prone and the
# performance checks) over every C++ file the build compiles, from its
# compile_commands.json; any finding fails.
tidy: $(BUILD)/build.ninja
	tools/tidy.sh $(BUILD) $(JOBS)

demo: all
	@mkdir -p $(BUILD)/demo
	@rm -f $(BUILD)/demo/DEMO.QRF
	$(BUILD)/qrf examples/demo.pas $(BUILD)/demo/demo
	@echo
	@cat $(BUILD)/demo/DEMO.QRF

bench: deps
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRF_BENCH=ON -DQRF_TESTS=OFF
	cmake --build $(BUILD)-bench
	bench/run.sh $(BUILD)-bench

# Every C++ file as the committed .clang-format wants it (tables fenced with
# "clang-format off" keep their own layout).
format-check:
	git ls-files '*.cpp' '*.h' '*.inc' | xargs clang-format --dry-run -Werror

# The program and its manual page under $(DESTDIR)$(PREFIX): bin/qrf and
# share/man/man1/qrf.1.
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD) $(BUILD)-bench build-asan build-fuzz
