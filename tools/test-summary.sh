#!/usr/bin/env bash
# Counts the GoogleTest tests of the last ctest run of a build directory (each ctest
# entry runs a share of a test program's tests), lists every skipped test with
# the reason it gave, and checks that every test of every test program ran.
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
# (and be skipped in the program's shares), so each name counts once. A test
# skipped wherever it ran counts as skipped; its reason is the message
# GoogleTest prints between "<file>:<line>: Skipped" and "[  SKIPPED ]".
skips=$(mktemp)
trap 'rm -f "$skips"' EXIT
read -r ran passed failed skipped shares < <(awk -v skips="$skips" '
  /^\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran/ { shares++ }
  $1 == "[" && $3 == "]" && $4 !~ /^[0-9]+$/ {
    if ($2 == "RUN") { run[$4] = 1; current = $4; reason = ""; inReason = 0 }
    else if ($2 == "OK") ok[$4] = 1
    else if ($2 == "FAILED") bad[$4] = 1
    else if ($2 == "SKIPPED" && $5 ~ /^\([0-9]+$/) {
      if (!($4 in why) || why[$4] == "") why[$4] = reason
      inReason = 0
    }
    next
  }
  /: Skipped$/ && current != "" { inReason = 1; reason = ""; next }
  inReason {
    if ($0 == "") inReason = 0
    else reason = (reason == "" ? $0 : reason " " $0)
  }
  END {
    for (t in run) r++
    for (t in ok) p++
    for (t in bad) f++
    for (t in why) {
      elsewhere = (t in ok) ? " (passed in another entry)" : (t in bad) ? " (failed in another entry)" : ""
      if (elsewhere == "") s++
      printf "%s\t%s%s\n", t, (why[t] == "" ? "no reason given" : why[t]), elsewhere > skips
    }
    close(skips)
    print r + 0, p + 0, f + 0, s + 0, shares + 0
  }' "$log")

status=0
summary="GoogleTest: $ran tests ran in $shares shares of $programs test programs: $passed passed, $skipped skipped, $failed failed"
if [ -s "$skips" ]; then
  echo "Skipped tests:"
  sort "$skips" | while IFS=$'\t' read -r name reason; do echo "  $name: $reason"; done
fi
if [ "$ran" -ne "$listed" ]; then
  summary="$summary; $((listed - ran)) of the $listed tests did not run (a share stopped early?)"
  status=1
fi
[ "$failed" -eq 0 ] || status=1
echo "$summary"
exit $status
