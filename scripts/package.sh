#!/usr/bin/env bash
# Builds the packages into build/packages/: the Debian package (from build/release) and the
# Windows zip and installer (from the cross-compiled build/windows). Configures a build folder
# that does not exist yet and builds only the programs and what the packages hold. Installs
# the packages it needs first.
# Usage: scripts/package.sh [deb|windows|all]   (all by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/packages
what=${1:-all}
case $what in deb | windows | all) ;; *) echo "usage: $0 [deb|windows|all]" >&2; exit 2 ;; esac
bash "$root/scripts/deps.sh" package
mkdir -p "$out"

configure() {  # folder, then CMake arguments for a folder not configured yet
  local dir=$1
  shift
  if [[ -f $dir/CMakeCache.txt ]]; then
    cmake "$dir" >/dev/null
  else
    cmake -S "$root" -B "$dir" -G Ninja -DLINECIPHER_WERROR=ON "$@" >/dev/null
  fi
}

if [[ $what != windows ]]; then
  dir=$root/build/release
  configure "$dir"
  cmake --build "$dir" -j2 --target linecipher linecipher-cli compressed_docs
  (cd "$dir" && cpack -G DEB -B "$out")
fi

if [[ $what != deb ]]; then
  dir=$root/build/windows
  configure "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DLINECIPHER_BENCH=OFF
  cmake --build "$dir" -j2 --target linecipher linecipher-cli msi
  (cd "$dir" && cpack -G ZIP -B "$out")
  cp "$dir"/packages/*.msi "$out/"
fi
rm -rf "$out/_CPack_Packages"
ls -l "$out"
