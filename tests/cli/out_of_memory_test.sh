#!/usr/bin/env bash
# Out of memory anywhere in linecipher-cli, from the static objects made before main and CLI11's
# setup to the messages built for a failure: one message, exit 1, never an abort, and no file
# touched.
# Usage: out_of_memory_test.sh CLI FAIL_NEW_LIBRARY
set -uo pipefail
cli=$(realpath "$1")
library=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../lib/check.sh"
cd "$work"

printf 'Привет, мир!\r\nвторая строка\r\n' > 1.txt
echo 'the old cipher file' > 2.txt
cp 2.txt old.txt
# The runs: a missing input and an over-long line (start-up, the command's start, the failure's
# message built in its handler), a completed command, and help.
printf '%0151d\r\n' 0 > long.txt
runs=("decrypt -i missing.lc -o out.txt" "encrypt -i long.txt" "encrypt -o new.lc" "help encrypt")
# One run with allocation number $1 failing; says whether it ran out, and counts what went wrong.
run_failing() {
  cp old.txt 2.txt
  rm -f new.lc
  # shellcheck disable=SC2086
  LD_PRELOAD=$library LINECIPHER_FAIL_NEW_AT=$1 "$cli" $words >out.txt 2>err.txt
  local code=$?
  if grep -q 'out of memory' err.txt; then
    ((ran_out++))
    [[ $code -eq 1 && $(tail -n 1 err.txt) == 'linecipher-cli: out of memory' ]] || ((wrong++))
    cmp -s old.txt 2.txt || ((touched++))
    [[ -e out.txt.lcnew || -n $(ls -A | grep -v -x -e 1.txt -e 2.txt -e old.txt -e long.txt -e out.txt -e err.txt) ]] && ((touched++))
  elif ((code > 2)); then
    ((aborts++))
    echo "  '$words' with new #$1 failing: exit $code: $(head -c 200 err.txt)"
  else
    return 1  # past the run's last allocation
  fi
  return 0
}

for words in "${runs[@]}"; do
  aborts=0 wrong=0 touched=0 ran_out=0 n=1
  # Every fourth allocation, a bounded run that reaches every part; then each of the last 40 one
  # by one, where a completed command has its output in place and only its messages are left.
  while run_failing $n; do ((n += 4)); done
  for ((k = n > 40 ? n - 40 : 1; k < n; k++)); do
    (((k - 1) % 4)) && run_failing $k
  done
  check "out of memory in '$words': some runs failed for it" yes "$([[ $ran_out -gt 0 ]] && echo yes)"
  check "out of memory in '$words': never an abort" 0 "$aborts"
  check "out of memory in '$words': one message, exit 1" 0 "$wrong"
  check "out of memory in '$words': no file touched" 0 "$touched"
done

# Before main: each allocation of the static objects in turn (CLI11's validators, made in every
# file that includes it) fails, and every later one before main.
start_ups=0 aborts=0 wrong=0
for ((n = 1; n < 1000; n++)); do
  rm -f new.lc
  LD_PRELOAD=$library LINECIPHER_FAIL_NEW_BEFORE_MAIN=$n "$cli" encrypt -o new.lc >out.txt 2>err.txt
  code=$?
  grep -q 'out of memory' err.txt || { ((code > 2)) && ((aborts++)); break; }
  ((start_ups++))
  ((code > 2)) && ((aborts++)) && echo "  before main with new #$n failing: exit $code: $(head -c 200 err.txt)"
  [[ $code -eq 1 && $(cat err.txt) == 'linecipher-cli: out of memory' && ! -s out.txt && ! -e new.lc ]] ||
    ((wrong++))
done
check "out of memory before main: some runs failed for it" yes "$([[ $start_ups -gt 0 ]] && echo yes)"
check "out of memory before main: never an abort" 0 "$aborts"
check "out of memory before main: the message alone, exit 1, no file" 0 "$wrong"

summary
