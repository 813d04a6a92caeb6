#!/usr/bin/env bash
# Installs the desktop entry of a build (build/<dir>/tessaryn.desktop, written
# by CMake) as tessaryn.desktop in the user's applications directory
# ($XDG_DATA_HOME/applications, by default ~/.local/share/applications), so
# that the desktop opens "tessaryn://" links with this build's program. Then,
# when the tools exist, refreshes that directory's MIME cache and makes
# Tessaryn the default handler of "tessaryn" links (never of "otpauth": the
# user's choice of one-time-password application stays as it is).
#
# Safe to run again: the file is replaced only when its content changed.
# To remove: rm "${XDG_DATA_HOME:-$HOME/.local/share}/applications/tessaryn.desktop"
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 <generated tessaryn.desktop>" >&2
  exit 2
fi
entry="$1"
applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
target="$applications/tessaryn.desktop"

mkdir -p "$applications"
if ! cmp -s "$entry" "$target" 2>/dev/null; then
  tmp="$(mktemp "$applications/.tessaryn.desktop.XXXXXX")"
  trap 'rm -f "$tmp"' EXIT
  cp "$entry" "$tmp"
  chmod 0644 "$tmp"
  mv -f "$tmp" "$target"
  trap - EXIT
  echo "Installed $target"
fi

if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$applications" || echo "update-desktop-database failed (ignored)" >&2
fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default tessaryn.desktop x-scheme-handler/tessaryn || echo "xdg-mime failed (ignored)" >&2
fi
