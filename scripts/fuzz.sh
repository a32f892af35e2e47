#!/usr/bin/env bash
# Runs each libFuzzer target for SECONDS on its corpus in tests/fuzz/corpus/TARGET and merges
# into the corpus what the run found that reaches new code. Prints the executions of each.
# Usage: scripts/fuzz.sh [SECONDS=60 | --runs N] [TARGET...]   (default: every target)
set -euo pipefail
cd "$(dirname "$0")/.."
limit=(-max_total_time=60)
what="in 60 s"
if [[ ${1:-} == --runs ]]; then
  limit=(-runs="$2")
  what="(asked for $2)"
  shift 2
elif [[ $# -gt 0 ]]; then
  limit=(-max_total_time="$1")
  what="in $1 s"
  shift
fi
bash scripts/deps.sh test
CXX=clang++ cmake -S . -B build/clang-fuzz -G Ninja -DLINECIPHER_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINECIPHER_FUZZ=ON -DLINECIPHER_BENCH=OFF >/dev/null
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(decrypt_fuzz round_trip_fuzz splitter_fuzz text_fuzz recognizer_fuzz pipeline_fuzz)
cmake --build build/clang-fuzz --target "${targets[@]}"
found=
trap 'rm -rf "$found" "$found.log"' EXIT  # also when a target fails
for target in "${targets[@]}"; do
  program=build/clang-fuzz/tests/fuzz/$target
  corpus=tests/fuzz/corpus/$target
  found=$(mktemp -d)
  mkdir -p "$corpus"
  "$program" "${limit[@]}" -max_len=65536 -print_final_stats=1 "$found" "$corpus" \
    > "$found.log" 2>&1 || { tail -n 40 "$found.log"; exit 1; }
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$found.log")
  "$program" -merge=1 -max_len=65536 "$corpus" "$found" > /dev/null 2>&1
  echo "$target: $runs executions $what, no failure; corpus $(ls "$corpus" | wc -l) inputs"
  rm -rf "$found" "$found.log"
done
