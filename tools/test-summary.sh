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
  n=$(TZ=Europe/Paris QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$p" --gtest_list_tests 2>/dev/null \
        | grep '^  ' | grep -vc '^  DISABLED_' || true)
  listed=$((listed + n))
  programs=$((programs + 1))
done

# What the shares ran, by test name: a test may also run in an entry of its own
# (and be skipped in the program's shares), so each name counts once.
read -r ran passed failed shares < <(awk '
  /^\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran/ { shares++ }
  $1 == "[" && $3 == "]" && $4 !~ /^[0-9]+$/ {
    if ($2 == "RUN") run[$4] = 1
    else if ($2 == "OK") ok[$4] = 1
    else if ($2 == "FAILED") bad[$4] = 1
  }
  END {
    for (t in run) r++
    for (t in ok) p++
    for (t in bad) f++
    print r + 0, p + 0, f + 0, shares + 0
  }' "$log")

status=0
summary="GoogleTest: $ran tests ran in $shares shares of $programs test programs: $passed passed, $failed failed"
if [ "$ran" -ne "$listed" ]; then
  summary="$summary; $((listed - ran)) of the $listed tests did not run (a share stopped early?)"
  status=1
fi
[ "$failed" -eq 0 ] || status=1
echo "$summary"
exit $status
