#!/usr/bin/env bash
# Prepares the wine prefix for the Windows tests (WINEPREFIX, by default the project's own; see
# scripts/wine-env.sh): initialised once, wine's own fonts in its Fonts folder, and a virtual
# desktop so that windows get their title bars.
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  mkdir -p "$WINEPREFIX"
  # wineboot's own exit status says little; the prefix's registry says whether it worked.
  timeout 300 wineboot -i >/dev/null 2>&1 || true
  timeout 60 wineserver -w || true
  [[ -f "$WINEPREFIX/system.reg" ]] || { echo "wineboot made no prefix in $WINEPREFIX" >&2; exit 1; }
fi
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
cp -n /usr/share/wine/fonts/* "$fonts/" 2>/dev/null || true
# A virtual desktop: windows get their title bars, and the keyboard reaches them.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >/dev/null 2>&1
