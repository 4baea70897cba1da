#!/bin/bash
# Builds Corvane and runs every test under Wine on a virtual display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANE_BUILD_DIR:-$root/build}
export CORVANE_BUILD_DIR=$build

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

. "$root/scripts/wine-session.sh"
trap corvane_end_sessions EXIT
trap "exit 130" INT TERM
corvane_display virtual
corvane_desk_display
corvane_prefix "$build/wine/vacant"
corvane_prefix "$build/wine/kept"
# The desk session is the one a user of the run command has: a Wine virtual
# desktop, where windows have frames and the X stacking is what shows.
corvane_prefix "$build/wine/desk" "Corvane,1024x768"
# A crash fails its test at once, with the fault's address in the output.
corvane_no_debugger "$build/wine/vacant"
corvane_no_debugger "$build/wine/kept"
corvane_no_debugger "$build/wine/desk"
# The vacant and desk sessions have no tray but the one a test or the shell makes.
corvane_vacate_tray "$build/wine/vacant"
corvane_vacate_tray "$build/wine/desk"

# A shell under test that faults fails its test, as it is: no watcher
# starts it again (the tests of the watcher turn this off for their shell).
export CORVANE_NO_RESTART=1

cd "$build"
ctest --output-on-failure --timeout 300 "$@"
