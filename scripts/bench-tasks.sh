#!/bin/bash
# Builds Corvane and runs the task list benchmark under Wine on a virtual
# display: one polling tick with 200 and 1,000 task windows against the
# floor of the platform queries, and the CPU time of idle polling.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANE_BUILD_DIR:-$root/build}
export CORVANE_BUILD_DIR=$build

"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target bench_tasks task_windows vacate_tray

. "$root/scripts/wine-session.sh"
trap corvane_end_sessions EXIT
corvane_display virtual
corvane_prefix "$build/wine/bench"
WINEPREFIX="$build/wine/bench" "$root/cmake/wine-run.sh" "$build/bin/vacate_tray.exe"
WINEPREFIX="$build/wine/bench" "$root/cmake/wine-run.sh" "$build/bin/bench_tasks.exe"
