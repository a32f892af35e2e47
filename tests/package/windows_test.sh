#!/usr/bin/env bash
# Checks the Windows packages: the zip holds both programs without debug sections, the README,
# the licence and the page; the installer, run under wine, puts the programs into Program Files
# and a Start-menu shortcut to the window, the installed linecipher-cli.exe round-trips a file,
# and uninstalling removes it all. WINEPREFIX must name a prepared prefix (scripts/wine-prefix.sh).
# Usage: tests/package/windows_test.sh PACKAGE.zip PACKAGE.msi VERSION
set -uo pipefail
zip=$1
msi=$2
version=$3
: "${WINEPREFIX:?set WINEPREFIX}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

no_debug_sections() {
  local sections
  sections=$(x86_64-w64-mingw32-objdump -h "$1") && ! grep -q '\.debug' <<<"$sections"
}

top=linecipher-$version-windows-x64
unzip -q "$zip" -d "$work/zip"
for file in linecipher.exe linecipher-cli.exe README.txt LICENSE.txt web/index.html; do
  check_succeeds "zip holds $top/$file" test -f "$work/zip/$top/$file"
done
check_succeeds "zip holds nothing else" test "$(find "$work/zip" -type f | wc -l)" -eq 5
for program in linecipher.exe linecipher-cli.exe; do
  check_succeeds "$program in the zip has no debug sections" no_debug_sections "$work/zip/$top/$program"
done
readme=$work/zip/$top/README.txt
check_succeeds "README is in Russian and English" bash -c "grep -q 'РУССКИЙ' '$readme' && grep -q 'ENGLISH' '$readme'"
check_succeeds "README names the version and warns that the key is built in" \
  bash -c "grep -q 'linecipher $version' '$readme' && grep -q 'built into the program' '$readme' && grep -q 'Ключ встроен' '$readme'"
check_succeeds "README has CR LF line ends" bash -c "[[ -s '$readme' ]] && ! grep -qv \$'\\r\$' '$readme'"

programs=$WINEPREFIX/drive_c/Program\ Files/linecipher
shortcuts() { find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/linecipher.lnk' 2>/dev/null; }
msi_windows=$(winepath -w "$msi")
wine msiexec /i "$msi_windows" /qn
check_succeeds "msiexec /i installs the package" test $? -eq 0
for file in linecipher.exe linecipher-cli.exe README.txt LICENSE.txt; do
  check_succeeds "Program Files\\linecipher\\$file is installed" test -f "$programs/$file"
done
check_succeeds "installed linecipher-cli.exe has no debug sections" no_debug_sections "$programs/linecipher-cli.exe"
link=$(shortcuts | head -1)
check_succeeds "the Start menu has a linecipher shortcut" test -n "$link"
# The strings of the shortcut, in the code page and in UTF-16.
link_strings() { [[ -n $link ]] && { strings -a "$link"; strings -a -el "$link"; }; }
link_matches() { link_strings | grep -E "$1" >/dev/null; }  # reads all: no SIGPIPE
check_succeeds "the shortcut starts the installed linecipher.exe" \
  link_matches '^C:\\Program Files\\linecipher\\linecipher\.exe$'
check_succeeds "the shortcut starts it in Documents" link_matches '\\Documents\\?$'

mkdir "$work/files"
write_plain_text "$work/files/1.txt"
cp "$work/files/1.txt" "$work/plain"
folder=$(winepath -w "$work/files")
wine "C:\\Program Files\\linecipher\\linecipher-cli.exe" -C "$folder" encrypt </dev/null
check_succeeds "installed linecipher-cli.exe encrypts" test -f "$work/files/2.txt"
rm "$work/files/1.txt"
wine "C:\\Program Files\\linecipher\\linecipher-cli.exe" -C "$folder" decrypt </dev/null
check_succeeds "installed linecipher-cli.exe decrypts to the plain text byte for byte" \
  cmp "$work/plain" "$work/files/1.txt"

wine msiexec /x "$msi_windows" /qn
check_succeeds "msiexec /x uninstalls the package" test $? -eq 0
check_succeeds "Program Files\\linecipher is gone" test ! -e "$programs"
check_succeeds "the shortcut is gone" test -z "$(shortcuts)"
check_succeeds "the registry key of the shortcut is gone" \
  bash -c "! wine reg query 'HKLM\\Software\\linecipher' >/dev/null 2>&1"
summary
