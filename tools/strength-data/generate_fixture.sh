#!/usr/bin/env bash
# Regenerates tests/data/password_strength/reference_estimates.jsonl with the
# published reference implementation (npm package zxcvbn 4.4.2, installed into
# a temporary directory, never into the repository).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
npm install --silent --no-save --prefix "$tmp" zxcvbn@4.4.2 >/dev/null
node "$here/build_reference_fixture.js" "$tmp/node_modules/zxcvbn" \
  "$repo/tests/data/password_strength/reference_estimates.jsonl"
