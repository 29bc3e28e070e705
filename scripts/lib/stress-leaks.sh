# The long form of the leak measurement (tests/runtime): every row in a
# process of its own, so each starts from a fresh process; prints each row's
# committed private memory, open handles and TLS slots before and after its
# cycles. Needs wine-env.sh and a built tree.
#
# orvane_stress_leaks TREE [cycles]: TREE is win32 or win64; 10,000 cycles
# per row unless told otherwise. Non-zero when a row failed or went over its
# limits.
orvane_stress_leaks() {
  local tree=$1 cycles=${2:-10000} status=0 row out rows
  local exe="$ORVANE_BUILD/$tree/bin/leak_tests.exe" rows_within=0 rows_over=0
  echo "== leaks, $tree: $cycles cycles per row (limits: 1 MiB, 8 handles and 8 TLS slots per 10,000 cycles)"
  # --gtest_list_tests: the suite on a line of its own, then its cases indented.
  rows=$(wine "$exe" --gtest_list_tests | tr -d '\r' | awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
  if [ -z "$rows" ]; then
    echo "leaks $tree: $exe lists no rows"
    return 1
  fi
  for row in $rows; do
    out=$(wine "$exe" --cycles="$cycles" --gtest_filter="$row" 2>&1 | tr -d '\r')
    if grep -q '^leaks:' <<<"$out"; then
      grep '^leaks:' <<<"$out" | sed "s/^leaks:/leaks $tree:/"
    else
      echo "leaks $tree: ${row##*/}: no figures"
    fi
    if grep -q '^\[  PASSED  \] 1 test' <<<"$out"; then
      rows_within=$((rows_within + 1))
    else
      rows_over=$((rows_over + 1))
      status=1
      grep -E 'Failure|Expected|Which is|grew|stayed|cycle [0-9]' <<<"$out" | sed 's/^/    /'
    fi
  done
  echo "leaks $tree: $rows_within rows within their limits, $rows_over failed or over"
  return $status
}
