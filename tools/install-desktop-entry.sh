#!/usr/bin/env bash
# Installs the desktop entry of a build (build/<dir>/tessaryn.desktop, written
# by CMake) as tessaryn.desktop in the user's applications directory
# ($XDG_DATA_HOME/applications, by default ~/.local/share/applications), so
# that the desktop opens "tessaryn://" links with this build's program, and the
# program's icon (src/gui/assets/) as "tessaryn" in the user's hicolor theme
# ($XDG_DATA_HOME/icons/hicolor/scalable/apps/tessaryn.svg and
# 128x128/apps/tessaryn.png), the icon the entry names. Then, when the tools
# exist, refreshes the applications directory's MIME cache and makes Tessaryn
# the default handler of "tessaryn" links (never of "otpauth": the user's choice
# of one-time-password application stays as it is).
#
# Safe to run again: a file is replaced only when its content changed.
# To remove:
#   data="${XDG_DATA_HOME:-$HOME/.local/share}"
#   rm "$data/applications/tessaryn.desktop" "$data/icons/hicolor/scalable/apps/tessaryn.svg" \
#      "$data/icons/hicolor/128x128/apps/tessaryn.png"
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 <generated tessaryn.desktop>" >&2
  exit 2
fi
entry="$1"
assets="$(cd "$(dirname "$0")/../src/gui/assets" && pwd)"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
applications="$data/applications"
icons="$data/icons/hicolor"

# Copies <source> to <target> (mode 0644) unless <target> already has its
# content; the copy is written beside the target and renamed over it.
install_file() {
  local source="$1" target="$2" tmp
  mkdir -p "$(dirname "$target")"
  if cmp -s "$source" "$target" 2>/dev/null; then return 0; fi
  tmp="$(mktemp "$(dirname "$target")/.$(basename "$target").XXXXXX")"
  trap 'rm -f "$tmp"' EXIT
  cp "$source" "$tmp"
  chmod 0644 "$tmp"
  mv -f "$tmp" "$target"
  trap - EXIT
  echo "Installed $target"
}

install_file "$assets/app_icon.svg" "$icons/scalable/apps/tessaryn.svg"
install_file "$assets/app_icon128.png" "$icons/128x128/apps/tessaryn.png"
install_file "$entry" "$applications/tessaryn.desktop"

if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$applications" || echo "update-desktop-database failed (ignored)" >&2
fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default tessaryn.desktop x-scheme-handler/tessaryn || echo "xdg-mime failed (ignored)" >&2
fi
