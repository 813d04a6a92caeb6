#!/bin/sh
# Runs the tests of a test program that need a real X11 display on a virtual
# one of their own: Xvfb, managed by a plain window manager (openbox) and no
# compositing manager; the tests may start one themselves (its path in
# TESSARYN_COMPOSITING_MANAGER, xcompmgr). Where Xvfb or openbox is missing,
# the program runs on its usual platform and the tests skip, saying why
# (TESSARYN_X_DISPLAY_UNAVAILABLE).
# Usage: run_on_x_display.sh <program> <gtest filter>
set -u
program=$1
filter=$2

for tool in Xvfb openbox; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    TESSARYN_X_DISPLAY_UNAVAILABLE="$tool is not installed (tools/install-deps.sh installs it)" \
      exec "$program" "--gtest_filter=$filter"
  fi
done

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkfifo "$work/display" || exit 1
# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
read -r number <"$work/display"
if [ -z "$number" ]; then
  cat "$work/xvfb.log"
  TESSARYN_X_DISPLAY_UNAVAILABLE="Xvfb did not start" exec "$program" "--gtest_filter=$filter"
fi

export DISPLAY=":$number" QT_QPA_PLATFORM=xcb
export TESSARYN_COMPOSITING_MANAGER="$(command -v xcompmgr || true)"
# The window manager runs the tests once it manages the screen, and leaves after them.
HOME="$work" openbox --sm-disable --startup \
  "sh -c '\"\$0\" \"--gtest_filter=\$1\" >\"\$2/tests.log\" 2>&1; echo \$? >\"\$2/status\"; openbox --exit' \"$program\" \"$filter\" \"$work\"" \
  >"$work/openbox.log" 2>&1
[ -f "$work/tests.log" ] && cat "$work/tests.log"
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
if [ ! -s "$work/status" ]; then
  echo "the window manager ended before the tests did:"
  cat "$work/openbox.log"
  exit 1
fi
exit "$(cat "$work/status")"
