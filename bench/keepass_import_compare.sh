#!/usr/bin/env bash
# Imports a 10,000-entry KeePass XML export five times with this project's
# import (import_keepass_program: a new process that unlocks an empty personal
# vault made beforehand, imports the file through the import routine, rebuilds
# and writes the vault file; no server) and five times with
# `keepassxc-cli import`, alternating, each run under /usr/bin/time. Each side
# derives one key at its own default settings. Prints every run and the
# medians of wall time and peak resident memory.
#
# Usage: bench/keepass_import_compare.sh [bench build dir]   (default build/bench)
set -euo pipefail

build="${1:-build/bench}"
program="$build/bench/import_keepass_program"
if ! command -v keepassxc-cli >/dev/null; then
  echo "keepassxc-cli is missing (Debian package keepassxc): comparison skipped"
  exit 0
fi
if [ ! -x /usr/bin/time ]; then
  echo "/usr/bin/time is missing (Debian package time): comparison skipped"
  exit 0
fi
if [ ! -x "$program" ]; then
  echo "$program is missing: build it with cmake --build $build --target import_keepass_program" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
pw="compare-password"

# The export: a database of 10,000 entries in 20 groups made by keepassxc-cli
# from a seed, then exported by it.
/usr/bin/python3 - "$work/seed.xml" <<'PY'
import sys
from xml.sax.saxutils import escape
out = ['<?xml version="1.0" encoding="utf-8" standalone="yes"?>\n<KeePassFile><Meta>'
       '<RecycleBinEnabled>True</RecycleBinEnabled></Meta><Root><Group><Name>Database</Name>']
for g in range(20):
    out.append(f'<Group><Name>Group {g}</Name>')
    for i in range(g, 10000, 20):
        def s(k, v):
            return f'<String><Key>{k}</Key><Value>{escape(v)}</Value></String>'
        out.append('<Entry>' + s('Title', f'Account {i}') + s('UserName', f'user{i}@example.org')
                   + s('Password', f'pw-{i}-correct & horse') + s('URL', f'https://site{i}.example/login')
                   + s('Notes', 'a note\non two lines' if i % 4 == 0 else '')
                   + (s('otp', 'otpauth://totp/A:b?secret=JBSWY3DPEHPK3PXP&period=30&digits=6') if i % 10 == 0 else '')
                   + '</Entry>')
    out.append('</Group>')
out.append('</Group></Root></KeePassFile>')
open(sys.argv[1], 'w').write(''.join(out))
PY
printf '%s\n%s\n' "$pw" "$pw" | keepassxc-cli import -q -p "$work/seed.xml" "$work/source.kdbx" >/dev/null 2>&1
printf '%s\n' "$pw" | keepassxc-cli export -q --format xml "$work/source.kdbx" > "$work/export.xml" 2>/dev/null
echo "export: $(grep -c '<Entry>' "$work/export.xml") entries, $(stat -c %s "$work/export.xml") bytes"

# Our empty vault, made once and copied before each run.
mkdir -p "$work/empty"
"$program" create "$work/empty" >/dev/null

ours=()
theirs=()
for round in 1 2 3 4 5; do
  rm -rf "$work/data" && cp -r "$work/empty" "$work/data"
  rm -f "$work/out.kdbx"
  run_ours() { /usr/bin/time -f "%e %M" -o "$work/t" "$program" import "$work/data" "$work/export.xml" >/dev/null; ours+=("$(cat "$work/t")"); }
  run_theirs() {
    printf '%s\n%s\n' "$pw" "$pw" | /usr/bin/time -f "%e %M" -o "$work/t" keepassxc-cli import -q -p "$work/export.xml" "$work/out.kdbx" >/dev/null 2>&1
    theirs+=("$(cat "$work/t")")
  }
  if [ $((round % 2)) -eq 1 ]; then run_ours; run_theirs; else run_theirs; run_ours; fi
  echo "round $round: ours ${ours[-1]} | keepassxc-cli ${theirs[-1]}   (wall s, peak KiB)"
done

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ours_wall=$(printf '%s\n' "${ours[@]}" | awk '{print $1}' | median)
ours_rss=$(printf '%s\n' "${ours[@]}" | awk '{print $2}' | median)
their_wall=$(printf '%s\n' "${theirs[@]}" | awk '{print $1}' | median)
their_rss=$(printf '%s\n' "${theirs[@]}" | awk '{print $2}' | median)
echo "median wall time: ours ${ours_wall} s, keepassxc-cli ${their_wall} s"
echo "median peak resident memory: ours $((ours_rss / 1024)) MiB, keepassxc-cli $((their_rss / 1024)) MiB"
