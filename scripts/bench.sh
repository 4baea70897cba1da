#!/bin/bash
# Builds and runs the benchmarks (programs named bench_*), each printing its
# figures. With names, runs only those: scripts/bench.sh bench_tray
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANE_BUILD_DIR:-$root/build}
export CORVANE_BUILD_DIR=$build

"$root/scripts/setup.sh"
"$root/scripts/build.sh" >/dev/null

. "$root/scripts/wine-session.sh"
trap corvane_end_sessions EXIT
trap "exit 130" INT TERM
corvane_display virtual
corvane_prefix "$build/wine/bench"
export WINEPREFIX=$build/wine/bench
corvane_vacate_tray "$build/wine/bench" || true
# The session's wineserver, whose processor time some benchmarks read: the
# one whose folder is named after the prefix's device and inode.
server_dir=$(printf "server-%x-%x" $(stat -c '%d %i' "$build/wine/bench"))
for pid in $(pgrep "^wineserver" || true); do
    case "$(readlink "/proc/$pid/cwd" 2>/dev/null)" in
        */"$server_dir") export CORVANE_WINESERVER_PID=$pid ;;
    esac
done

if [ $# -gt 0 ]; then
    programs=("$@")
else
    programs=()
    for program in "$build"/bin/bench_*.exe; do
        [ -e "$program" ] && programs+=("$(basename "$program" .exe)")
    done
fi
[ ${#programs[@]} -eq 0 ] && { echo "no benchmarks built"; exit 0; }
for program in "${programs[@]}"; do
    echo "== $program"
    "$root/cmake/wine-run.sh" "$build/bin/$program.exe"
done
