#!/bin/bash
# Builds and runs bench_tray in a Wine session of its own (no tray but
# Corvane's), and prints its figures.
#   scripts/bench-tray.sh [round trips per run] [add/modify/delete cycles]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANE_BUILD_DIR:-$root/build}
export CORVANE_BUILD_DIR=$build

"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target bench_tray tray_client vacate_tray session_ready >/dev/null

. "$root/scripts/wine-session.sh"
trap corvane_end_sessions EXIT
corvane_display virtual
corvane_prefix "$build/wine/vacant"
export WINEPREFIX="$build/wine/vacant"
corvane_vacate_tray "$build/wine/vacant" || echo "Wine's tray window could not be removed" >&2
"$root/cmake/wine-run.sh" "$build/bin/bench_tray.exe" "$@"
