#!/usr/bin/env bash
# Counts the GoogleTest tests of the last ctest run of a build directory (each ctest
# entry runs a share of a test program's tests) and checks that every test of every
# test program ran.
# Usage: tools/test-summary.sh [build-dir]   (default: build/test)
set -uo pipefail

build=${1:-build/test}
log="$build/Testing/Temporary/LastTest.log"
if [ ! -f "$log" ]; then
  echo "test summary: no ctest run in $build" >&2
  exit 1
fi

# Tests each program holds (disabled ones excepted, as GoogleTest does not run them).
listed=0
programs=0
for p in "$build"/tests/*_tests; do
  [ -x "$p" ] || continue
  n=$(TZ=Europe/Paris QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$p" --gtest_list_tests \
        | grep '^  ' | grep -vc '^  DISABLED_' || true)
  listed=$((listed + n))
  programs=$((programs + 1))
done

# What the shares ran: GoogleTest's closing lines of each share.
read -r ran passed failed shares < <(awk '
  /^\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran/ { ran += $2; shares++ }
  /^\[  PASSED  \] [0-9]+ tests?\./ { passed += $4 }
  /^\[  FAILED  \] [0-9]+ tests?, listed below/ { failed += $4 }
  END { print ran + 0, passed + 0, failed + 0, shares + 0 }' "$log")

status=0
summary="GoogleTest: $ran tests ran in $shares shares of $programs test programs: $passed passed, $failed failed"
if [ "$ran" -ne "$listed" ]; then
  summary="$summary; $((listed - ran)) of the $listed tests did not run (a share stopped early?)"
  status=1
fi
[ "$failed" -eq 0 ] || status=1
echo "$summary"
exit $status
