#!/bin/sh
# Runs the tests of a test program that need a real Wayland compositor on one
# of their own: weston (its desktop shell), shown in a window of a virtual X
# display of its own (Xvfb), whose pointer and keyboard the tests drive with
# xdotool (TESSARYN_WAYLAND_INPUT_DISPLAY): a compositor places a pop-up only
# for a window that had input, and keys come from the compositor. The output
# is 1280 x 800 pixels at the given scale (1 when none). weston runs as root,
# so that CI can run this too (sway does not). Where a tool is missing or the
# compositor does not start, the program runs on its usual platform and the
# tests skip, saying why (TESSARYN_WAYLAND_UNAVAILABLE).
# Usage: run_on_wayland.sh <program> <gtest filter> [scale]
set -u
program=$1
filter=$2
scale=${3:-1}
width=1280
height=800

unavailable() {
  TESSARYN_WAYLAND_UNAVAILABLE="$1" exec "$program" "--gtest_filter=$filter"
}

for tool in Xvfb weston xdotool; do
  command -v "$tool" >/dev/null 2>&1 || unavailable "$tool is not installed (tools/install-deps.sh installs it)"
done

work=$(mktemp -d) || exit 1
xvfb=
weston=
cleanup() {
  [ -n "$weston" ] && kill "$weston" 2>/dev/null && wait "$weston" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/run" || exit 1
mkfifo "$work/display" || exit 1
# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
read -r number <"$work/display"
if [ -z "$number" ]; then
  cat "$work/xvfb.log"
  unavailable "Xvfb did not start"
fi

# weston in a window of that display, its output the whole display.
DISPLAY=":$number" XDG_RUNTIME_DIR="$work/run" HOME="$work" \
  weston --backend=x11-backend.so --use-pixman --socket=wayland-test --width="$((width / scale))" --height="$((height / scale))" \
    --scale="$scale" --idle-time=0 --log="$work/weston.log" >"$work/weston.out" 2>&1 &
weston=$!
# Its socket appears once it takes clients (a bounded wait: weston says nothing else when it is ready).
tries=0
while [ ! -S "$work/run/wayland-test" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 300 ] || ! kill -0 "$weston" 2>/dev/null; then
    cat "$work/weston.out" "$work/weston.log" 2>/dev/null
    unavailable "weston did not start"
  fi
  sleep 0.1
done

status=0
env -u DISPLAY XDG_RUNTIME_DIR="$work/run" WAYLAND_DISPLAY=wayland-test QT_QPA_PLATFORM=wayland \
  TESSARYN_WAYLAND_INPUT_DISPLAY=":$number" TESSARYN_WAYLAND_SCALE="$scale" \
  "$program" "--gtest_filter=$filter" || status=$?
if [ "$status" -ne 0 ]; then
  echo "weston's log:"
  tail -n 40 "$work/weston.log" 2>/dev/null
fi
exit "$status"
