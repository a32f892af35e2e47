#!/usr/bin/env bash
# Runs a Windows program under wine with the project's settings: quiet, no .NET or Gecko
# installers, and the prefix that scripts/wine-prefix.sh prepared (WINEPREFIX).
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
