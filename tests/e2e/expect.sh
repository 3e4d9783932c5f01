# Checks of a run's log shared by the end-to-end scripts (sourced). Each failure is printed and counted
# in $failures.
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Each pattern must occur after the previous one.
expect_in_order() {
  local file=$1; shift
  local from=0
  for pattern in "$@"; do
    local at
    at=$(awk -v from="$from" -v p="$pattern" 'NR > from && index($0, p) { print NR; exit }' "$file")
    if [ -z "$at" ]; then
      fail "$(basename "$file"): \"$pattern\" not found after line $from"
      return
    fi
    from=$at
  done
}
