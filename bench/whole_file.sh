#!/usr/bin/env bash
# Whole-file benchmark: linecipher-cli encrypt and decrypt of a realistic 1.txt beside `cat`
# and `openssl enc -aes-128-ctr` on the same file; median wall time of RUNS runs and peak
# memory (maximum resident set size) of each.
# Usage: bench/whole_file.sh [SIZE_MB=100] [RUNS=5]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-100}
runs=${2:-5}
bash "$root/scripts/deps.sh" bench
cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLINECIPHER_TESTS=OFF >/dev/null
cmake --build "$root/build/bench" --target linecipher-cli >/dev/null
cli="$root/build/bench/cli/linecipher-cli"

work=$(mktemp -d "${TMPDIR:-/var/tmp}/linecipher-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$root/bench/make_text.py" 1.txt "$size"
cp 1.txt original.txt
input_mb=$(awk -v b="$(stat -c %s 1.txt)" 'BEGIN { printf "%.1f", b / 1e6 }')
echo "input: 1.txt, $input_mb MB, $(wc -l < 1.txt) lines; $runs runs each; median shown"

measure() {  # measure NAME COMMAND...: prints "NAME seconds peak_MB"
  local name=$1
  shift
  local times=() peak=0
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o time.txt "$@" >/dev/null
    read -r seconds kb < time.txt
    times+=("$seconds")
    ((kb > peak)) && peak=$kb
  done
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
  printf '| %-28s | %8s | %9.1f |\n' "$name" "$median" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
}

echo
echo "| command                      | time (s) | peak (MB) |"
echo "| ---------------------------- | -------- | --------- |"
measure "cat 1.txt > copy" sh -c 'cat 1.txt > copy.txt'
measure "openssl enc -aes-128-ctr" openssl enc -aes-128-ctr -K 000102030405060708090a0b0c0d0e0f \
  -iv 00000000000000000000000000000000 -in 1.txt -out aes.bin
measure "linecipher-cli encrypt" "$cli" encrypt
cipher_mb=$(awk -v b="$(stat -c %s 2.txt)" 'BEGIN { printf "%.1f", b / 1e6 }')
measure "linecipher-cli decrypt" "$cli" decrypt
echo
echo "2.txt: $cipher_mb MB"
if cmp -s 1.txt original.txt; then echo "round trip: 1.txt is byte for byte the original"; else
  echo "round trip: MISMATCH" >&2; exit 1; fi
