#!/usr/bin/env bash
# Builds the packages into build/packages/: the Debian package (from build/release) and the
# Windows zip and installer (from the cross-compiled build/windows); the .deb, the zip and the
# installer hold the page (from build/web). Configures a build folder that does not exist yet and
# builds only the programs and what the packages hold. Installs the packages it needs first.
# The packages are reproducible: their times are SOURCE_DATE_EPOCH, the time of the commit
# unless set, and the builds hold no folder names (scripts/package-test.sh checks).
# LINECIPHER_BUILD_ROOT names another folder than build/ for the three builds and packages/.
# Usage: scripts/package.sh [deb|windows|all]   (all by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builds=${LINECIPHER_BUILD_ROOT:-$root/build}
out=$builds/packages
what=${1:-all}
case $what in deb | windows | all) ;; *) echo "usage: $0 [deb|windows|all]" >&2; exit 2 ;; esac
bash "$root/scripts/deps.sh" package
mkdir -p "$out"
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH
# Whatever the caller's settings: the zip's times are local times (UTC here), and CPack gives
# the .deb's ar members the modes of the files it makes.
export TZ=UTC
umask 022

# The page, which the packages hold: built once, with Emscripten.
bash "$root/scripts/web-build.sh" "$builds/web"
page=$builds/web/web/index.html

configure() {  # folder, then CMake arguments for a folder not configured yet
  local dir=$1
  shift
  if [[ -f $dir/CMakeCache.txt ]]; then
    cmake "$dir" -DLINECIPHER_WEB_PAGE="$page" >/dev/null
  else
    cmake -S "$root" -B "$dir" -G Ninja -DLINECIPHER_WERROR=ON -DLINECIPHER_WEB_PAGE="$page" \
      "$@" >/dev/null
  fi
}

if [[ $what != windows ]]; then
  dir=$builds/release
  configure "$dir"
  cmake --build "$dir" -j2 --target linecipher linecipher-cli compressed_docs
  (cd "$dir" && cpack -G DEB -B "$out")
fi

if [[ $what != deb ]]; then
  dir=$builds/windows
  configure "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DLINECIPHER_BENCH=OFF
  cmake --build "$dir" -j2 --target linecipher linecipher-cli msi
  (cd "$dir" && cpack -G ZIP -B "$out")
  cp "$dir"/packages/*.msi "$out/"
fi
rm -rf "$out/_CPack_Packages"
ls -l "$out"
