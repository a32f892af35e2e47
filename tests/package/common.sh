# Shared by the packaging tests: the shell tests' checks (check_succeeds, summary) and a
# plain text to round-trip.
source "$(dirname "${BASH_SOURCE[0]}")/../lib/check.sh"
# A plain text in code page 1251 with lines ending in CR LF, as the programs write it back:
# Russian, the letters that code page 1251 has beyond the basic ones, and characters outside
# the cipher's alphabet.
write_plain_text() {
  printf '%s\r\n' 'Привет, мир! Съешь же ещё этих мягких французских булок.' \
    'Line two: digits 0123456789 and signs ~`|{}' '' '№ «кавычки» — тире, ёЁ' |
    iconv -f UTF-8 -t CP1251 >"$1"
}
