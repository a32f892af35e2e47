#!/usr/bin/env bash
# The window loads its libraries from the system only. Its imports are all known DLLs, which
# Windows takes from the system folder whatever lies beside the program; no import of
# comctl32.dll, which it would take from the program's folder first. Under wine with Windows'
# search order for libraries that are not known DLLs (native first), a comctl32.dll planted
# beside the program is loaded by a program that imports it (the control), and not by the
# window, which shows its notice meanwhile.
# Usage: dll_search_test.sh linecipher.exe planted-comctl32.dll imports_comctl32.exe OBJDUMP
set -uo pipefail
program=$(realpath "$1") planted=$(realpath "$2") control=$(realpath "$3") objdump=$4
if [[ -z "${LINECIPHER_DLL_INNER:-}" ]]; then
  LINECIPHER_DLL_INNER=1 timeout 170 bash "$(dirname "$0")/../lib/with_xvfb.sh" bash "$0" "$@"
  exit $?
fi
source "$(dirname "$0")/../lib/check.sh"
source "$(dirname "$0")/../../scripts/wine-env.sh"

# The system's known DLLs (HKLM\System\CurrentControlSet\Control\Session Manager\KnownDLLs on
# Windows 10 and 11), which the loader never looks for beside the program.
known="advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32
msctf msvcrt normaliz nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi
user32 wldap32 wow64 wow64win ws2_32"
imports=$("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sed 's/\.dll$//')
echo "imports: $(echo $imports)"
unknown=
for name in $imports; do
  grep -qw "$name" <<<"$known" || unknown+="$name "
done
check "every import is a known DLL" "" "$unknown"
# A manifest's <file> element would name a library of the program's own, loaded from its folder.
check "no library of its own in a manifest" 0 "$(strings "$program" | grep -c '<file ')"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/linecipher.exe"
cp "$control" "$work/imports_comctl32.exe"
cp "$planted" "$work/comctl32.dll"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;comctl32=n,b"
(cd "$work" && timeout 60 wine imports_comctl32.exe >/dev/null 2>&1)
check "the control loads the planted DLL" yes "$([[ -e $work/planted-dll-ran ]] && echo yes || echo no)"
rm -f "$work/planted-dll-ran"
(cd "$work" && exec wine linecipher.exe) >/dev/null 2>&1 &
pid=$!
sleep 15  # the window starts, loads the common controls and shows its notice
kill "$pid" 2>/dev/null
wineserver -k >/dev/null 2>&1
check "the window does not load it" no "$([[ -e $work/planted-dll-ran ]] && echo yes || echo no)"
summary
