#!/usr/bin/env bash
# End-to-end checks of linecipher-cli in a temporary folder: round trip, messages, exit codes, -C.
# Usage: cli_test.sh [EMULATOR...] CLI  (the emulator runs a Windows build under wine)
set -uo pipefail
program=$(realpath "${@: -1}")
cli=("${@:1:$#-1}" "$program")
native=$([[ $# -eq 1 ]] && echo yes)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../lib/check.sh"

cd "$work"
printf 'Привет, мир!\r\n\tтабуляция и пробелы  \n\nlast line' | iconv -f UTF-8 -t CP1251 > 1.txt
cp 1.txt original.txt

out=$("${cli[@]}" encrypt 2>err.txt); code=$?
check "encrypt exit code" 0 "$code"
check "encrypt message" "Вы можете зашифрованный результат забрать в файле  2.txt !" "$out"
check "encrypt stderr empty" "" "$(cat err.txt)"
check "one cipher line per line" 4 "$(tr -cd '\n' < 2.txt | wc -c)"

rm 1.txt
out=$("${cli[@]}" decrypt); code=$?
check "decrypt exit code" 0 "$code"
check "decrypt message" "Вы можете расшифрованный результат забрать в файле  1.txt !" "$out"
# Decrypted text is the system's text: UTF-8, or code page 1251 on Windows.
if [[ $native == yes ]]; then
  expected=$(printf 'Привет, мир!\r\n\tтабуляция и пробелы  \r\n\r\nlast line\r\n' | od -An -tx1)
else
  expected=$(printf 'Привет, мир!\r\n\tтабуляция и пробелы  \r\n\r\nlast line\r\n' | iconv -f UTF-8 -t CP1251 | od -An -tx1)
fi
exact=$(printf 'Привет, мир!\r\n\tтабуляция и пробелы  \r\n\r\nlast line\r\n' | iconv -f UTF-8 -t CP1251 | od -An -tx1)
check "round trip bytes" "$expected" "$(od -An -tx1 < 1.txt)"
"${cli[@]}" decrypt --encoding cp1251 -o exact.txt -q
check "round trip, exact bytes with --encoding cp1251" "$exact" "$(od -An -tx1 < exact.txt)"

mkdir sub
cp original.txt sub/1.txt
"${cli[@]}" -C sub encrypt >/dev/null; code=$?
check "-C works in the folder" "0 yes" "$code $([[ -s sub/2.txt ]] && echo yes)"

printf 'short\r\n%0151d\r\n' 0 > 1.txt
cp 2.txt before.txt
err=$("${cli[@]}" encrypt 2>&1 >/dev/null); code=$?
check "over-long line exit code" 1 "$code"
check "over-long line message" "linecipher-cli: 1.txt:2: Неправильно! Длина строки не более 150 знаков!" "$err"
check "over-long line keeps 2.txt" "" "$(cmp before.txt 2.txt)"

rm -f 2.txt
err=$("${cli[@]}" decrypt 2>&1 >/dev/null); code=$?
err=${err//$'\r'/}
check "missing input exit code" 1 "$code"
if [[ $native == yes ]]; then
  check "missing input message" "linecipher-cli: Cannot open file \"$work/2.txt\". No such file or directory." "$err"
else  # the Windows path of the folder, and the system's own text
  check "missing input message" yes "$([[ "$err" =~ ^linecipher-cli:\ Cannot\ open\ file\ \".*\\2\.txt\"\.\ .+\.$ ]] && echo yes)"
fi

: > 2.txt
err=$("${cli[@]}" decrypt 2>&1 >/dev/null); code=$?
check "empty input" "1 linecipher-cli: Файл  2.txt  пуст!" "$code ${err//$'\r'/}"

printf 'ab\0c\r\n' > 1.txt
cp 2.txt before.txt
err=$("${cli[@]}" encrypt 2>&1 >/dev/null); code=$?
check "NUL byte refused" "1 linecipher-cli: 1.txt: offset 2: нулевой байт: это не текст в кодировке Windows-1251, возможно UTF-16. Файл не обработан." "$code ${err//$'\r'/}"
check "NUL byte keeps 2.txt" "" "$(cmp before.txt 2.txt)"

# Named files, and pipes through standard input and output.
cp original.txt in.txt
out=$("${cli[@]}" encrypt -i in.txt -o mid.txt -q); code=$?
check "named files, quiet" "0 " "$code $out"
"${cli[@]}" decrypt --input mid.txt --output back.txt >/dev/null
check "named files round trip" "$expected" "$(od -An -tx1 < back.txt)"
piped=$(cat original.txt | "${cli[@]}" encrypt -i - -o - 2>/dev/null | "${cli[@]}" decrypt -i - -o - 2>err.txt | od -An -tx1)
check "pipe round trip" "$expected" "$piped"
check "completion message on stderr with -o -" "Расшифрованный результат выведен в standard output." "$(tr -d '\r' < err.txt)"
check "pipe leaves no files" "" "$(ls -A | grep -v -x -e 1.txt -e 2.txt -e original.txt -e before.txt -e in.txt -e mid.txt -e back.txt -e sub -e err.txt -e exact.txt)"
printf 'ok\n%0151d\n' 0 > long.txt
err=$("${cli[@]}" encrypt -i - -o - < long.txt 2>&1 >/dev/null); code=$?
check "over-long line on standard input" "1 linecipher-cli: standard input:2: Неправильно! Длина строки не более 150 знаков!" "$code ${err//$'\r'/}"
err=$("${cli[@]}" encrypt -i long.txt -o in.txt 2>&1 >/dev/null); code=$?
err=${err#linecipher-cli: }
check "over-long line names the named input" "1 long.txt:2:" "$code ${err%% *}"

cp original.txt same.txt
err=$("${cli[@]}" encrypt -i same.txt -o same.txt 2>&1); code=$?
check "output that is the input refused" "1 yes" "$code $([[ "${err//$'\r'/}" == *"It is the input file itself." ]] && echo yes)"
check "refused output untouched" "" "$(cmp original.txt same.txt)"

printf 'Привет, мир! € №\r\n' > utf8.txt
"${cli[@]}" encrypt --encoding utf-8 -i utf8.txt -o utf8.enc -q
check "UTF-8 round trip" "$(od -An -tx1 < utf8.txt)" "$("${cli[@]}" decrypt --encoding utf-8 -i utf8.enc -o - 2>/dev/null | od -An -tx1)"
printf 'ok\nэмодзи 😀\n' > emoji.txt
err=$("${cli[@]}" encrypt --encoding utf-8 -i emoji.txt -o emoji.enc 2>&1); code=$?
check "character outside the code page" "1 linecipher-cli: emoji.txt:2:8: символа U+1F600 нет в кодировке Windows-1251. Файл не обработан. no" "$code ${err//$'\r'/} $([[ -e emoji.enc ]] && echo yes || echo no)"

check "version" "linecipher-cli 1.0.0.0" "$("${cli[@]}" --version)"
"${cli[@]}" frobnicate >/dev/null 2>&1; check "usage error exit code" 2 "$?"
"${cli[@]}" -C "" encrypt >/dev/null 2>&1; check "empty folder is a usage error" 2 "$?"
if [[ $native == yes ]]; then
  "${cli[@]}" key >/dev/full 2>/dev/null; check "failed write to standard output" 1 "$?"
  "${cli[@]}" encrypt -i original.txt -o - >/dev/full 2>/dev/null; check "failed pipe write" 1 "$?"
  err=$("${cli[@]}" encrypt -i original.txt -o /dev/full 2>&1); code=$?
  check "write error with the system's reason" "1 linecipher-cli: Stream write error. No space left on device" "$code $err"
  mkdir fifos
  mkfifo fifos/2.txt fifos/named
  err=$(timeout 10 "${cli[@]}" -C fifos decrypt 2>&1); code=$?
  check "a pipe under the default name is refused at once" "1 yes" "$code $([[ $err == *'Not a regular file.' ]] && echo yes)"
  out=$( (cat before.txt > fifos/named &); timeout 10 "${cli[@]}" decrypt -i fifos/named -o - 2>/dev/null | wc -l)
  check "a pipe named with -i is read as a stream" "$(wc -l < before.txt)" "$out"
fi
"${cli[@]}" --help >/dev/null; check "help exit code" 0 "$?"

key=$("${cli[@]}" key --raw | head -c 160 | od -An -v -tu1 | tr -s ' ' '\n' | sed '/^$/d' | sort -n | uniq | wc -l)
check "raw key holds 160 distinct bytes" 160 "$key"
fp=$("${cli[@]}" fingerprint | tr -d '\r')
check "fingerprint shape" "yes" "$([[ "$fp" == \[*\] && $(printf '%s' "$fp" | iconv -f UTF-8 -t CP1251 | wc -c) -eq 8 ]] && echo yes)"

summary
