#!/usr/bin/env bash
# Installs the Debian packages that a task needs and that are not installed yet.
# Usage: scripts/deps.sh run|test|bench|package
set -euo pipefail

common=(cmake ninja-build g++ pkg-config qt6-base-dev libcli11-dev)
case "${1:-test}" in
  run) wanted=("${common[@]}") ;;
  test) wanted=("${common[@]}" clang libclang-rt-14-dev clang-format libgtest-dev libgmock-dev
                clang-tidy googletest libbenchmark-dev xvfb xauth xdotool openbox fonts-dejavu-core
                g++-mingw-w64-x86-64-posix wine wine64 fonts-wine g++-aarch64-linux-gnu qemu-user
                emscripten chromium chromium-driver python3-selenium
                firefox-esr webkit2gtk-driver nodejs
                dpkg-dev lintian desktop-file-utils appstream groff-base file unzip msitools wixl
                locales libc-l10n strace exfat-fuse exfatprogs trash-cli e2fsprogs) ;;
  bench) wanted=("${common[@]}" libbenchmark-dev openssl time) ;;
  package) wanted=("${common[@]}" g++-mingw-w64-x86-64-posix emscripten dpkg-dev groff-base file
                   msitools wixl) ;;
  *) echo "usage: $0 run|test|bench|package" >&2; exit 2 ;;
esac
# The web suite installs puppeteer-core with npm; Debian's npm where node came without one.
[[ ${1:-test} == test ]] && ! command -v npm >/dev/null && wanted+=(npm)

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "missing packages: ${missing[*]} (run as root, or install them with apt-get)" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
