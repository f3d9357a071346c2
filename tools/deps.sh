#!/usr/bin/env bash
# Checks for the tools and libraries one or more tiers of the work need; as
# root it installs what is missing with apt-get, otherwise it names the
# packages and fails.
#
#   tools/deps.sh [TIER...]     (no tier: build)
#
#   build   the program: make, g++, CMake, Ninja, libtinfo
#   test    the test suite: GoogleTest, libvterm and what the tests run
#   fuzz    the libFuzzer targets: clang and libFuzzer
#   bench   the benchmarks: gnuplot, ctags, Google Benchmark
#   format  the format and tidy checks: clang-format, clang-tidy
set -euo pipefail
missing=()
need() { # need PACKAGE TEST...
  local pkg=$1; shift
  "$@" >/dev/null 2>&1 || missing+=("$pkg")
}
tier_build() {
  need make command -v make
  need g++ command -v g++
  need cmake command -v cmake
  need ninja-build command -v ninja
  need libncurses-dev test -e /usr/include/term.h
}
tier_test() {
  need libgtest-dev test -e /usr/include/gtest/gtest.h
  need googletest test -d /usr/src/googletest
  need libvterm-dev test -e /usr/include/vterm.h
  need pkg-config command -v pkg-config
  need ncurses-bin command -v tic
  need python3 command -v python3
  need locales test -e /usr/share/i18n/locales/da_DK
  need bash test -x /bin/bash
  # Real Pascal for the tests that compare runs on megabytes of it.
  need fpc-source test -d /usr/share/fpcsrc
}
tier_fuzz() {
  need clang command -v clang++
  need libclang-rt-14-dev sh -c 'ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a'
}
tier_bench() {
  need libbenchmark-dev test -e /usr/include/benchmark/benchmark.h
  need python3 command -v python3
  need gnuplot-nox command -v gnuplot
  need universal-ctags command -v ctags
  need time test -x /usr/bin/time
  need fpc-source test -d /usr/share/fpcsrc
}
tier_format() {
  need clang-format command -v clang-format
  need clang-tidy command -v clang-tidy
}

[ $# -eq 0 ] && set -- build
for tier in "$@"; do
  case $tier in
    build | test | fuzz | bench | format) "tier_$tier" ;;
    *)
      echo "deps.sh: unknown tier '$tier' (build, test, fuzz, bench, format)" >&2
      exit 2
      ;;
  esac
done
[ ${#missing[@]} -eq 0 ] && exit 0
# Each package once, in the order first asked for.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  echo "deps.sh: installing for $*: ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "deps.sh: missing for $*: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
