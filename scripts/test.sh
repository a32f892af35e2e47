#!/usr/bin/env bash
# Builds and runs every test: a normal build, a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, and a clang build that also runs the fuzz targets for a bounded
# number of inputs. Installs what is missing first. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test

echo "== format check"
bash scripts/format.sh --check

jobs=$(nproc)
run_suite() {
  local dir=$1
  shift
  echo "== build $dir"
  cmake -S . -B "build/$dir" -G Ninja -DLINECIPHER_WERROR=ON "$@" >/dev/null
  cmake --build "build/$dir" -j "$jobs"
  echo "== test $dir"
  ctest --test-dir "build/$dir" --output-on-failure -j "$jobs"
}

run_suite release -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$(pwd)/tests/lsan.supp" \
  run_suite sanitize -DCMAKE_BUILD_TYPE=Debug -DLINECIPHER_SANITIZE=ON -DLINECIPHER_BENCH=OFF
CXX=clang++ run_suite clang-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINECIPHER_FUZZ=ON

# The Windows programs, cross-compiled, their tests run under wine with one persistent
# wineserver (without it every test waits seconds for a server to start).
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
echo "== prepare wine prefix"
bash scripts/wine-prefix.sh
wineserver -w  # the server that the set-up started must end before a persistent one starts
wineserver -p >/dev/null 2>&1
# Start wine's own services now, on /dev/null: started by the first test program instead, they
# would inherit its output pipe and keep the test runner waiting for it to close.
bash scripts/wine-run.sh cmd /c exit </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
run_suite windows -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DLINECIPHER_BENCH=OFF
echo "== all test suites passed"
