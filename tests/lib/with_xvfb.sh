#!/usr/bin/env bash
# Runs a command under an X server of its own. The server picks a free display itself and says
# its number only once it takes connections (-displayfd), so runs side by side, a display left
# over from an earlier run or one held by another user cannot give the command a server that is
# not there yet, or not its own (as xvfb-run -a can, choosing the number before the server runs).
# Usage: with_xvfb.sh COMMAND...   (the screen is 1024x768 at 24 bits)
set -uo pipefail
state=$(mktemp -d)
server=
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$state"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
mkfifo "$state/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state/display" 2>"$state/log" &
server=$!
display=
read -r display <"$state/display"
if [[ ! $display =~ ^[0-9]+$ ]]; then
  echo "with_xvfb.sh: the X server did not start:" >&2
  cat "$state/log" >&2
  exit 1
fi
DISPLAY=":$display" "$@"
