#!/usr/bin/env bash
# Checks the manual pages: each formats with groff without a warning, and the options of
# linecipher-cli(1) are exactly those that the program's --help prints: every option in the
# help of the program and of each of its commands is in the page's OPTIONS section, and every
# option there is in some help.
# Usage: tests/package/man_test.sh [EMULATOR] LINECIPHER-CLI   (the words that run the program)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
man=$here/../../man
source "$here/common.sh"

for page in "$man"/*.1; do
  check_succeeds "$(basename "$page") formats with groff -man -ww without a warning" \
    bash -c "groff -man -ww -z '$page' 2>&1 | (! grep .)"
done

# The options of a help text: the first column of every line that starts with an option,
# such as "  -i,--input FILE   Read FILE" (the column ends at two spaces).
help_options() {
  sed -n 's/^ \{1,\}\(-[^ ].*\)$/\1/p' | sed 's/   *.*//' | tr ', ' '\n\n' |
    grep -E '^--?[A-Za-z][A-Za-z0-9-]*$'
}
# The commands that a help text lists under its "Subcommands:" heading.
help_commands() {
  awk 'tolower($0) ~ /^subcommands:/ {on = 1; next} on && /^$/ {on = 0} on && NF {print $1}'
}
# The options that the tags of the page's OPTIONS section name (the line after each .TP).
page_options() {
  awk '/^\.SH/ {on = ($0 ~ /^\.SH "?OPTIONS"?$/); next} on && tag {print; tag = 0} on && /^\.TP/ {tag = 1}' "$1" |
    sed 's/\\-/-/g; s/\\f[BIRP]//g; s/"/ /g' | tr ' ,' '\n\n' | grep -E '^--?[A-Za-z][A-Za-z0-9-]*$'
}

help=$("$@" --help 2>&1)
check_succeeds "linecipher-cli --help succeeds" test $? -eq 0
{
  help_options <<<"$help"
  for command in $(help_commands <<<"$help"); do
    "$@" "$command" --help 2>&1 | help_options
  done
} | sort -u >"${TMPDIR:-/tmp}/help-options.$$"
page_options "$man/linecipher-cli.1" | sort -u >"${TMPDIR:-/tmp}/page-options.$$"
commands=$(help_commands <<<"$help" | tr '\n' ' ')
echo "     commands in --help: $commands"
echo "     options in --help: $(tr '\n' ' ' <"${TMPDIR:-/tmp}/help-options.$$")"
echo "     options in the page: $(tr '\n' ' ' <"${TMPDIR:-/tmp}/page-options.$$")"
not_in_page=$(comm -23 "${TMPDIR:-/tmp}/help-options.$$" "${TMPDIR:-/tmp}/page-options.$$" | tr '\n' ' ')
not_in_help=$(comm -13 "${TMPDIR:-/tmp}/help-options.$$" "${TMPDIR:-/tmp}/page-options.$$" | tr '\n' ' ')
rm -f "${TMPDIR:-/tmp}/help-options.$$" "${TMPDIR:-/tmp}/page-options.$$"
check_succeeds "the help lists commands" test -n "$commands"
check_succeeds "every option of --help is in linecipher-cli(1)${not_in_page:+ (missing: $not_in_page)}" \
  test -z "$not_in_page"
check_succeeds "every option of linecipher-cli(1) is in some --help${not_in_help:+ (not in any help: $not_in_help)}" \
  test -z "$not_in_help"
for command in $commands; do
  check_succeeds "linecipher-cli(1) describes the command $command" grep -q "^\.B $command\$" "$man/linecipher-cli.1"
done
summary
