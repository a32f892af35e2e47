#!/usr/bin/env bash
# Runs a Windows program under wine with the project's settings (scripts/wine-env.sh), in the
# prefix that scripts/wine-prefix.sh prepared.
source "$(dirname "$0")/wine-env.sh"
exec wine "$@"
