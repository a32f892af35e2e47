# The shell tests' one check: compares a result with what was expected, prints "ok" or "FAIL"
# with both, and counts. Sourced; `summary` ends the test with its verdict.
passes=0
failures=0

# check NAME EXPECTED ACTUAL: carriage returns in ACTUAL are ignored, since a Windows console
# line ends with CR LF.
check() {
  if [[ "$2" == "${3//$'\r'/}" ]]; then
    echo "ok   $1"
    passes=$((passes + 1))
  else
    echo "FAIL $1: expected [$2], got [$3]"
    failures=$((failures + 1))
  fi
}

# check_succeeds NAME COMMAND...: passes when COMMAND succeeds.
check_succeeds() {
  local name=$1
  shift
  if "$@"; then
    echo "ok   $name"
    passes=$((passes + 1))
  else
    echo "FAIL $name"
    failures=$((failures + 1))
  fi
}

# Prints the counts; the status is 0 only without failures.
summary() {
  echo "$passes passed, $failures failed"
  [[ $failures -eq 0 ]]
}
