#!/usr/bin/env bash
# Checks that two builds of the packages from one commit are the same bytes: the .deb, the
# Windows zip (and so the programs in it), the page, and the files that the installer installs
# (its payload: the .msi itself holds a product code and a package code drawn anew by every
# build, and the times of its summary, by design). On a difference it says where: diffoscope
# where it is installed, else the first differing member and `cmp` of it.
# WHAT is what the second build made: deb (the .deb and the page) or all.
# Usage: tests/package/reproducible_test.sh deb|all FIRST-PACKAGES-FOLDER SECOND-PACKAGES-FOLDER PAGE-1 PAGE-2
set -uo pipefail
what=$1
first=$(realpath "$2")
second=$(realpath "$3")
page_first=$(realpath "$4")
page_second=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# explain A B: where two differing files differ.
explain() {
  if command -v diffoscope >/dev/null; then
    diffoscope --no-progress --text - "$1" "$2" | head -60
    return
  fi
  local kind=${1##*.} a=$work/a b=$work/b
  rm -rf "$a" "$b"
  mkdir -p "$a" "$b"
  case $kind in
    deb)
      (cd "$a" && ar x "$1") && (cd "$b" && ar x "$2")
      for member in $(ar t "$1"); do
        cmp -s "$a/$member" "$b/$member" && continue
        echo "differing member: $member"
        if [[ $member == data.tar* || $member == control.tar* ]]; then
          diff <(tar -tvf "$a/$member") <(tar -tvf "$b/$member") | head -10
          mkdir "$a/x" "$b/x" && tar -xf "$a/$member" -C "$a/x" && tar -xf "$b/$member" -C "$b/x"
          diff -rq "$a/x" "$b/x" | head -5
          diff -rq "$a/x" "$b/x" | sed -n 's/^Files \(.*\) and \(.*\) differ$/\1 \2/p' | head -1 |
            { read -r x y && cmp "$x" "$y" | head -3; }
        fi
        return
      done ;;
    zip)
      diff <(unzip -Zl "$1" | sed 1d) <(unzip -Zl "$2" | sed 1d) | head -10
      unzip -q "$1" -d "$a" && unzip -q "$2" -d "$b"
      diff -rq "$a" "$b" | head -5 ;;
    *) cmp "$1" "$2" | head -3 ;;
  esac
}

same() {  # name, first file, second file
  if cmp -s "$2" "$3"; then
    check_succeeds "$1: the same bytes in both builds" true
  else
    check_succeeds "$1: the same bytes in both builds" false
    explain "$2" "$3"
  fi
}

count=0
packages=("$first"/*.deb)
[[ $what == all ]] && packages+=("$first"/*.zip)
for package in "${packages[@]}"; do
  name=$(basename "$package")
  check_succeeds "$name was built again" test -f "$second/$name" && same "$name" "$package" "$second/$name"
  count=$((count + 1))
done
check_succeeds "the packages were compared" test "$count" -eq "${#packages[@]}" -a "$count" -ge 1
same "the page" "$page_first" "$page_second"

msis=()
[[ $what == all ]] && msis=("$first"/*.msi)
for msi in "${msis[@]}"; do
  name=$(basename "$msi")
  mkdir -p "$work/msi1" "$work/msi2"
  (cd "$work/msi1" && msiextract "$msi" >/dev/null) && (cd "$work/msi2" && msiextract "$second/$name" >/dev/null)
  files=$(cd "$work/msi1" && find . -type f | sort)
  check_succeeds "$name holds the programs" bash -c "grep -q 'linecipher-cli.exe' <<<'$files'"
  while IFS= read -r file; do
    same "$name: $file" "$work/msi1/$file" "$work/msi2/$file"
  done <<<"$files"
  check "$name: the same files in both builds" "$files" "$(cd "$work/msi2" && find . -type f | sort)"
done
summary
