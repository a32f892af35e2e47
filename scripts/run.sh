#!/usr/bin/env bash
# Builds the program and starts the window in the current folder, which is where it reads and
# writes 1.txt and 2.txt. Installs what is missing first.
set -euo pipefail
here=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" run
cmake -S "$root" -B "$root/build/app" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLINECIPHER_TESTS=OFF -DLINECIPHER_BENCH=OFF >/dev/null
cmake --build "$root/build/app" -j "$(nproc)"
cd "$here"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display here: the window needs a graphical session." >&2
  echo "Use the command-line companion instead, in the folder with 1.txt and 2.txt:" >&2
  echo "  $root/build/app/cli/linecipher-cli encrypt    (or: decrypt, key, fingerprint, --help)" >&2
  exit 1
fi
exec "$root/build/app/app/linecipher"
