#!/usr/bin/env bash
# End-to-end checks of linecipher-cli in a temporary folder: round trip, messages, exit codes, -C.
# Usage: cli_test.sh [EMULATOR...] CLI  (the emulator runs a Windows build under wine, or an
# arm64 build under qemu-user: a Linux program, checked as a native one)
set -uo pipefail
program=$(realpath "${@: -1}")
cli=("${@:1:$#-1}" "$program")
native=$([[ $# -eq 1 || $(head -c 4 "$program") == $'\x7fELF' ]] && echo yes)
work=$(mktemp -d)
# The Recycle Bin of a Windows build: wine keeps it in the freedesktop trash of its session.
recycle_bin=${XDG_DATA_HOME:-$HOME/.local/share}/Trash/files
# The trash of these runs, beside the work folder: outputs they replace never reach the user's.
data=$(mktemp -d) && export XDG_DATA_HOME=$data
trap 'rm -rf "$work" "$data"' EXIT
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
# Decrypted text is the system's text: UTF-8 with LF, or code page 1251 with CR LF on Windows.
if [[ $native == yes ]]; then
  expected=$(printf 'Привет, мир!\n\tтабуляция и пробелы  \n\nlast line\n' | od -An -tx1)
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
check "over-long line message" "linecipher-cli: 1.txt:2: Неправильно! Длина строки не более 150 знаков!
linecipher-cli: 1.txt:2: строка длиной 151 знак" "$err"
check "over-long line keeps 2.txt" "" "$(cmp before.txt 2.txt)"

# A refusal names every over-long line with its length in characters, the first 10 of them;
# a text that holds a character outside code page 1251 counts characters too, and the
# refusal names that character, which makes the text go byte for byte.
repeat() { local text=""; for ((i = 0; i < $2; i++)); do text+=$1; done; printf '%s' "$text"; }
mkdir long
printf 'ß%s\n' "$(repeat я 149)" > long/byte-mode-150.txt
"${cli[@]}" -C long encrypt -i byte-mode-150.txt -o byte-mode.lc -q 2>/dev/null; code=$?
check "byte for byte: a line of 150 characters passes" "0 yes" "$code $([[ -s long/byte-mode.lc ]] && echo yes)"
printf 'ok\nß%s\nshort\n%s\n' "$(repeat я 150)" "$(repeat ж 152)" > long/byte-mode-151.txt
err=$("${cli[@]}" -C long encrypt -i byte-mode-151.txt -o byte-mode-151.lc 2>&1 >/dev/null); code=$?
check "byte for byte: a line of 151 characters is refused, every over-long line named" "1 \
linecipher-cli: byte-mode-151.txt:2: Неправильно! Длина строки не более 150 знаков!
linecipher-cli: byte-mode-151.txt:2: строка длиной 151 знак
linecipher-cli: byte-mode-151.txt:4: строка длиной 152 знака
linecipher-cli: byte-mode-151.txt:2:1: символа U+00DF нет в кодировке Windows-1251, поэтому текст шифруется байт в байт, как UTF-8. Замените этот символ, чтобы текст шифровался в кодировке Windows-1251. no" \
  "$code ${err//$'\r'/} $([[ -e long/byte-mode-151.lc ]] && echo yes || echo no)"
for ((n = 1; n <= 13; n++)); do printf 'ok\n%s\n' "$(repeat x $((150 + n)))"; done > long/many-long.txt
err=$("${cli[@]}" -C long encrypt -i many-long.txt -o many-long.lc 2>&1 >/dev/null); code=$?
err=${err//$'\r'/}
check "13 over-long lines: the first 10 named, then how many more" \
  "1 12 linecipher-cli: many-long.txt:20: строка длиной 160 знаков|linecipher-cli: many-long.txt: и ещё 3 строки длиннее 150 знаков" \
  "$code $(wc -l <<< "$err") $(tail -n 2 <<< "$err" | paste -sd '|')"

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
check "pipe leaves no files" "" "$(ls -A | grep -v -x -e 1.txt -e 2.txt -e original.txt -e before.txt -e in.txt -e mid.txt -e back.txt -e sub -e long -e err.txt -e exact.txt)"
# A standard input that a program before has read in part (here its first line, 14 bytes) is
# read from where that one stopped, as any reader of the stream reads it.
code=$( (dd bs=1 count=14 of=/dev/null 2>/dev/null; "${cli[@]}" -q encrypt -i - -o rest.lc) < original.txt; echo $?)
"${cli[@]}" -q decrypt --encoding cp1251 -i rest.lc -o rest.txt
check "standard input read in part before" "0 $(printf '\tтабуляция и пробелы  \r\n\r\nlast line\r\n' | iconv -f UTF-8 -t CP1251 | od -An -tx1)" \
  "$code $(od -An -tx1 < rest.txt)"
rm -f rest.lc rest.txt
printf 'ok\n%0151d\n' 0 > long.txt
err=$("${cli[@]}" encrypt -i - -o - < long.txt 2>&1 >/dev/null); code=$?
check "over-long line on standard input" "1 linecipher-cli: standard input:2: Неправильно! Длина строки не более 150 знаков!
linecipher-cli: standard input:2: строка длиной 151 знак" "$code ${err//$'\r'/}"
err=$("${cli[@]}" encrypt -i long.txt -o in.txt 2>&1 >/dev/null); code=$?
err=${err#linecipher-cli: }
check "over-long line names the named input" "1 long.txt:2:" "$code ${err%% *}"

cp original.txt same.txt
err=$("${cli[@]}" encrypt -i same.txt -o same.txt 2>&1); code=$?
check "output that is the input refused" "1 yes" "$code $([[ "${err//$'\r'/}" == *"It is the input file itself." ]] && echo yes)"
check "refused output untouched" "" "$(cmp original.txt same.txt)"

printf 'Привет, мир! € №\r\n' > utf8.txt
"${cli[@]}" encrypt --encoding utf-8 -i utf8.txt -o utf8.enc -q
check "UTF-8 round trip" "$(od -An -tx1 < utf8.txt)" "$("${cli[@]}" decrypt --encoding utf-8 --line-ends crlf -i utf8.enc -o - 2>/dev/null | od -An -tx1)"
printf 'ok\nэмодзи 😀\n' > emoji.txt
err=$("${cli[@]}" encrypt --encoding utf-8 -i emoji.txt -o emoji.enc 2>&1); code=$?
check "character outside the code page" "1 linecipher-cli: emoji.txt:2:8: символа U+1F600 нет в кодировке Windows-1251. Файл не обработан. no" "$code ${err//$'\r'/} $([[ -e emoji.enc ]] && echo yes || echo no)"

# Encodings recognised by default: UTF-8 Russian reaches the cipher as code page 1251.
printf 'Привет, мир!\r\nвторая строка\r\n' > russian-utf8.txt
"${cli[@]}" encrypt -i russian-utf8.txt -o russian.lc -q
check "UTF-8 Russian, decrypted with --encoding cp1251, is the code page 1251 text" \
  "$(printf 'Привет, мир!\r\nвторая строка\r\n' | iconv -f UTF-8 -t CP1251 | od -An -tx1)" \
  "$("${cli[@]}" decrypt -i russian.lc -o - --encoding cp1251 2>/dev/null | od -An -tx1)"
{ printf '\xff\xfe'; printf 'Привет, мир!\r\nвторая строка\r\n' | iconv -f UTF-8 -t UTF-16LE; } > russian-utf16.txt
"${cli[@]}" encrypt -i russian-utf16.txt -o russian16.lc -q
check "UTF-16 gives the same lines" "$("${cli[@]}" decrypt -i russian.lc -o - 2>/dev/null | od -An -tx1)" \
  "$("${cli[@]}" decrypt -i russian16.lc -o - 2>/dev/null | od -An -tx1)"
printf 'ok\nэмодзи 😀 here\n' > emoji-auto.txt
err=$("${cli[@]}" encrypt -i emoji-auto.txt -o emoji-auto.lc 2>&1 >/dev/null); code=$?
check "a character outside the code page: byte for byte, said on stderr" \
  "0 linecipher-cli: emoji-auto.txt:2:8: символа U+1F600 нет в кодировке Windows-1251: текст зашифрован байт в байт, как UTF-8 (расшифровка вернёт его точно)." \
  "$code ${err//$'\r'/}"
check "and decrypted back exactly" "$(if [[ $native == yes ]]; then cat emoji-auto.txt; else printf 'ok\r\nэмодзи 😀 here\r\n'; fi | od -An -tx1)" \
  "$("${cli[@]}" decrypt -i emoji-auto.lc -o - 2>/dev/null | od -An -tx1)"
printf '\xef\xbb\xbf' > bom.txt
err=$("${cli[@]}" encrypt -i bom.txt -o bom.lc 2>&1); code=$?
check "a byte-order mark alone is an empty file" "1 linecipher-cli: Файл  bom.txt  пуст!" "$code ${err//$'\r'/}"
for spelling in utf8 UTF-8 windows-1251 CP1251 auto; do
  "${cli[@]}" encrypt -i russian-utf8.txt -o spelled.lc --encoding "$spelling" -q; code=$?
  check "--encoding $spelling accepted" 0 "$code"
done
if [[ $native == yes ]]; then
  # Past the first block of 2 MB the text turns out not to be UTF-8: a file is read again, a
  # pipe cannot be.
  for ((i = 0; i < 50000; i++)); do echo 'Длинная строка русского текста в UTF-8'; done > late.txt
  printf 'конец \xff\n' >> late.txt
  "${cli[@]}" encrypt -i late.txt -o late.lc -q; code=$?
  back=$("${cli[@]}" decrypt -i late.lc -o - --encoding cp1251 2>/dev/null | tr -d '\r' | cmp - late.txt && echo same)
  check "late invalid UTF-8 in a file: read again, as bytes" "0 same" "$code $back"
  err=$(cat late.txt | "${cli[@]}" encrypt -i - -o late-pipe.lc 2>&1); code=$?
  check "late invalid UTF-8 in a pipe stops with its place" \
    "1 linecipher-cli: standard input:50001:7: здесь кодировка текста не та, что в начале, а начать заново нельзя (вход не прочитать снова или результат уже выведен). Повторите команду с --encoding cp1251. no" \
    "$code $err $([[ -e late-pipe.lc ]] && echo yes || echo no)"
  # Found while the first block is still being worked on, nothing has gone out yet: the
  # command starts again. Found blocks later, the first ones are out: it stops.
  out=$("${cli[@]}" encrypt -i late.txt -o - 2>/dev/null | tr -d '\r' | wc -l); code=${PIPESTATUS[0]}
  check "late invalid UTF-8 before standard output was written: read again" "0 50001" "$code $out"
  yes 'Длинная строка русского текста в UTF-8' | head -n 200000 > later.txt
  printf 'конец \xff\n' >> later.txt
  err=$("${cli[@]}" encrypt -i later.txt -o - 2>&1 >/dev/null); code=$?
  check "late invalid UTF-8 after standard output was written stops too" \
    "1 linecipher-cli: later.txt:200001:7: здесь" "$code ${err%% кодировка*}"
fi

# Which texts come back byte for byte: the decrypted text is the system's text, UTF-8 with LF
# (code page 1251 with CR LF on Windows), unless --encoding or --line-ends say otherwise; the
# cipher file's lines end with CR LF in every case. ENCODING:TEXT is TEXT (printf's escapes) in
# that encoding: utf8, bom (UTF-8 with a byte-order mark), cp1251 or utf16 (little-endian with a
# byte-order mark).
bytes_of() {
  local text
  text=$(printf "${1#*:}"; printf x)  # keep the trailing line ends
  text=${text%x}
  case ${1%%:*} in
    utf8) printf '%s' "$text" ;;
    bom) printf '\xef\xbb\xbf%s' "$text" ;;
    cp1251) printf '%s' "$text" | iconv -f UTF-8 -t CP1251 ;;
    utf16) printf '\xff\xfe'; printf '%s' "$text" | iconv -f UTF-8 -t UTF-16LE ;;
  esac
}
while IFS='|' read -r input options linux windows; do
  [[ -z $input ]] && continue
  bytes_of "$input" > ends-in.txt
  "${cli[@]}" encrypt -i ends-in.txt -o ends.lc -q
  check "line ends: 2.txt of $input has CR LF only" "$(grep -c '' ends.lc)" "$(grep -c $'\r$' ends.lc)"
  # shellcheck disable=SC2086
  "${cli[@]}" decrypt -i ends.lc -o ends-out.txt -q $options
  want=$([[ $native == yes ]] && echo "$linux" || echo "$windows")
  [[ $want == same ]] && want=$input
  check "line ends: $input, decrypt $options" "$(bytes_of "$want" | od -An -tx1)" "$(od -An -tx1 < ends-out.txt)"
done <<'TABLE'
utf8:Привет\nмир\n||same|cp1251:Привет\r\nмир\r\n
utf8:Привет\r\nмир\r\n||utf8:Привет\nмир\n|cp1251:Привет\r\nмир\r\n
utf8:Привет\r\nмир\r\n|--line-ends crlf|same|cp1251:Привет\r\nмир\r\n
utf8:Привет\nмир\n|--line-ends lf|same|cp1251:Привет\nмир\n
utf8:Привет\nмир\n|--encoding utf-8|same|utf8:Привет\r\nмир\r\n
bom:Привет\nмир\n||utf8:Привет\nмир\n|cp1251:Привет\r\nмир\r\n
cp1251:Привет\r\nмир\r\n|--encoding cp1251|same|same
cp1251:Привет\r\nмир\r\n||utf8:Привет\nмир\n|same
cp1251:Привет\r\nмир\r\n|--encoding cp1251 --line-ends lf|cp1251:Привет\nмир\n|cp1251:Привет\nмир\n
utf16:Привет\r\nмир\r\n||utf8:Привет\nмир\n|cp1251:Привет\r\nмир\r\n
utf8:a\rb\r||utf8:a\nb\n|utf8:a\r\nb\r\n
utf8:a\nlast||utf8:a\nlast\n|utf8:a\r\nlast\r\n
TABLE

# The messages name the files involved, and the command line's mistakes by their words.
: > empty.txt
check "completion names the output" "Вы можете зашифрованный результат забрать в файле  notes.lc !" \
  "$("${cli[@]}" encrypt -i russian-utf8.txt -o notes.lc | tr -d '\r')"
check "completion on standard output" "Зашифрованный результат выведен в standard output." \
  "$("${cli[@]}" encrypt -i russian-utf8.txt -o - 2>&1 >/dev/null | tr -d '\r')"
check "empty named input" "linecipher-cli: Файл  empty.txt  пуст!" \
  "$("${cli[@]}" decrypt -i empty.txt -o x.txt 2>&1 | tr -d '\r')"
check "empty standard input" "linecipher-cli: В стандартном вводе нет ни одной строки!" \
  "$("${cli[@]}" encrypt -i - -o x.lc 2>&1 < empty.txt | tr -d '\r')"
usage='Usage: linecipher-cli [-C DIR] [-q] COMMAND [OPTIONS] [FILE]   (commands: encrypt, decrypt, key, fingerprint, help)'
while IFS='|' read -r words message; do
  # shellcheck disable=SC2086
  err=$("${cli[@]}" $words 2>&1 >/dev/null); code=$?
  err=${err//$'\r'/}
  check "usage: '$words'" "2 linecipher-cli: $message
$usage" "$code ${err%$'\n'*}"
done <<'WORDS'
--bogus|unknown option '--bogus'
frobnicate|unknown command 'frobnicate'
encrypt --bogus|unknown option '--bogus'
encrypt a.txt b.txt|unexpected argument 'b.txt'
encrypt -i a.txt b.txt|-i 'a.txt' and the file name 'b.txt' both name the input: give only one of them
decrypt b.txt --input a.txt|-i 'a.txt' and the file name 'b.txt' both name the input: give only one of them
encrypt -in notes.txt|unknown option '-in': to name the input, use -i FILE, or the file name alone
encrypt -i notes.txt -out x.lc|unknown option '-out': to name the output, use -o FILE
-d -in 2.txt|unknown option '-d': to decrypt, use the command decrypt
encrypt -e|unknown option '-e': to encrypt, use the command encrypt
encrypt -k secret|unknown option '-k': no command takes a key: the key is built in (see 'linecipher-cli help key')
key --encoding utf-8|option --encoding does not apply to key
--encoding utf-8 fingerprint|option --encoding does not apply to fingerprint
help a b|unexpected argument 'b'
encrypt --line-ends lf|option --line-ends does not apply to encrypt: the lines of 2.txt always end with CR LF
--line-ends cr decrypt|unknown line end 'cr' for --line-ends: use auto, lf or crlf
encrypt -i a -i b|option --input may be given only once
encrypt -o|option --output needs a value
encrypt --encoding latin1|unknown encoding 'latin1' for --encoding: use auto, cp1251 or utf-8
help frobnicate|unknown command 'frobnicate'
|a command is required
encrypt -- a.txt -o x.lc|unexpected argument '-o'
encrypt a.txt -- b.txt|unexpected argument 'b.txt'
encrypt -i a.txt -- -q|-i 'a.txt' and the file name '-q' both name the input: give only one of them
-- -x|unknown command '-x'
help -- -x|unknown command '-x'
key -- x|unexpected argument 'x'
WORDS
for option in -i -o; do
  err=$("${cli[@]}" encrypt "$option" '' 2>&1); code=$?
  check "an empty $option name is a usage error" "2 yes" "$code $([[ $err == "linecipher-cli: option --"*" needs a file name, not an empty one"* ]] && echo yes)"
done
# A file named alone is the input; the options every command takes go before or after its name.
cp original.txt sub/alone.txt
"${cli[@]}" -C sub encrypt alone.txt -o alone.lc -q; code=$?
check "a file named alone is the input" "0 4" "$code $(wc -l < sub/alone.lc)"
check "and keeps the default output" "0" "$("${cli[@]}" -C sub encrypt alone.txt >/dev/null; echo $?)"
check "FILE alone decrypts as -i FILE does" \
  "$("${cli[@]}" -C sub decrypt -i alone.lc -o - 2>/dev/null | od -An -tx1)" \
  "$("${cli[@]}" -C sub decrypt alone.lc -o - 2>/dev/null | od -An -tx1)"
exact_back=$("${cli[@]}" -C sub decrypt alone.lc -o - --encoding cp1251 2>/dev/null | od -An -tx1)
for words in "-C sub --encoding cp1251 -q decrypt alone.lc -o -" "decrypt -q alone.lc -C sub -o - --encoding cp1251" \
             "--encoding=cp1251 decrypt -o - -C sub alone.lc -q"; do
  # shellcheck disable=SC2086
  out=$("${cli[@]}" $words 2>err.txt | od -An -tx1); code=$?
  check "options on either side: $words" "0 yes " "$code $([[ $out == "$exact_back" ]] && echo yes) $(cat err.txt)"
done
# "--" ends the options: the words after it are the file (or the command), whatever they look
# like, and "-" there is still standard input. WORDS|OUTPUT|the input whose text OUTPUT holds.
mkdir dashes
printf 'the file -q\r\n' > dashes/-q
printf 'the file 1.txt\r\n' > dashes/1.txt
printf 'standard input\r\n' > dashes/stdin.txt
while IFS='|' read -r words output source; do
  rm -f dashes/2.txt dashes/out.lc
  # shellcheck disable=SC2086
  "${cli[@]}" -C dashes -q $words < dashes/stdin.txt > stdout.lc; code=$?
  [[ $output == - ]] && output=../stdout.lc
  back=$("${cli[@]}" -C dashes decrypt --encoding cp1251 -i "$output" -o - 2>/dev/null | od -An -tx1)
  check "after --: $words" "0 $(od -An -tx1 < "dashes/$source")" "$code $back"
done <<'WORDS'
encrypt -- -q|2.txt|-q
encrypt -o - -- -|-|stdin.txt
encrypt --input=- -o out.lc --|out.lc|stdin.txt
-- encrypt -q|2.txt|-q
WORDS
rm -rf dashes stdout.lc
check "-V" "linecipher-cli 1.0.0.0" "$("${cli[@]}" -V | tr -d '\r')"
check "help is --help" "$("${cli[@]}" --help | tr -d '\r')" "$("${cli[@]}" help | tr -d '\r')"
check "help COMMAND is COMMAND --help" "$("${cli[@]}" encrypt --help | tr -d '\r')" \
  "$("${cli[@]}" help encrypt | tr -d '\r')"
check "key help names no file" "" "$("${cli[@]}" key --help | grep -i file)"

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

# Messages show file names exactly as they came, characters outside code page 1251 too; a
# byte that is no UTF-8 and a control character show as \xHH, the same in every message.
if [[ $native == yes ]]; then
  mkdir names
  cp original.txt "names/Straße 日本.txt"
  : > "names/пусто ß.txt"
  printf 'ok\n%0151d\n' 0 > names/長い.txt
  : > names/$'bad\xff\n.txt'
  check "a name outside the code page: completion" \
    "Вы можете зашифрованный результат забрать в файле  ß 日本.lc !" \
    "$("${cli[@]}" -C names encrypt -i "Straße 日本.txt" -o "ß 日本.lc" 2>&1)"
  check "a name outside the code page: open error" \
    "linecipher-cli: Cannot open file \"$work/names/нет 日本.txt\". No such file or directory." \
    "$(LC_ALL=C "${cli[@]}" -C names decrypt "нет 日本.txt" 2>&1)"
  check "a name outside the code page: empty file" "linecipher-cli: Файл  пусто ß.txt  пуст!" \
    "$("${cli[@]}" -C names encrypt "пусто ß.txt" 2>&1)"
  check "a name outside the code page: line too long" \
    "linecipher-cli: 長い.txt:2: Неправильно! Длина строки не более 150 знаков!" \
    "$("${cli[@]}" -C names encrypt 長い.txt 2>&1 | head -n 1)"
  check "bytes that are no UTF-8 in a name: empty file" 'linecipher-cli: Файл  bad\xFF\x0A.txt  пуст!' \
    "$("${cli[@]}" -C names encrypt $'bad\xff\n.txt' 2>&1)"
  check "bytes that are no UTF-8 in a name: open error" \
    "linecipher-cli: Cannot open file \"$work/names/bad\\xFF\\x0A.txt.lc\". No such file or directory." \
    "$(LC_ALL=C "${cli[@]}" -C names decrypt $'bad\xff\n.txt.lc' 2>&1)"
  check "bytes that are no UTF-8 in a name: usage error" \
    "linecipher-cli: -i 'bad\\xFF.txt' and the file name 'a.txt' both name the input: give only one of them" \
    "$("${cli[@]}" encrypt -i $'bad\xff.txt' a.txt 2>&1 | head -n 1)"
  check "bytes that are no UTF-8 in a name: unexpected argument" \
    "linecipher-cli: unexpected argument 'bad\\xFF.txt'" \
    "$("${cli[@]}" encrypt a.txt $'bad\xff.txt' 2>&1 | head -n 1)"
  rm -rf names
fi

# Another user's link planted in a shared folder never chooses what a save replaces: as the
# kernel refuses `echo x > 2.txt` there, the save is refused and the caller's file stays.
if [[ $native == yes && $(id -u) -eq 0 ]]; then
  mkdir -m 1777 shared
  mkdir -m 755 home
  echo precious > home/precious.txt
  chown -R 65534:65534 home
  chmod 755 "$work"
  cp original.txt shared/1.txt && chown 65534:65534 shared/1.txt
  ln -s "$work/home/precious.txt" shared/2.txt && chown -h 4242:4242 shared/2.txt
  err=$(setpriv --reuid=65534 --regid=65534 --clear-groups "${cli[@]}" -C shared encrypt 2>&1)
  code=$?
  check "planted link: refused" "1" "$code"
  check "planted link: the message names it" \
    "linecipher-cli: Cannot create file \"$work/shared/2.txt\". Permission denied: \"$work/shared/2.txt\" is a symbolic link of user 4242 in a shared folder." \
    "$err"
  check "planted link: the caller's file stays" "precious" "$(cat home/precious.txt)"
  rm -rf shared home
fi

# An output newer than the input, with other text, goes to the trash first, and stderr says
# where; a re-run and --no-trash replace it as they always did.
mkdir kept && printf 'text\n' > kept/1.txt
"${cli[@]}" -C kept encrypt -q
printf 'edited after the encryption\n' > kept/1.txt
err=$("${cli[@]}" -C kept decrypt -q 2>&1); code=$?
if [[ $native == yes ]]; then
  check "newer output: its place in the trash on stderr" \
    "0 linecipher-cli: the old 1.txt, newer than 2.txt and different, is in the trash: $data/Trash/files/1.txt" \
    "$code $err"
  check "newer output: kept byte for byte" "edited after the encryption" "$(cat "$data/Trash/files/1.txt")"
  check "newer output: replaced" "text" "$(cat kept/1.txt)"
else
  # The item as the Recycle Bin shows it.
  check "newer output: the Recycle Bin's item on stderr" \
    "0 linecipher-cli: the old 1.txt, newer than 2.txt and different, is in the Recycle Bin: Z:${work//\//\\}\\kept\\1.txt.old" \
    "$code ${err//$'\r'/}"
  newest=$(ls -t "$recycle_bin" | head -1)
  check "newer output: kept byte for byte" "edited after the encryption" \
    "$(tr -d '\r' < "$recycle_bin/$newest")"
  items=$(ls "$recycle_bin" | wc -l)
  check "newer output: nothing left beside" "1.txt 2.txt" "$(ls kept | tr '\n' ' ' | sed 's/ $//')"
  # A read-only output cannot be replaced: nothing goes to the Recycle Bin, once or twice.
  printf 'edited, then made read-only\n' > kept/1.txt && chmod a-w kept/1.txt
  for attempt in 1 2; do
    err=$("${cli[@]}" -C kept decrypt -q 2>&1); code=$?
    check "read-only newer output, attempt $attempt: refused" \
      "1 linecipher-cli: Cannot create file \"Z:${work//\//\\}\\kept\\1.txt\". Access denied." \
      "$code ${err//$'\r'/}"
    check "read-only newer output, attempt $attempt: nothing in the Recycle Bin" "$items" \
      "$(ls "$recycle_bin" | wc -l)"
    check "read-only newer output, attempt $attempt: nothing beside" "1.txt 2.txt" \
      "$(ls kept | tr '\n' ' ' | sed 's/ $//')"
  done
  chmod u+w kept/1.txt && "${cli[@]}" -C kept decrypt -q 2>/dev/null
fi
err=$("${cli[@]}" -C kept decrypt -q 2>&1); code=$?
check "re-run: nothing said" "0 " "$code $err"
printf 'edited again\n' > kept/1.txt
err=$("${cli[@]}" -C kept decrypt -q --no-trash 2>&1); code=$?
check "--no-trash: replaced, nothing said" "0 " "$code $err"
if [[ $native == yes ]]; then
  check "--no-trash: nothing more in the trash" "1.txt" "$(ls "$data/Trash/files" | grep -x "1.txt.*")"
fi

summary
