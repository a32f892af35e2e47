# Shared by the packaging tests: named checks that count passes and failures, and the closing
# "N passed, N failed" line.
passes=0
failures=0
check() {  # description, then a command that must succeed
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
    passes=$((passes + 1))
  else
    echo "FAIL $what"
    failures=$((failures + 1))
  fi
}
finish() {
  echo "$passes passed, $failures failed"
  [[ $failures -eq 0 ]]
}
# A plain text in code page 1251 with lines ending in CR LF, as the programs write it back:
# Russian, the letters that code page 1251 has beyond the basic ones, and characters outside
# the cipher's alphabet.
write_plain_text() {
  printf '%s\r\n' 'Привет, мир! Съешь же ещё этих мягких французских булок.' \
    'Line two: digits 0123456789 and signs ~`|{}' '' '№ «кавычки» — тире, ёЁ' |
    iconv -f UTF-8 -t CP1251 >"$1"
}
