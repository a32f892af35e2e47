#!/usr/bin/env bash
# Builds the packages (scripts/package.sh, reusing build/release and build/windows) and tests
# them: the Debian package, the manual pages against the program's --help, the bash
# completion, and the Windows zip and installer under wine; then builds them a second time from
# a copy of the sources in build/reproduce/ (another folder, a later time, another umask, locale
# and time zone) and checks that both builds are the same bytes. The second build makes the
# .deb and the page, which the test command can afford; LINECIPHER_REPRODUCE=all makes the
# Windows zip and installer again too (about 13 minutes more on two cores), as before a release;
# LINECIPHER_BUILD_ONCE=1 leaves the second build out. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# Both builds date what they make at the commit (scripts/package.sh).
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH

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

# The second build: the sources that git knows (committed or not, untracked but not ignored),
# copied to another folder and built with nothing of the first build.
if [[ ${LINECIPHER_BUILD_ONCE:-0} != 1 ]]; then
  again=$root/build/reproduce
  again_what=deb
  [[ ${LINECIPHER_REPRODUCE:-deb} == all ]] && again_what=all
  echo "== build the packages ($again_what) again in $again/linecipher (umask 077, LC_ALL=C.UTF-8, TZ=Asia/Vladivostok)"
  rm -rf "$again"
  mkdir -p "$again/linecipher"
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$again/linecipher"
  if (umask 077 && cd "$again/linecipher" && LC_ALL=C.UTF-8 TZ=Asia/Vladivostok \
      bash scripts/package.sh "$again_what") >"$again/build.log" 2>&1; then
    run "reproducible builds" bash tests/package/reproducible_test.sh "$again_what" "$packages" \
      "$again/linecipher/build/packages" "$root/build/web/web/index.html" \
      "$again/linecipher/build/web/web/index.html"
  else
    tail -30 "$again/build.log"
    failed+=("the second build (log: $again/build.log)")
  fi
fi

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "== packaging tests failed: ${failed[*]}"
  exit 1
fi
echo "== all packaging tests passed"
