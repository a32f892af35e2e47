#!/usr/bin/env bash
# Builds and runs the tests, by suite: `release` (a normal build), `sanitize` (AddressSanitizer
# and UndefinedBehaviorSanitizer), `tsan` (ThreadSanitizer over the file commands' threads: the
# block-size and thread matrix of the file workflow tests and the pipeline tests), `fuzz` (a
# clang build with coverage and sanitizers that runs each fuzz target for 40 s), `windows` (the
# cross-compiled programs under wine), `arm64` (the cipher, the file commands and the CLI built
# for arm64 and tested under qemu-user), `web` (the page, built with Emscripten, in Chromium,
# Firefox ESR and WebKit, and on phone screens) and `package` (the Debian package, the Windows
# zip and installer, the manual pages
# and the completion); without an argument, all of them in that order. Installs what is missing
# and checks the formatting first. Exits non-zero on any failure.
# Usage: scripts/test.sh [release|sanitize|tsan|fuzz|windows|arm64|web|package]
set -euo pipefail
cd "$(dirname "$0")/.."
suites=(release sanitize tsan fuzz windows arm64 web package)
if [[ $# -gt 1 || ($# -eq 1 && ! " ${suites[*]} " =~ " $1 ") ]]; then
  echo "usage: $0 [release|sanitize|tsan|fuzz|windows|arm64|web|package]" >&2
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
  echo "== clang-tidy"
  bash scripts/tidy.sh build/release
}

suite_sanitize() {
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$(pwd)/tests/lsan.supp" \
    run_suite sanitize -DCMAKE_BUILD_TYPE=Debug -DLINECIPHER_SANITIZE=ON -DLINECIPHER_BENCH=OFF
}

# Only the file commands' tests, which are where the threads are; a data race, a lock-order
# inversion or a thread leak fails the suite.
suite_tsan() {
  echo "== build tsan"
  cmake -S . -B build/tsan -G Ninja -DLINECIPHER_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLINECIPHER_TSAN=ON -DLINECIPHER_BENCH=OFF -DLINECIPHER_BACKEND=none >/dev/null
  cmake --build build/tsan -j "$jobs" --target commands_tests
  echo "== test tsan"
  TSAN_OPTIONS="halt_on_error=1 abort_on_error=1 second_deadlock_stack=1 report_thread_leaks=1" \
    build/tsan/tests/commands_tests --gtest_brief=1
}

# A clang build of everything, every library with the fuzzer's coverage and the sanitizers;
# then each fuzz target for 40 s (LINECIPHER_FUZZ_SECONDS) on a copy of its seed corpus, two at
# a time. scripts/fuzz.sh runs them for longer.
suite_fuzz() {
  echo "== build clang-fuzz"
  CXX=clang++ cmake -S . -B build/clang-fuzz -G Ninja -DLINECIPHER_WERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINECIPHER_FUZZ=ON -DLINECIPHER_BENCH=OFF >/dev/null
  cmake --build build/clang-fuzz -j "$jobs"
  echo "== test clang-fuzz"
  ctest --test-dir build/clang-fuzz --output-on-failure -L fuzz -j "$jobs"
}

# The Windows programs, cross-compiled, their tests run under wine.
suite_windows() {
  source scripts/wine-env.sh
  wine_session
  run_suite windows -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DLINECIPHER_BENCH=OFF
}

# Linux on arm64: the cipher core (its oracle and every kernel the emulated processor offers),
# the code page, the file commands (the block-size and thread matrix, the encoding table) and the
# CLI end to end, cross-compiled with Debian's aarch64 toolchain and run under qemu-user. The
# window and its toolkits are left out (no Qt for arm64 here), and so is the system layer's
# own suite. Left out under emulation: the test that limits the address space (RLIMIT_AS), which
# qemu-user's own mappings use up.
suite_arm64() {
  echo "== build arm64 (no window: cipher, text, file commands, CLI)"
  cmake -S . -B build/arm64 -G Ninja -DLINECIPHER_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" -DLINECIPHER_BACKEND=none \
    -DLINECIPHER_BENCH=OFF >/dev/null
  cmake --build build/arm64 -j "$jobs" --target cipher_tests text_tests commands_tests linecipher-cli
  echo "== test arm64 (under qemu-aarch64)"
  local emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
  "${emulator[@]}" build/arm64/tests/cipher_tests --gtest_brief=1
  "${emulator[@]}" build/arm64/tests/text_tests --gtest_brief=1
  "${emulator[@]}" build/arm64/tests/commands_tests --gtest_brief=1 \
    --gtest_filter=-FaultCampaignTest.AppendThatRunsOutOfMemoryLeavesTheListAsItWas
  bash tests/cli/cli_test.sh "${emulator[@]}" build/arm64/cli/linecipher-cli
}

# The page: the WebAssembly build tested in a headless Chromium against linecipher-cli and the
# native command under a fixed seed, both taken from build/release where the release suite made
# it, else built on their own.
suite_web() {
  echo "== build web"
  bash scripts/web-build.sh build/web
  local native=build/release
  if [[ ! -f $native/CMakeCache.txt ]]; then
    native=build/web-native
    cmake -S . -B "$native" -G Ninja -DLINECIPHER_WERROR=ON -DCMAKE_BUILD_TYPE=Release \
      -DLINECIPHER_BACKEND=none -DLINECIPHER_BENCH=OFF >/dev/null
  fi
  cmake --build "$native" -j "$jobs" --target linecipher-cli seeded_encrypt
  # puppeteer-core (no browser of its own) drives Debian's Firefox ESR over WebDriver BiDi;
  # axe-core checks the page's accessibility.
  local npm=build/npm package version
  for package in puppeteer-core@24.43.1 axe-core@4.11.0; do
    version=$(node -p "require('./$npm/node_modules/${package%@*}/package.json').version" \
                2>/dev/null || true)
    if [[ $version != "${package#*@}" ]]; then
      npm install --prefix "$npm" --no-audit --no-fund --silent "$package"
    fi
  done
  # Debian's python3 with Debian's selenium, whatever python3 comes first in PATH; WebKit
  # under Xvfb, the others headless; the phone layout in Chromium's mobile emulation.
  local engine
  for engine in chromium firefox webkit phone; do
    echo "== test web ($engine)"
    bash tests/lib/with_xvfb.sh /usr/bin/python3 -W ignore::DeprecationWarning tests/web/page_test.py \
      --engine "$engine" --page build/web/web/index.html --puppeteer "$npm" \
      --cli "$native/cli/linecipher-cli" --seeded "$native/tests/web/seeded_encrypt"
  done
}

suite_package() {
  echo "== packages"
  bash scripts/package-test.sh
}

for suite in "${suites[@]}"; do "suite_$suite"; done
if [[ ${#suites[@]} -gt 1 ]]; then echo "== all test suites passed"; else echo "== suite ${suites[0]} passed"; fi
