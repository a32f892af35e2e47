#!/usr/bin/env bash
# Builds the program and starts the window in the current folder, which is where it reads and
# writes 1.txt and 2.txt. Installs what is missing first. The programs are built into
# build/app/: the window build/app/window/linecipher, the command line build/app/cli/linecipher-cli.
# Without a display only the command line is built, and the script says so first.
set -euo pipefail
here=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$root/build/app/cli/linecipher-cli
display=yes
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  display=
  echo "No display here: the window needs a graphical session." >&2
  echo "Building the command-line companion instead, into $cli" >&2
fi
bash "$root/scripts/deps.sh" run
cmake -S "$root" -B "$root/build/app" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLINECIPHER_TESTS=OFF -DLINECIPHER_BENCH=OFF >/dev/null
if [[ -z $display ]]; then
  cmake --build "$root/build/app" -j "$(nproc)" --target linecipher-cli
  echo "Use it in the folder with 1.txt and 2.txt:" >&2
  echo "  $cli encrypt    (or: decrypt, key, fingerprint, --help)" >&2
  exit 0  # what could be built here was built
fi
cmake --build "$root/build/app" -j "$(nproc)"
cd "$here"
exec "$root/build/app/window/linecipher"
