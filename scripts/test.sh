#!/usr/bin/env bash
# Builds and runs the tests, by suite: `release` (a normal build), `sanitize` (AddressSanitizer
# and UndefinedBehaviorSanitizer), `fuzz` (a clang build that also runs the fuzz targets for a
# bounded number of inputs), `windows` (the cross-compiled programs under wine) and `package`
# (the Debian package, the Windows zip and installer, the manual pages and the completion);
# without an argument, all of them in that order. Installs what is missing and checks the formatting
# first. Exits non-zero on any failure.
# Usage: scripts/test.sh [release|sanitize|fuzz|windows|package]
set -euo pipefail
cd "$(dirname "$0")/.."
suites=(release sanitize fuzz windows package)
if [[ $# -gt 1 || ($# -eq 1 && ! " ${suites[*]} " =~ " $1 ") ]]; then
  echo "usage: $0 [release|sanitize|fuzz|windows|package]" >&2
  exit 2
fi
[[ $# -eq 1 ]] && suites=("$1")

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

suite_release() {
  run_suite release -DCMAKE_BUILD_TYPE=RelWithDebInfo
}

suite_sanitize() {
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$(pwd)/tests/lsan.supp" \
    run_suite sanitize -DCMAKE_BUILD_TYPE=Debug -DLINECIPHER_SANITIZE=ON -DLINECIPHER_BENCH=OFF
}

suite_fuzz() {
  CXX=clang++ run_suite clang-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINECIPHER_FUZZ=ON
}

# The Windows programs, cross-compiled, their tests run under wine.
suite_windows() {
  source scripts/wine-env.sh
  wine_session
  run_suite windows -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DLINECIPHER_BENCH=OFF
}

suite_package() {
  echo "== packages"
  bash scripts/package-test.sh
}

for suite in "${suites[@]}"; do "suite_$suite"; done
if [[ ${#suites[@]} -gt 1 ]]; then echo "== all test suites passed"; else echo "== suite ${suites[0]} passed"; fi
