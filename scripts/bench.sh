#!/bin/bash
# Builds and runs the benchmarks (programs named bench_*), each printing its
# figures. With names, runs only those: scripts/bench.sh bench_tray
#   BENCH_BASELINE=<git ref> (default main): the build whose shell
#   bench_events and bench_shell (its going, close and start parts) measure
#   beside this one, in the same run ("" for none).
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

wanted() {
    local program
    for program in "${programs[@]}"; do [ "$program" = "$1" ] && return 0; done
    return 1
}

# The baseline's shell, built from a clean export of its commit, for
# bench_events and bench_shell to measure beside this build's.
baseline=""
if { wanted bench_events || wanted bench_shell; } && [ -n "${BENCH_BASELINE-main}" ]; then
    ref=${BENCH_BASELINE-main}
    base_src=$build/baseline/src
    if commit=$(git -C "$root" rev-parse --verify -q "$ref^{commit}"); then
        if [ "$(cat "$build/baseline/commit" 2>/dev/null)" != "$commit" ]; then
            rm -rf "$build/baseline"
            mkdir -p "$base_src"
            git -C "$root" archive "$commit" | tar -x -C "$base_src"
            cmake -S "$base_src" -B "$build/baseline/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
                -DCORVANE_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE="$base_src/cmake/mingw-i686.cmake" >/dev/null
            cmake --build "$build/baseline/build" >/dev/null
            echo "$commit" >"$build/baseline/commit"
        fi
        baseline=$(WINEPREFIX=$build/wine/bench winepath -w "$build/baseline/build/bin/corvane.exe")
    else
        echo "note: BENCH_BASELINE $ref is no commit: no baseline"
    fi
fi

for program in "${programs[@]}"; do
    if [ "$program" = bench_shell ]; then
        # The README's kind of session, a Wine virtual desktop: windows go
        # there as a user sees them (without one, each visible window's
        # destruction waits 2 s for a window manager that is not there).
        corvane_prefix "$build/wine/benchdesk" "Corvane,1024x768"
        corvane_vacate_tray "$build/wine/benchdesk" || true
        echo "== $program (in a Wine virtual desktop)"
        WINEPREFIX=$build/wine/benchdesk "$root/cmake/wine-run.sh" "$build/bin/$program.exe"
        if [ -n "$baseline" ]; then
            for part in going close start; do
                echo "== $program $part, the baseline's shell ($(cat "$build/baseline/commit"))"
                WINEPREFIX=$build/wine/benchdesk CORVANE_BENCH_SHELL=$baseline \
                    "$root/cmake/wine-run.sh" "$build/bin/$program.exe" $part
            done
        fi
        continue
    fi
    echo "== $program"
    "$root/cmake/wine-run.sh" "$build/bin/$program.exe"
    if [ "$program" = bench_events ] && [ -n "$baseline" ]; then
        echo "== $program, the baseline's shell ($(cat "$build/baseline/commit"))"
        CORVANE_BENCH_SHELL=$baseline "$root/cmake/wine-run.sh" "$build/bin/$program.exe"
    fi
done

# Wine's own shell beside ours: a prefix of its own whose programs run on a
# virtual desktop named "shell", the one Wine gives its taskbar.
if wanted bench_events || wanted bench_shell; then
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
    for program in "${programs[@]}"; do
        case $program in
            bench_events) arguments=(50 20 wine) ;;
            bench_shell) arguments=(going wine) ;;
            *) continue ;;
        esac
        echo "== $program, Wine's shell"
        WINEPREFIX="$shell_prefix" "$root/cmake/wine-run.sh" "$build/bin/$program.exe" "${arguments[@]}"
    done
fi
