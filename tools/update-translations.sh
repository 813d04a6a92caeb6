#!/usr/bin/env bash
# Brings translations/tessaryn_fr.ts up to date with the tr() texts of src/:
# new texts come in as unfinished messages (translate them with Qt Linguist or
# by hand), texts gone from the code are marked vanished (delete them). The
# test "french_translations" fails until both are done.
set -euo pipefail
cd "$(dirname "$0")/.."
LUPDATE="${LUPDATE:-/usr/lib/qt6/bin/lupdate}"
"$LUPDATE" -locations none -I src src -ts translations/tessaryn_fr.ts
