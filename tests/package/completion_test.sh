#!/usr/bin/env bash
# Sources the bash completion of linecipher-cli and checks what it offers for a table of
# command lines: commands, the options of the program and of each command, file names after
# -i and -o, only folders after -C, the encodings after --encoding.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
source "$here/../../completions/linecipher-cli.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/notes" "$work/nested"
touch "$work/notes.txt" "$work/nested.txt"
cd "$work"

# Completes the words (the last one is the word being typed); prints the offers, sorted.
offers() {
  COMP_WORDS=(linecipher-cli "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _linecipher_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect() {  # expected offers, then the words
  local expected=$1
  shift
  local got
  got=$(offers "$@")
  check_succeeds "linecipher-cli $* -> '$expected'" test "$got" = "$expected"
  [[ $got == "$expected" ]] || echo "     got: '$got'"
}

expect "decrypt encrypt fingerprint help key" ""
expect "decrypt encrypt fingerprint help key" help ""
expect "encrypt" en
expect "fingerprint" -C notes f
expect "--encoding --help --line-ends --quiet --version" --
expect "--encoding --help --line-ends --quiet --version -C -V -h -q" -
expect "--encoding --help --input --no-trash --output --quiet" encrypt --
expect "--encoding --help --input --line-ends --no-trash --output --quiet" -C notes decrypt --
expect "--help --quiet --raw" key --
expect "key" -C notes -q k
expect "--raw" -q fingerprint --r
expect "" encrypt -i encrypt ""
expect "" encrypt ""
expect "notes notes.txt" encrypt -i no
expect "nested nested.txt" decrypt --output ne
expect "notes" -C no
expect "nested" encrypt -C ne
expect "utf-8" encrypt --encoding u
expect "auto cp1251 utf-8" decrypt --encoding ""
summary
