#!/usr/bin/env bash
# Checks the Debian package: its control fields, its file list, the programs extracted from it
# (a round trip of the command-line program, no RPATH, no debug sections, libraries found), the
# desktop integration files and manual pages it holds, and lintian.
# Usage: tests/package/deb_test.sh PACKAGE.deb VERSION
set -uo pipefail
deb=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

field() { dpkg-deb -f "$deb" "$1"; }
check_succeeds "package name is linecipher" test "$(field Package)" = linecipher
check_succeeds "version is the project version $version" test "$(field Version)" = "$version"
check_succeeds "architecture is this machine's" test "$(field Architecture)" = "$(dpkg --print-architecture)"
depends=$(field Depends)
echo "     Depends: $depends"
for library in libc6 libstdc++6 libqt6widgets6; do
  check_succeeds "depends on $library (from dpkg-shlibdeps)" grep -q "\b$library\b" <<<"$depends"
done
check_succeeds "has a maintainer and a section" test -n "$(field Maintainer)" -a -n "$(field Section)"

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|; s|/$||' | sort >"$work/list"
expected=(
  /usr/bin/linecipher
  /usr/bin/linecipher-cli
  /usr/share/applications/linecipher.desktop
  /usr/share/icons/hicolor/16x16/apps/linecipher.png
  /usr/share/icons/hicolor/32x32/apps/linecipher.png
  /usr/share/icons/hicolor/48x48/apps/linecipher.png
  /usr/share/icons/hicolor/256x256/apps/linecipher.png
  /usr/share/icons/hicolor/scalable/apps/linecipher.svg
  /usr/share/metainfo/io.github.linecipher.linecipher.metainfo.xml
  /usr/share/man/man1/linecipher.1.gz
  /usr/share/man/man1/linecipher-cli.1.gz
  /usr/share/bash-completion/completions/linecipher-cli
  /usr/share/doc/linecipher/copyright
  /usr/share/doc/linecipher/changelog.gz
  /usr/share/linecipher/web/index.html
  /usr/share/linecipher/web/service-worker.js
  /usr/share/linecipher/web/manifest.webmanifest
  /usr/share/linecipher/web/linecipher-192.png
  /usr/share/linecipher/web/linecipher-512.png
  /usr/share/linecipher/web/linecipher.svg
)
missing=()
for path in "${expected[@]}"; do grep -qxF "$path" "$work/list" || missing+=("$path"); done
check_succeeds "holds every expected file${missing[*]:+ (missing: ${missing[*]})}" test ${#missing[@]} -eq 0
check_succeeds "installs nothing outside /usr" bash -c "! grep -qv -e '^/usr' -e '^\$' '$work/list'"

root=$work/root
dpkg-deb -x "$deb" "$root"
# Each fails when its tool fails, not only when the tool's output shows the fault.
no_runpath() { local out; out=$(readelf -d "$1") && ! grep -qE 'RPATH|RUNPATH' <<<"$out"; }
no_debug_sections() { local out; out=$(readelf -S "$1") && ! grep -q '\.debug' <<<"$out"; }
libraries_found() { local out; out=$(ldd "$1") && ! grep -q 'not found' <<<"$out"; }
for program in linecipher linecipher-cli; do
  binary=$root/usr/bin/$program
  check_succeeds "$program has no RPATH or RUNPATH" no_runpath "$binary"
  check_succeeds "$program has no debug sections" no_debug_sections "$binary"
  check_succeeds "$program finds all its libraries" libraries_found "$binary"
done

cli=$root/usr/bin/linecipher-cli
mkdir "$work/files"
write_plain_text "$work/files/1.txt"
cp "$work/files/1.txt" "$work/plain"
check_succeeds "extracted linecipher-cli encrypts" "$cli" -C "$work/files" encrypt
check_succeeds "the cipher text differs from the plain text" bash -c "! cmp -s '$work/plain' '$work/files/2.txt'"
rm "$work/files/1.txt"
check_succeeds "extracted linecipher-cli decrypts" "$cli" -C "$work/files" decrypt
# Decrypted text is the system's text here: the code page 1251 text comes back as UTF-8, its
# lines ending with LF.
iconv -f CP1251 -t UTF-8 "$work/plain" | sed 's/\r$//' >"$work/plain.utf8"
check_succeeds "the round trip gives back the plain text, in UTF-8" cmp "$work/plain.utf8" "$work/files/1.txt"
check_succeeds "with --encoding cp1251, byte for byte" \
  bash -c "'$cli' -C '$work/files' -q decrypt --encoding cp1251 -o exact.txt && cmp '$work/plain' '$work/files/exact.txt'"

share=$root/usr/share
check_succeeds "desktop entry is valid" desktop-file-validate "$share/applications/linecipher.desktop"
check_succeeds "AppStream metainfo is valid" \
  appstreamcli validate --no-net --pedantic "$share/metainfo/io.github.linecipher.linecipher.metainfo.xml"
check_succeeds "metainfo carries the project version" \
  grep -q "<release version=\"$version\"" "$share/metainfo/io.github.linecipher.linecipher.metainfo.xml"
for size in 16 32 48 256; do
  check_succeeds "icon ${size}x${size} is a PNG of that size" \
    bash -c "file '$share/icons/hicolor/${size}x${size}/apps/linecipher.png' | grep -q 'PNG image data, $size x $size'"
done
for page in linecipher linecipher-cli; do
  check_succeeds "man page $page(1) formats without warnings" \
    bash -c "set -o pipefail; zcat '$share/man/man1/$page.1.gz' | groff -man -ww -z 2>&1 | (! grep .)"
done
check_succeeds "the page is the built page, whole" \
  bash -c "grep -q '<title>ъх0Кя5</title>' '$share/linecipher/web/index.html' && grep -q 'wasmBinary' '$share/linecipher/web/index.html'"
check_succeeds "copyright file names the MIT (Expat) licence" grep -q '^License: Expat' "$share/doc/linecipher/copyright"

lintian --fail-on error "$deb" >"$work/lintian" 2>&1
status=$?
sed 's/^/     lintian: /' "$work/lintian"
check_succeeds "lintian finds no errors" test $status -eq 0
summary
