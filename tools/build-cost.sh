#!/usr/bin/env bash
# Cost of the test build and of the test run, measured on a clean build directory
# configured as `make test` configures it (Debug, ASan+UBSan, tests on); or, with
# BUILD=app, cost of the application's build configured as `make run` configures it
# (RelWithDebInfo, the target tessaryn).
#
# Usage: tools/build-cost.sh [build-dir]            (default: build/cost; it is deleted first)
#   BUILD=app    the application's build instead of the test build (no test programs, no test run)
#   JOBS=n       parallel jobs of the build and of ctest (default: nproc)
#   CPUS=list    run everything pinned to these CPUs, e.g. CPUS=0,1 for a two-core machine
#   CCACHE=1     let ccache serve the compiler (default: off, so the compiler's time is real)
#   RUN_TESTS=0  stop after the build and the start-up figures
#
# Reports: compiler CPU time (user+sys) and link CPU time of the build, wall and CPU time of the
# whole build, size of each test program (and its largest sections), start-up CPU time of each
# test program (a run that selects no test), wall and CPU time of the whole ctest run, and the
# number of tests run.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/cost}
case "$build" in /*) ;; *) build="$src/$build" ;; esac
jobs=${JOBS:-$(nproc)}
pin=()
if [ -n "${CPUS:-}" ]; then pin=(taskset -c "$CPUS"); fi

cxx=$(command -v "${CXX:-g++}")
rm -rf "$build"
mkdir -p "$build"
tool="$build/.cost"
mkdir -p "$tool"
log="$tool/compiler.log"
: >"$log"

# Every compiler call goes through this wrapper, which records its CPU time (children included:
# cc1plus, as, ld) as "compile" (-c / -E) or "link".
cat >"$tool/cxx" <<EOF
#!/bin/sh
[ -n "\${TESSARYN_COST_LOG:-}" ] || exec "$cxx" "\$@"
kind=link out=-
prev=
for a in "\$@"; do
  case "\$a" in -c|-E) kind=compile ;; esac
  [ "\$prev" = -o ] && out=\$a
  prev=\$a
done
exec /usr/bin/time -a -o "\$TESSARYN_COST_LOG" -f "\$kind %e %U %S \$out" "$cxx" "\$@"
EOF
chmod +x "$tool/cxx"

if [ "${CCACHE:-0}" != 1 ]; then export CCACHE_DISABLE=1; fi

# Seconds of user+sys CPU and wall of a command, appended to a file as "wall user sys".
timed() { local out=$1; shift; /usr/bin/time -a -o "$out" -f "%e %U %S" "$@"; }

# The configurations of the Makefile's build-tests and build-app.
case "${BUILD:-test}" in
  test) configuration=(-DCMAKE_BUILD_TYPE=Debug -DTESSARYN_TESTS=ON -DTESSARYN_SANITIZE=ON) targets=() ;;
  app) configuration=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) targets=(--target tessaryn) ;;
  *) echo "BUILD is test or app" >&2; exit 2 ;;
esac

echo "== Tessaryn build cost (${BUILD:-test} build): $(git -C "$src" rev-parse --short HEAD 2>/dev/null || echo '?')" \
  "jobs=$jobs cores=$(nproc) cpus=${CPUS:-all} ccache=${CCACHE:-0} load=$(cut -d' ' -f1-3 /proc/loadavg)"

timed "$tool/configure.time" "${pin[@]}" cmake -S "$src" -B "$build" -G Ninja "${configuration[@]}" \
  -DCMAKE_CXX_COMPILER="$tool/cxx" >"$tool/configure.out"

TESSARYN_COST_LOG="$log" timed "$tool/build.time" "${pin[@]}" cmake --build "$build" "${targets[@]}" -j "$jobs" \
  >"$tool/build.out" 2>&1 || { tail -50 "$tool/build.out"; exit 1; }

sum() { awk -v k="$1" '$1==k {n++; w+=$2; c+=$3+$4; if ($3+$4>m) m=$3+$4}
  END {printf "%6.1f CPU-min (%d calls, longest %.1f s CPU)", c/60, n, m}' "$log"; }
read -r bw bu bs <"$tool/build.time"
read -r cw cu cs <"$tool/configure.time"
echo "configure:            $(awk -v w="$cw" -v u="$cu" -v s="$cs" 'BEGIN {printf "%.1f s wall, %.1f s CPU", w, u+s}')"
echo "compiler CPU:         $(sum compile)"
echo "link CPU:             $(sum link)"
echo "whole build:          $(awk -v w="$bw" -v u="$bu" -v s="$bs" 'BEGIN {printf "%.1f min wall, %.1f CPU-min (moc, rcc and archives included)", w/60, (u+s)/60}')"
echo "costliest compiler calls (CPU s, wall s, object):"
awk '$1=="compile" {o=$5; sub("^.*CMakeFiles/", "", o); sub("\\.dir/", ": ", o); printf "  %7.1f %7.1f  %s\n", $3+$4, $2, o}' \
  "$log" | sort -rn | head -"${TOP:-8}"
echo "compiler CPU by target (CPU-min):"
awk '$1=="compile" {o=$5; sub("^.*CMakeFiles/", "", o); sub("\\.dir/.*", "", o); c[o]+=$3+$4}
  END {for (t in c) printf "  %7.1f  %s\n", c[t]/60, t}' "$log" | sort -rn

[ "${BUILD:-test}" = test ] || exit 0

# Test programs: every executable under tests/ whose name ends in _tests.
mapfile -t programs < <(find "$build/tests" -maxdepth 1 -type f -perm -u+x -name '*_tests' | sort)
test_env=(TZ=Europe/Paris QT_QPA_PLATFORM=offscreen
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "LSAN_OPTIONS=suppressions=$src/tests/lsan.supp:print_suppressions=0")
echo "test programs:"
total_tests=0
for p in "${programs[@]}"; do
  name=$(basename "$p")
  sections=$(size -A "$p" | awk '$1 ~ /^\.(text|data|rela\.dyn|data\.rel\.ro|debug_info)$/ {
    printf " %s %.0fM", $1, $2/1048576}')
  count=$(env "${test_env[@]}" "$p" --gtest_list_tests | grep -c '^  ' || true)
  total_tests=$((total_tests + count))
  # Start-up: a run that selects no test (process start, relocations, static initialisers,
  # QCoreApplication, sanitizer set-up and the leak check at exit). Median of three.
  : >"$tool/startup.time"
  for _ in 1 2 3; do
    env "${test_env[@]}" /usr/bin/time -a -o "$tool/startup.time" -f "%e %U %S %M" \
      "${pin[@]}" "$p" --gtest_filter=-* >/dev/null
  done
  startup=$(awk '{print $2+$3, $4/1024}' "$tool/startup.time" | sort -n | sed -n 2p)
  printf "  %-28s %5d tests  %6.0f MB (%s )  start-up %.2f s CPU, %.0f MB resident\n" "$name" "$count" \
    "$(stat -c %s "$p" | awk '{print $1/1048576}')" "${sections# }" ${startup}
done
echo "tests in the programs: $total_tests"

[ "${RUN_TESTS:-1}" = 1 ] || exit 0
status=0
timed "$tool/ctest.time" "${pin[@]}" ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 \
  >"$tool/ctest.out" 2>&1 || status=$?
read -r tw tu ts <"$tool/ctest.time"
echo "test run:             $(awk -v w="$tw" -v u="$tu" -v s="$ts" 'BEGIN {printf "%.1f min wall, %.1f CPU-min", w/60, (u+s)/60}')"
grep -E 'tests passed|tests failed out of' "$tool/ctest.out" | tail -1 | sed 's/^/ctest: /'
grep -E '^\s*[0-9]+ tests? from .* ran|PASSED|FAILED' "$tool/ctest.out" | grep -E 'tests? ran|tests?, listed' | tail -3 || true
echo "build + tests:        $(awk -v a="$bw" -v b="$tw" -v c="$cw" 'BEGIN {printf "%.1f min wall", (a+b+c)/60}')"
exit $status
