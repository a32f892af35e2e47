#!/usr/bin/env bash
# The Windows README.txt opens readable in every Notepad: UTF-8 with a byte-order mark (which
# Notepad takes as UTF-8 whatever its detection), CR LF line ends, the Russian part intact.
# Usage: readme_test.sh README.txt
set -uo pipefail
source "$(dirname "$0")/../lib/check.sh"
readme=$1
check "it starts with the UTF-8 byte-order mark" "ef bb bf" "$(head -c 3 "$readme" | od -An -tx1 | xargs)"
check_succeeds "the rest is UTF-8" iconv -f UTF-8 -t UTF-8 "$readme" -o /dev/null
check "every line ends with CR LF" "$(grep -c '' "$readme")" "$(grep -c $'\r$' "$readme")"
check "the Russian part is there" yes "$(grep -q 'Шифрование' "$readme" && echo yes || echo no)"
summary
