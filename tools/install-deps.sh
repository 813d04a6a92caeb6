#!/usr/bin/env bash
# Installs every Debian (bookworm) package the project needs to build, run and
# test. This is the single list of system dependencies. Safe to run again:
# packages already present are skipped and apt is not called at all when
# nothing is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config
  # Qt 6 (widgets, network, websockets, dbus, concurrent, svg, linguist), and
  # its Wayland plugin: the program runs natively where the desktop runs Wayland
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev qt6-wayland
  # bringing the window forward on Wayland: the compositor's xdg-activation over
  # the toolkit's own connection (Qt's platform native interface, a private header)
  qt6-base-private-dev libwayland-dev wayland-protocols
  qt6-websockets-dev qt6-httpserver-dev qt6-svg-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
  # coroutines over Qt
  qcoro-qt6-dev
  # JSON (simdjson reads the large texts: event logs, vault contents)
  nlohmann-json3-dev libsimdjson-dev
  # GLib and GObject (the native plugin and its embedding layer)
  libglib2.0-dev
  # cryptography and maths
  libsodium-dev libssl-dev libgmp-dev
  # the faces of exported PDF files (metric-compatible with Helvetica and Courier),
  # and the independent readers that check exported workbooks and PDF files in the tests
  fonts-urw-base35 python3-openpyxl poppler-utils
  # the faces that draw in exported PDF files what those lack: emoji, symbols, CJK
  fonts-symbola fonts-dejavu-core fonts-droid-fallback
  # the application's faces: Inter (text), Noto Sans Mono (codes), the Material
  # Design icon font and the colour emoji
  fonts-inter fonts-noto-mono fonts-material-design-icons-iconfont fonts-noto-color-emoji
  # QR codes, spreadsheets, archives, keychain
  libqrencode-dev libxlsxwriter-dev libzip-dev qtkeychain-qt6-dev
  # the desktop entry of the app's links: its check, the MIME cache and the default handler
  desktop-file-utils xdg-utils
  # tests and benchmarks (dbus-daemon: a private bus for the connectivity test)
  libgtest-dev libgmock-dev libbenchmark-dev dbus-daemon
  # whether a compositing manager runs on an X11 desktop (menus draw their shadow only then)
  libxcb1-dev
  # the menus on a virtual X display of their own, with a plain window manager,
  # without and with a compositing manager (tests/gui/theme/run_on_x_display.sh)
  xvfb openbox xcompmgr
  # the pop-ups on a Wayland compositor of their own (weston, shown on a virtual
  # X display, whose pointer xdotool clicks: tests/gui/theme/run_on_wayland.sh)
  weston xdotool
  # a real Secret Service on a private bus for the session-key tests
  gnome-keyring
  # an independent check of the Shamir approval signatures in the tests
  python3 python3-nacl
  # the independent browser-extension client of the bridge tests (tests/tools/extension_client.py)
  python3-websockets python3-cryptography
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
