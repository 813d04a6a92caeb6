#!/usr/bin/env bash
# Regenerates the strength estimator's data (word lists and keyboard graphs) in
# src/business_logic/password_strength/data/. Needs node and npm; the npm
# package is installed into a temporary directory, never into the repository.
# The build itself never needs this script nor the network.
#
#   tools/strength-data/generate.sh [french list file]
#
# The French list defaults to ../shared/data/french-passwords/french_passwords_top20000.txt
# next to the repository.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
french="${1:-$repo/../shared/data/french-passwords/french_passwords_top20000.txt}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
npm install --silent --no-save --prefix "$tmp" zxcvbn@4.4.2 >/dev/null
node "$here/build_strength_data.js" "$tmp/node_modules/zxcvbn" "$french" \
  "$repo/src/business_logic/password_strength/data"
