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

# Wine's own shell beside ours: a prefix of its own whose programs run on a
# virtual desktop named "shell", the one Wine gives its taskbar.
for program in "${programs[@]}"; do
    [ "$program" = bench_events ] || continue
    shell_prefix=$build/wine/wineshell
    mkdir -p "$shell_prefix"
    if [ ! -f "$shell_prefix/system.reg" ]; then
        WINEPREFIX="$shell_prefix" wineboot -i >/dev/null 2>&1 || true
        WINEPREFIX="$shell_prefix" wineserver -w
    fi
    for value in "Explorer /v Desktop /d shell" "Explorer\\Desktops /v shell /d 1024x768"; do
        # shellcheck disable=SC2086
        WINEPREFIX="$shell_prefix" wine reg add "HKCU\\Software\\Wine\\"$value /f >/dev/null 2>&1 || true
    done
    WINEPREFIX="$shell_prefix" wineserver -w
    corvane_prefix "$shell_prefix"
    echo "== $program, Wine's shell"
    WINEPREFIX="$shell_prefix" "$root/cmake/wine-run.sh" "$build/bin/$program.exe" 50 20 wine
done
