#!/usr/bin/env bash
# Builds the program and starts it in the current folder. Installs what is missing first.
set -euo pipefail
here=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" run
cmake -S "$root" -B "$root/build/app" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLINECIPHER_TESTS=OFF -DLINECIPHER_BENCH=OFF >/dev/null
cmake --build "$root/build/app" -j "$(nproc)"
cd "$here"
echo "The window comes with a later version; the cipher library is built in $root/build/app."
