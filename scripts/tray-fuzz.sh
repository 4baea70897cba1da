#!/bin/bash
# Sends the tray a million seeded random copy-data payloads from another
# program, then checks that it still answers correctly and holds no more
# GDI, USER or heap objects than before (the suite sends 10,000).
#   scripts/tray-fuzz.sh [count] [seed]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANE_BUILD_DIR:-$root/build}
export CORVANE_BUILD_DIR=$build
export CORVANE_TRAY_FUZZ_COUNT=${1:-1000000}
[ $# -ge 2 ] && export CORVANE_TRAY_FUZZ_SEED=$2

"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target tray_fuzz_tests tray_client vacate_tray session_ready >/dev/null

. "$root/scripts/wine-session.sh"
trap corvane_end_sessions EXIT
corvane_display virtual
corvane_prefix "$build/wine/vacant"
export WINEPREFIX="$build/wine/vacant"
corvane_vacate_tray "$build/wine/vacant" || echo "Wine's tray window could not be removed" >&2
# Run directly, not under ctest, so the suite's per-test timeout does not apply.
"$root/cmake/wine-run.sh" "$build/bin/tray_fuzz_tests.exe"
