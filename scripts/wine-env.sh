# The wine settings of the Windows build's tests, sourced by scripts/test.sh, the packaging
# tests, the wine helpers and the window's smoke test: quiet, no .NET or Gecko installers
# offered, and the project's own prefix in build/windows unless WINEPREFIX names another.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX="${WINEPREFIX:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/windows/wineprefix}"
export WINEPREFIX
# The Recycle Bin of these programs (wine keeps it in the freedesktop.org trash), and wine's
# menu entries, beside the prefix: never the user's own.
export XDG_DATA_HOME="${WINEPREFIX%/*}/wine-data"

# wine_session: prepares the prefix (scripts/wine-prefix.sh) and starts one persistent
# wineserver, without which every Windows program waits seconds for a server to start, and
# wine's own services on /dev/null: started by the first program instead, they would inherit
# its output and keep whoever reads that output (the test runner) waiting. A session that this
# shell or the one that started it began goes on serving (the test command's Windows suite and
# then its packaging tests); a server started here ends when the calling shell exits.
wine_session() {
  local scripts
  scripts=$(dirname "${BASH_SOURCE[0]}")
  echo "== prepare wine prefix"
  bash "$scripts/wine-prefix.sh"
  [[ ${LINECIPHER_WINE_SESSION:-} == "$WINEPREFIX" ]] && return 0
  wineserver -w  # the server that the set-up started must end before a persistent one starts
  if wineserver -p >/dev/null 2>&1; then
    trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
    export LINECIPHER_WINE_SESSION=$WINEPREFIX
  fi
  bash "$scripts/wine-run.sh" cmd /c exit </dev/null >/dev/null 2>&1
}
