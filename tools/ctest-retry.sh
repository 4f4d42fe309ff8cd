#!/usr/bin/env bash
# Runs a build's tests; a failed test gets a second run, because a busy machine (or a checker's slowdown)
# stretches some waits past their deadlines. A checker's report is never retried away: one in any run fails.
# The tests that passed only on their second run are listed at the end, so a flaky test stays visible.
#   tools/ctest-retry.sh BUILD_DIR REPORT_REGEX [ctest arguments]
# (REPORT_REGEX: an extended regular expression; empty when no checker is built in.)
set -euo pipefail
build=$1 report=$2
shift 2
log="$build/ctest.log"
status=0
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "${ORVENDA_TEST_JOBS:-1}" --repeat until-pass:2 "$@" \
  2>&1 | tee "$log" || status=1
if [ -n "$report" ] && grep -qE "$report" "$log"; then
  echo "ctest-retry: checker reports above (first lines):" >&2
  grep -E -A3 "$report" "$log" | head -n 40 >&2
  status=1
fi
# ctest pads the counter with blanks (" 26/504 Test  #26: …"), so a line may start with them.
retried=$(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*\*\*\*(Failed|Timeout|Exception).*/\1/p' "$log" | sort -u)
if [ -n "$retried" ]; then
  echo "ctest-retry: failed a first run (each is named again above if its second run failed too):"
  echo "$retried" | sed 's/^/  /'
fi
exit $status
