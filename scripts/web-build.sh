#!/usr/bin/env bash
# Builds the page (web/) with Emscripten into build/web, or the folder given; the page is then
# build/web/web/index.html. Used by the test command's web suite and by scripts/package.sh.
# Usage: scripts/web-build.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build/web}
# Debian's emscripten runs its JavaScript tools on node with Debian's node modules (acorn),
# which a node from elsewhere does not look for by itself.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
if [[ -f $dir/CMakeCache.txt ]]; then
  cmake "$dir" >/dev/null
else
  emcmake cmake -S "$root" -B "$dir" -G Ninja -DLINECIPHER_WERROR=ON \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$dir" -j "$(nproc)"
