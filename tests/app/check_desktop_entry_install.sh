#!/usr/bin/env bash
# Installs the desktop entry twice into a private home: each time one
# tessaryn.desktop with the generated content and the program's icon in the
# hicolor theme (scalable and 128x128, as "tessaryn", the name the entry gives);
# the second run changes no file. The desktop tools (MIME cache, default
# handler) write only into that private home.
# Usage: check_desktop_entry_install.sh <install-desktop-entry.sh> <tessaryn.desktop> <icons folder (src/gui/assets)>
set -euo pipefail
install="$1"
entry="$2"
assets="$3"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
applications="$XDG_DATA_HOME/applications"
hicolor="$XDG_DATA_HOME/icons/hicolor"

# Installed file and its source, one pair a line.
installed=(
  "$applications/tessaryn.desktop $entry"
  "$hicolor/scalable/apps/tessaryn.svg $assets/app_icon.svg"
  "$hicolor/128x128/apps/tessaryn.png $assets/app_icon128.png"
)
# Each installed file's content, time and inode, one line each.
state() {
  for pair in "${installed[@]}"; do
    read -r target source <<<"$pair"
    cmp "$source" "$target"
    [ "$(stat -c %a "$target")" = 644 ] || { echo "$target is not 0644"; exit 1; }
    stat -c '%n %Y.%i' "$target"
  done
}

"$install" "$entry"
first="$(state)"
"$install" "$entry" >"$home/second.out"
second="$(state)"
[ "$second" = "$first" ] || { echo "reinstalled without change"; exit 1; }
[ ! -s "$home/second.out" ] || { echo "the second run installed something:"; cat "$home/second.out"; exit 1; }
count="$(find "$applications" -name '*.desktop' | wc -l)"
[ "$count" -eq 1 ] || { echo "expected one desktop entry, found $count"; exit 1; }
count="$(find "$hicolor" -type f | wc -l)"
[ "$count" -eq 2 ] || { echo "expected two icon files, found $count"; exit 1; }
[ -z "$(find "$XDG_DATA_HOME" -name '.tessaryn.*')" ] || { echo "temporary file left"; exit 1; }
echo "desktop entry and icons installed once, unchanged by the second run"
