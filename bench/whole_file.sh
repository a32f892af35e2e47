#!/usr/bin/env bash
# Whole-file benchmark: linecipher-cli encrypt and decrypt of a realistic 1.txt beside `cat`,
# `openssl enc -aes-128-ctr` on the same files and a durable copy of each command's output
# (`dd bs=2M conv=fsync`, the floor of any safe save), and the window's encrypt and decrypt (from
# the click to the completion box, through the real window on Qt's offscreen platform).
# The commands take turns, run after run; each row gives the median wall time, the median
# processor time (user and system, all threads), the peak memory (maximum resident set size) and
# the median of the run-by-run ratios to openssl on the same input. The round trip must give
# the file back byte for byte. --kernels portable adds, in the same turns, the CLI built with
# the portable line kernels only (LINECIPHER_LINE_KERNELS), as on a processor without the
# others; --kernels avx2 the one limited to those and the AVX2 ones, as on a processor without
# AVX-512. The CLI also decrypts to the system's text (UTF-8, lines ending in LF: its default on
# Linux), beside a durable copy of that output.
# Usage: bench/whole_file.sh [--runs N] [--cli-only] [--kernels portable|avx2] [SIZE_MB ...]
#        (default: 100 1000, 5 runs)
#        bench/whole_file.sh --runs 1 --cli-only 5000                (a 5 GB 1.txt)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=5
cli_only=no
kernels=""
sizes=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --cli-only) cli_only=yes; shift ;;
    --kernels) kernels=$2; shift 2 ;;
    *) sizes+=("$1"); shift ;;
  esac
done
[[ ${#sizes[@]} -gt 0 ]] || sizes=(100 1000)

bash "$root/scripts/deps.sh" bench
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLINECIPHER_TESTS=OFF >/dev/null
cmake --build "$build" --target linecipher-cli >/dev/null
cli="$build/cli/linecipher-cli"
forced=""
if [[ -n $kernels ]]; then
  cmake -S "$root" -B "$build-$kernels" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLINECIPHER_TESTS=OFF \
    -DLINECIPHER_BENCH=OFF -DLINECIPHER_BACKEND=none -DLINECIPHER_LINE_KERNELS="$kernels" >/dev/null
  cmake --build "$build-$kernels" --target linecipher-cli >/dev/null
  forced="$build-$kernels/cli/linecipher-cli"
fi
window=""
if [[ $cli_only == no ]] && cmake --build "$build" --target window_bench >/dev/null 2>&1; then
  window="$build/bench/window_bench"
fi

work=$(mktemp -d "${TMPDIR:-/var/tmp}/linecipher-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
openssl_cmd=(openssl enc -aes-128-ctr -K 000102030405060708090a0b0c0d0e0f
             -iv 00000000000000000000000000000000)

# run NAME COMMAND...: one timed run; appends "seconds peak_kb cpu_seconds" to NAME.runs (the
# processor time, user and system, of all its threads). A command whose own output is a time (the
# window's) has that taken instead of the wall time.
run() {
  local name=$1
  shift
  /usr/bin/time -f '%e %M %U %S' -o time.txt "$@" >out.txt 2>/dev/null
  # What the command left for the disk (openssl's and cat's outputs are not flushed) is written
  # now, untimed, so that it does not slow the next command down.
  sync
  read -r seconds kb user system < time.txt
  if [[ $name == window* ]]; then seconds=$(cat out.txt); fi
  echo "$seconds $kb $(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')" >> "$name.runs"
}

# The commands leave their output out of the page cache (past 64 MiB a save drops what the disk
# has taken), so every command's input is read into it first, untimed: each command and its
# durable copy read from memory, as they would right after the file was written.
warm() { cat "$@" > /dev/null; }

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

row() {  # row NAME LABEL [BASE]: median time, median processor time, peak, median ratio to BASE
  local name=$1 label=$2 base=${3:-}
  local t cpu peak ratio="   "
  t=$(cut -d' ' -f1 "$name.runs" | median)
  cpu=$(cut -d' ' -f3 "$name.runs" | median)
  peak=$(cut -d' ' -f2 "$name.runs" | sort -n | tail -1)
  if [[ -n $base ]]; then
    ratio=$(paste -d' ' "$name.runs" "$base.runs" | awk '{ printf "%.3f\n", $1 / $4 }' | median)
    ratio=$(printf '%.2fx' "$ratio")
  fi
  printf '| %-36s | %8s | %7s | %9.1f | %-9s |\n' "$label" "$t" "$cpu" \
    "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$ratio"
}

for size in "${sizes[@]}"; do
  rm -f ./*.runs ./*.txt ./*.bin
  # Realistic lines; larger files repeat a 100 MB text, which keeps the lines as they are.
  python3 "$root/bench/make_text.py" base.txt "$(( size < 100 ? size : 100 ))"
  : > 1.txt
  while (( $(stat -c %s 1.txt) < size * 1000000 - 1000 )); do cat base.txt >> 1.txt; done
  rm base.txt
  cp 1.txt original.txt
  # What decrypting to UTF-8 writes: the system's text, lines ending in LF.
  iconv -f CP1251 -t UTF-8 original.txt | sed 's/\r$//' > utf8.txt
  "$cli" -q encrypt  # a 2.txt for the decrypt runs
  echo "input: 1.txt $(awk -v b="$(stat -c %s 1.txt)" 'BEGIN { printf "%.1f", b / 1e6 }') MB, $(wc -l < 1.txt) lines; 2.txt $(awk -v b="$(stat -c %s 2.txt)" 'BEGIN { printf "%.1f", b / 1e6 }') MB; $runs runs, taking turns"
  for _ in $(seq "$runs"); do
    warm 1.txt
    run cat sh -c 'cat 1.txt > copy.bin'
    run openssl1 "${openssl_cmd[@]}" -in 1.txt -out aes1.bin
    warm 2.txt
    run durable2 dd if=2.txt of=durable2.bin bs=2M conv=fsync
    warm 1.txt
    run encrypt "$cli" -q encrypt
    warm 2.txt
    run openssl2 "${openssl_cmd[@]}" -in 2.txt -out aes2.bin
    warm 1.txt
    run durable1 dd if=1.txt of=durable1.bin bs=2M conv=fsync
    warm 2.txt
    # The exact bytes back, so that every run encrypts the same code page 1251 file.
    run decrypt "$cli" -q decrypt --encoding cp1251
    warm 2.txt
    touch 2.txt  # newer than the 1.txt just written, which is then replaced without a check
    run decrypt_utf8 "$cli" -q decrypt
    cmp -s utf8.txt 1.txt || { echo "decrypt to UTF-8: MISMATCH" >&2; exit 1; }
    cp original.txt 1.txt
    sync  # the copy's write-back, untimed, before the next durable copy
    warm utf8.txt
    run durable_utf8 dd if=utf8.txt of=durable_utf8.bin bs=2M conv=fsync
    if [[ -n $forced ]]; then
      warm 1.txt
      run encrypt_forced "$forced" -q encrypt
      warm 2.txt
      run decrypt_forced "$forced" -q decrypt --encoding cp1251
    fi
    if [[ -n $window && $size -le 100 ]]; then
      warm 1.txt
      QT_QPA_PLATFORM=offscreen run window_encrypt "$window" encrypt
      warm 2.txt
      QT_QPA_PLATFORM=offscreen run window_decrypt "$window" decrypt
      # The window writes the system's text (UTF-8 here): it must be the original's.
      iconv -f CP1251 -t UTF-8 original.txt | cmp -s - 1.txt ||
        { echo "window round trip: MISMATCH" >&2; exit 1; }
      cp original.txt 1.txt
      sync
    fi
  done
  echo
  echo "| command                              | time (s) | cpu (s) | peak (MB) | ratio     |"
  echo "| ------------------------------------ | -------- | ------- | --------- | --------- |"
  row cat "cat 1.txt > copy"
  row openssl1 "openssl enc -aes-128-ctr, 1.txt"
  row encrypt "linecipher-cli encrypt" openssl1
  row durable2 "dd conv=fsync of 2.txt (its output)"
  row encrypt "linecipher-cli encrypt vs that dd" durable2
  row openssl2 "openssl enc -aes-128-ctr, 2.txt"
  row decrypt "linecipher-cli decrypt" openssl2
  row durable1 "dd conv=fsync of 1.txt (its output)"
  row decrypt "linecipher-cli decrypt vs that dd" durable1
  row durable_utf8 "dd conv=fsync of the UTF-8 1.txt"
  row decrypt_utf8 "linecipher-cli decrypt to UTF-8" durable_utf8
  if [[ -f encrypt_forced.runs ]]; then
    row encrypt_forced "encrypt, $kernels kernels" encrypt
    row encrypt_forced "encrypt, $kernels, vs dd of 2.txt" durable2
    row decrypt_forced "decrypt, $kernels kernels" decrypt
    row decrypt_forced "decrypt, $kernels, vs dd of 1.txt" durable1
  fi
  if [[ -f window_encrypt.runs ]]; then
    row window_encrypt "window encrypt (click to box)" encrypt
    row window_decrypt "window decrypt (click to box)" decrypt
  fi
  echo
  if cmp -s 1.txt original.txt; then echo "round trip: 1.txt is byte for byte the original"; else
    echo "round trip: MISMATCH" >&2; exit 1; fi
  echo
done
