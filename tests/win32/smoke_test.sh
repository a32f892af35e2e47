#!/usr/bin/env bash
# linecipher.exe under Xvfb and wine, driven by key presses through xdotool: the start-up
# notice is dismissed, encrypt and decrypt round-trip a 1.txt with Cyrillic, tabs and empty
# lines, and the program ends with exit code 0, once by the exit button and once by the close
# box (Alt+F4). Wine's virtual desktop (set up by scripts/wine-prefix.sh) takes the keys; its
# windows are not X windows, so the steps wait for the files, and for fixed times.
# Usage: smoke_test.sh PROGRAM.exe   (WINEPREFIX set)
set -uo pipefail
program=$(realpath "$1")
if [[ -z "${LINECIPHER_SMOKE_INNER:-}" ]]; then
  LINECIPHER_SMOKE_INNER=1 timeout 170 bash "$(dirname "$0")/../lib/with_xvfb.sh" bash "$0" "$1"
  exit $?
fi
source "$(dirname "$0")/../../scripts/wine-env.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../lib/check.sh"
wait_for() {  # wait_for SECONDS COMMAND...
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS >= end)) && return 1
    sleep 0.2
  done
}
desktop_shown() { xdotool search --onlyvisible --name 'Wine desktop' >/dev/null 2>&1; }

plain='Привет, мир!\r\n\tтабуляция и «кавычки»\r\n\r\n  пробелы  \r\nlast'
run_session() {  # run_session NAME button|close
  local name=$1 folder="$work/$1"
  mkdir -p "$folder"
  printf "$plain" | iconv -f UTF-8 -t CP1251 > "$folder/1.txt"
  (cd "$folder" && exec wine "$program") &
  local pid=$!
  wait_for 60 desktop_shown || { check "$name: wine desktop" shown missing; return; }
  xdotool mousemove 790 590  # the pointer in the desktop, which then has the keyboard
  # Space first closes the start-up notice (its OK button has the focus), then clicks the
  # encrypt button, which has the focus when the window appears: press it until 2.txt is
  # written, however long wine takes to show the notice.
  for _ in $(seq 15); do
    sleep 2
    [[ -s "$folder/2.txt" ]] && break
    xdotool key space
  done
  wait_for 20 test -s "$folder/2.txt"
  check "$name: 2.txt holds one line per line" 5 "$(tr -cd '\n' < "$folder/2.txt" | wc -c)"
  sleep 1.5
  xdotool key Return          # the completion box
  rm -f "$folder/1.txt"
  sleep 1
  xdotool key Tab space       # decrypt
  wait_for 20 test -s "$folder/1.txt"
  sleep 1.5
  xdotool key Return
  sleep 1
  if [[ $2 == button ]]; then xdotool key Tab space; else xdotool key alt+F4; fi
  local code=timeout
  if wait_for 20 bash -c "! kill -0 $pid 2>/dev/null"; then wait "$pid"; code=$?; fi
  kill "$pid" 2>/dev/null
  check "$name: exit code" 0 "$code"
  check "$name: 1.txt came back" "$(printf "$plain\r\n" | iconv -f UTF-8 -t CP1251 | od -An -tx1)" \
    "$(od -An -tx1 < "$folder/1.txt")"
}

run_session exit-button button
run_session close-box close
summary
