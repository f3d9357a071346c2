#!/usr/bin/env bash
# Checks for the tools and libraries the build and the tests need; as root it
# installs what is missing with apt-get, otherwise it names the packages.
set -euo pipefail
missing=()
need() { # need PACKAGE TEST...
  local pkg=$1; shift
  "$@" >/dev/null 2>&1 || missing+=("$pkg")
}
need g++ command -v g++
need clang-format command -v clang-format
need cmake command -v cmake
need ninja-build command -v ninja
need libgtest-dev test -e /usr/include/gtest/gtest.h
need googletest test -d /usr/src/googletest
need libvterm-dev test -e /usr/include/vterm.h
need libncurses-dev test -e /usr/include/term.h
need ncurses-bin command -v tic
need libbenchmark-dev test -e /usr/include/benchmark/benchmark.h
need python3 command -v python3
need pkg-config command -v pkg-config
need locales command -v localedef
need bc command -v bc
need time test -x /usr/bin/time
need clang command -v clang++
need libclang-rt-14-dev sh -c 'ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a'
need gnuplot-nox command -v gnuplot
need universal-ctags command -v ctags
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
