#!/usr/bin/env bash
# The installed window program under Xvfb, driven by key presses through xdotool: dismiss the
# notice, encrypt, decrypt, and end the program once with the exit button (bare X server) and
# once with the close box (under the openbox window manager, which draws the caption bar).
# Usage: end_to_end_test.sh BUILD_DIR
set -uo pipefail
build=$(realpath "$1")
if [[ -z "${LINECIPHER_E2E_INNER:-}" ]]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cmake --install "$build" --prefix "$work/prefix" >/dev/null || exit 1
  LINECIPHER_E2E_INNER=1 WORK="$work" timeout 120 \
    bash "$(dirname "$0")/../lib/with_xvfb.sh" bash "$0" "$1"
  exit $?
fi

program="$WORK/prefix/bin/linecipher"
source "$(dirname "$0")/../lib/check.sh"
# Waits until a visible window with exactly this title exists (or, with "gone", does not).
wait_window() {
  local title=$1 want=${2:-shown}
  for _ in $(seq 200); do
    if xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; then
      [[ $want == shown ]] && return 0
    else
      [[ $want == gone ]] && return 0
    fi
    sleep 0.05
  done
  echo "timed out waiting for window '$title' to be $want"
  return 1
}
dismiss_box() {
  wait_window "$1" && xdotool key Return && wait_window "$1" gone
}

run_session() {  # run_session NAME HOW_TO_END
  local name=$1 end=$2 folder="$WORK/$1"
  mkdir -p "$folder"
  printf 'Привет, мир!\r\n\tтабуляция\r\n\r\n  пробелы по краям  \r\nlast line' | iconv -f UTF-8 -t CP1251 > "$folder/1.txt"
  cp "$folder/1.txt" "$folder/original.txt"
  (cd "$folder" && exec "$program") &
  local pid=$!
  dismiss_box "Информация"                   # the start-up notice
  wait_window "ъх0Кя5"
  xdotool key space                          # the focus starts on the encrypt button
  dismiss_box "Информация"
  check "$name: 2.txt written" 5 "$(tr -cd '\n' < "$folder/2.txt" | wc -c)"
  rm "$folder/1.txt"
  xdotool key Tab space                      # decrypt
  dismiss_box "Информация"
  if [[ $end == button ]]; then
    xdotool key Tab space                    # the exit button follows in tab order
  else
    xdotool key alt+F4                       # the window manager's close
  fi
  local code=124
  for _ in $(seq 100); do
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; code=$?; break; fi
    sleep 0.05
  done
  kill "$pid" 2>/dev/null
  check "$name: exit code" 0 "$code"
  local expected
  # The code page 1251 text comes back as the system's text, UTF-8 with LF.
  expected=$(printf 'Привет, мир!\n\tтабуляция\n\n  пробелы по краям  \nlast line\n' | od -An -tx1)
  check "$name: 1.txt came back" "$expected" "$(od -An -tx1 < "$folder/1.txt")"
}

# Started as the installed desktop entry starts it for "Open with" on a file in a folder with a
# Russian name: the window works in the file's folder, with the file as the input, and the
# window manager knows it by the entry's class, with nothing asking to keep it off the taskbar.
desktop_entry_session() {
  local home="$WORK/home" docs="$WORK/home/Документы"
  mkdir -p "$docs"
  printf 'первая\r\nвторая\r\n' > "$docs/заметки.txt"
  local exec_line
  exec_line=$(sed -n 's/^Exec=//p' "$WORK/prefix/share/applications/linecipher.desktop")
  check "desktop entry: Exec line" "linecipher %f" "$exec_line"
  (cd "$home" && exec "$WORK/prefix/bin/${exec_line%% *}" "$docs/заметки.txt") &
  local pid=$!
  wait_window "Информация"
  xdotool key Return
  wait_window "ъх0Кя5"
  local window
  window=$(xdotool search --onlyvisible --name '^ъх0Кя5$' | head -1)
  check "desktop entry: window class" 'WM_CLASS(STRING) = "linecipher", "linecipher"' \
    "$(xprop -id "$window" WM_CLASS)"
  check "desktop entry: not kept off the taskbar" "" \
    "$(xprop -id "$window" _NET_WM_STATE | grep -o SKIP_TASKBAR)"
  xdotool key space                          # encrypt the file
  dismiss_box "Информация"
  check "desktop entry: 2.txt beside the file" 2 "$(tr -cd '\n' < "$docs/2.txt" | wc -c)"
  check "desktop entry: nothing in the starting folder" "Документы" "$(ls "$home")"
  xdotool key Tab Tab space                  # the exit button
  local code=124
  for _ in $(seq 100); do
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; code=$?; break; fi
    sleep 0.05
  done
  kill "$pid" 2>/dev/null
  check "desktop entry: exit code" 0 "$code"
}

run_session exit-button button
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
run_session close-box close
desktop_entry_session
kill "$wm" 2>/dev/null
summary
