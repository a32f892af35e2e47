#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over the sources of text/, commands/, window/, cli/,
# cipher/ and platform/ (the parts that the build folder compiles; not the tests), on the
# compile commands of a build folder, in parallel; fails on any finding.
# Usage: scripts/tidy.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}
tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy)
# The warnings are the build's own (-Wconversion, which in clang also warns of sign changes).
"$tidy" -quiet -p "$dir" -j "$(nproc)" -extra-arg=-Wno-sign-conversion \
  "$(pwd)/(text|commands|window|cli|cipher|platform/(system|toolkit)(/[a-z0-9]+)?)/[^/]*\.cpp$"
