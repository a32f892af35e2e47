#!/usr/bin/env bash
# Builds the packages (scripts/package.sh, reusing build/release and build/windows) and tests
# them: the Debian package, the manual pages against the program's --help, the bash
# completion, and the Windows zip and installer under wine. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

echo "== build the packages"
bash scripts/package.sh all
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
packages=$root/build/packages

failed=()
run() {  # name, then the test command
  local name=$1
  shift
  echo "== $name"
  "$@" || failed+=("$name")
}
run "Debian package" bash tests/package/deb_test.sh "$packages/linecipher_${version}_$(dpkg --print-architecture).deb" "$version"
run "manual pages" bash tests/package/man_test.sh "$root/build/release/cli/linecipher-cli"
run "bash completion" bash tests/package/completion_test.sh

# The Windows packages under wine, in the prefix of the Windows tests.
source scripts/wine-env.sh
wine_session
run "Windows packages" bash tests/package/windows_test.sh \
  "$packages/linecipher-$version-windows-x64.zip" "$packages/linecipher-$version-x64.msi" "$version"

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "== packaging tests failed: ${failed[*]}"
  exit 1
fi
echo "== all packaging tests passed"
