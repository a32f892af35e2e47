#!/usr/bin/env bash
# Checks the Windows packages: the zip holds both programs without debug sections, the README,
# the licence and the page; the installer, run under wine, puts the programs and the page into
# Program Files, Start-menu shortcuts to the window, a console and the page, and the folder on
# the system PATH; the installed linecipher-cli.exe round-trips a file, and uninstalling removes
# it all and leaves PATH as it was. WINEPREFIX must name a prepared prefix (scripts/wine-prefix.sh).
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
shortcuts() { find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/linecipher*.lnk' 2>/dev/null; }
# The system PATH, as programs started afterwards get it.
system_path() {
  wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH |
    tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]* *//p'
}
# linecipher-cli by its bare name, from a folder of its own, as a console user types it.
mkdir "$work/elsewhere"
cli_on_path() { (cd "$work/elsewhere" && wine cmd /c linecipher-cli --version </dev/null | tr -d '\r'); }
set_system_path() {
  wine reg add 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH \
    /t REG_EXPAND_SZ /d "$1" /f >/dev/null
}
# An earlier run's uninstall under wine left its separators (see below): the prefix's PATH
# without them, where an empty entry stops wine's cmd from looking further.
path_before=$(system_path)
while [[ $path_before == *';' ]]; do path_before=${path_before%;}; done
set_system_path "$path_before"
check_succeeds "before the install linecipher-cli is not on PATH" \
  bash -c "[[ -n '$path_before' && '$path_before' != *linecipher* ]]"
msi_windows=$(winepath -w "$msi")
wine msiexec /i "$msi_windows" /qn
check_succeeds "msiexec /i installs the package" test $? -eq 0
check "the system PATH ends with the program folder" \
  "$path_before;C:\\Program Files\\linecipher\\" "$(system_path)"
check "cmd /c linecipher-cli --version finds it on PATH" "linecipher-cli $version" "$(cli_on_path)"
for file in linecipher.exe linecipher-cli.exe README.txt LICENSE.txt web/index.html; do
  check_succeeds "Program Files\\linecipher\\$file is installed" test -f "$programs/$file"
done
check_succeeds "installed linecipher-cli.exe has no debug sections" no_debug_sections "$programs/linecipher-cli.exe"
check_succeeds "the installed page is the zip's" cmp "$programs/web/index.html" "$work/zip/$top/web/index.html"
# The strings of a shortcut, in the code page and in UTF-16.
link_strings() { [[ -n $link ]] && { strings -a "$link"; strings -a -el "$link"; }; }
link_matches() { link_strings | grep -E "$1" >/dev/null; }  # reads all: no SIGPIPE
link=$(shortcuts | grep '/linecipher\.lnk$')
check_succeeds "the Start menu has a linecipher shortcut" test -n "$link"
check_succeeds "the shortcut starts the installed linecipher.exe" \
  link_matches '^C:\\Program Files\\linecipher\\linecipher\.exe$'
check_succeeds "the shortcut starts it in Documents" link_matches '\\Documents\\?$'
link=$(shortcuts | grep '/linecipher-cli\.lnk$')
check_succeeds "the Start menu has a console shortcut" test -n "$link"
check_succeeds "the console shortcut starts cmd.exe" link_matches '\\cmd\.exe$'
check_succeeds "the console shortcut opens in the program folder" \
  link_matches '^C:\\Program Files\\linecipher\\?$'
link=$(shortcuts | grep '/linecipher (web)\.lnk$')
check_succeeds "the Start menu has a shortcut to the page" test -n "$link"
check_succeeds "the page's shortcut opens the installed page" \
  link_matches '^C:\\Program Files\\linecipher\\web\\index\.html$'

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
check_succeeds "the shortcuts are gone" test -z "$(shortcuts)"
# Wine's installer service takes the folder out but leaves its separator, a trailing ";" (an
# empty entry, which finds nothing).
path_after=$(system_path)
check "the system PATH is as before the install" "$path_before" "${path_after%;}"
set_system_path "$path_before"
check "linecipher-cli is no longer found on PATH" "" "$(cli_on_path 2>/dev/null | grep linecipher-cli)"
check_succeeds "the registry key of the shortcut is gone" \
  bash -c "! wine reg query 'HKLM\\Software\\linecipher' >/dev/null 2>&1"
summary
