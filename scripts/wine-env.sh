# The wine settings of the Windows build's tests, sourced by scripts/test.sh, the wine helpers
# and the window's smoke test: quiet, no .NET or Gecko installers offered, and the project's
# own prefix in build/windows unless WINEPREFIX names another.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX="${WINEPREFIX:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/windows/wineprefix}"
export WINEPREFIX
