#!/bin/bash
# Builds Corvane and runs the launch tree's benchmark under Wine on a
# virtual display, in the vacant test prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANE_BUILD_DIR:-$root/build}
export CORVANE_BUILD_DIR=$build

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

. "$root/scripts/wine-session.sh"
trap corvane_end_sessions EXIT
corvane_display virtual
corvane_prefix "$build/wine/vacant"
WINEPREFIX="$build/wine/vacant" "$root/cmake/wine-run.sh" "$build/bin/bench_launch.exe"
