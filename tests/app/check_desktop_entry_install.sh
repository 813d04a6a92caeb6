#!/usr/bin/env bash
# Installs the desktop entry twice into a private home: one tessaryn.desktop,
# with the generated content, each time. The desktop tools (MIME cache,
# default handler) write only into that private home.
# Usage: check_desktop_entry_install.sh <install-desktop-entry.sh> <tessaryn.desktop>
set -euo pipefail
install="$1"
entry="$2"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
applications="$XDG_DATA_HOME/applications"

"$install" "$entry"
cmp "$entry" "$applications/tessaryn.desktop"
first_mtime="$(stat -c %Y.%i "$applications/tessaryn.desktop")"
"$install" "$entry"
cmp "$entry" "$applications/tessaryn.desktop"
[ "$(stat -c %Y.%i "$applications/tessaryn.desktop")" = "$first_mtime" ] || { echo "reinstalled without change"; exit 1; }
count="$(find "$applications" -name '*.desktop' | wc -l)"
[ "$count" -eq 1 ] || { echo "expected one desktop entry, found $count"; exit 1; }
[ -z "$(find "$applications" -name '.tessaryn.desktop.*')" ] || { echo "temporary file left"; exit 1; }
echo "desktop entry installed once, unchanged by the second run"
