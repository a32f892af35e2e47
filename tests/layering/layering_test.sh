#!/usr/bin/env bash
# The layers as the sources and the built CLI show them: the cipher core includes nothing of
# the platform or the window, the file commands, the CLI and the page include nothing of the
# widget toolkit or the window, only the Qt backend and the Qt tests include Qt, and the CLI neither links a toolkit
# library nor loads a Qt one. Each failure names the offending lines.
# Usage: layering_test.sh SOURCE_DIR BUILD_DIR OBJDUMP CLI_PROGRAM
set -uo pipefail
src=$1 build=$2 objdump=$3 cli=$4
source "$src/tests/lib/check.sh"

# The project's C++ sources in the given folders, their #include lines matching a pattern.
includes() {  # includes PATTERN FOLDER...
  local pattern=$1
  shift
  find "$@" -type f \( -name '*.cpp' -o -name '*.hpp' \) -print0 2>/dev/null |
    xargs -0 -r grep -nHE "^[[:space:]]*#[[:space:]]*include[[:space:]]*$pattern" |
    sed "s|^$src/||"
}

cd "$src" || exit 1
check "cipher/ includes only the cipher core and the standard library" "" \
  "$(includes '"(commands|window|platform|cli|web|resources)/' "$src/cipher")"
check "cipher/ and text/ include no Qt and no system header of a platform" "" \
  "$(includes '<(Q[A-Za-z]*|windows\.h|unistd\.h|sys/[a-z_]+\.h)>' "$src/cipher" "$src/text")"
check "text/ includes only itself and the standard library" "" \
  "$(includes '"(cipher|commands|window|platform|cli|web|resources)/' "$src/text")"

# shellcheck disable=SC2086  # the paths hold no spaces
check "commands/ and cli/ include nothing of the widget toolkit or the window" "" \
  "$(includes '"(platform/toolkit|window)/' "$src/commands" "$src/cli")"
check "web/ includes nothing of the widget toolkit or the window" "" \
  "$(includes '"(platform/toolkit|window)/' "$src/web")"

# Qt headers: <QWidget>, <QtTest>, <QtCore/qglobal.h> and the like.
qt='<Q[A-Za-z]*(>|/)'
outside_qt=$(find "$src/commands" "$src/window" "$src/cipher" "$src/text" "$src/web" "$src/cli" "$src/platform" "$src/tests" "$src/bench" \
  -type d \( -path "$src/platform/toolkit/qt" -o -path "$src/tests/gui" \) -prune -o -type d -print)
# bench/window_bench.cpp drives the real Qt window, as the tests in tests/gui/ do, to time it.
# shellcheck disable=SC2086  # the folders hold no spaces
check "only platform/toolkit/qt/, tests/gui/ and the window benchmark include Qt" "" \
  "$(for dir in $outside_qt; do includes "$qt" "$dir" -maxdepth 1; done |
     grep -v '^bench/window_bench\.cpp:')"

# What the CLI is linked with, from the build system's link step (a linker that drops unused
# libraries would hide a Qt library from the program's own list).
if [[ -f "$build/cli/CMakeFiles/linecipher-cli.dir/link.txt" ]]; then
  link=$(cat "$build/cli/CMakeFiles/linecipher-cli.dir/link.txt")
else
  link=$(awk '/^build cli\/linecipher-cli(\.exe)?:/ { on = 1 } on && /^$/ { on = 0 } on' \
    "$build/build.ninja" 2>/dev/null)
fi
check "the CLI's link step is found" yes "$([[ $link == *linecipher-cli* ]] && echo yes)"
check "the CLI links no Qt library" "" "$(grep -oiE '[^ ]*qt6?[a-z]*[^ ]*' <<<"$link" | sort -u)"
check "the CLI links the system layer and no toolkit library" "libsystem.a" \
  "$(grep -oE '[^ /]*lib(system|toolkit[a-z0-9_]*)\.a' <<<"$link" | sort -u)"

# What the CLI loads: ELF NEEDED entries, or the DLL names of a Windows program.
libraries=$("$objdump" -p "$cli" | grep -E 'NEEDED|DLL Name')
check "the CLI's libraries are listed" yes "$([[ -n "$libraries" ]] && echo yes)"
check "the CLI loads no Qt library" "" "$(grep -iE 'qt' <<<"$libraries")"

summary
