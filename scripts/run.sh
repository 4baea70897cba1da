#!/bin/bash
# Builds Corvane and runs it as the shell of a Wine session.
#   scripts/run.sh                      run on $DISPLAY (or a virtual display) until it ends
#   scripts/run.sh --screenshot F.png   run on a virtual display unless $DISPLAY is set,
#                                       take a PNG of the desktop after --after seconds
#                                       (default 8), then close the shell
#   scripts/run.sh --fresh ...          start from a new Wine prefix
#   scripts/run.sh --demo ...           also start two windows and a tray icon
#   scripts/run.sh --start-menu ...     the demo, then Ctrl+Esc opens the start menu
#   scripts/run.sh --debugger ...       run corvane.exe under Wine's debugger (winedbg):
#                                       "cont" runs it, a fault stops it for "bt"
#   scripts/run.sh --programs ...       also start Notepad, WineMine and Regedit
#   scripts/run.sh --size WxH ...       the size of the Wine desktop (default 1024x768)
# The session runs in a Wine virtual desktop named "Corvane", as a Windows
# user has it: windows have frames, and switching to one raises it. A shell
# that faults and is started again by its watcher runs on in the same run.
# When the shell has ended, the session ends as a log-off ends it: every
# program still running is asked first, and one that refuses keeps running
# (the run says which, and waits until it has ended).
# The Wine prefix is $CORVANE_SHELL_PREFIX (default build/wine/shell).
# Arguments after -- go to corvane.exe (for example -- -noauto).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANE_BUILD_DIR:-$root/build}
export CORVANE_BUILD_DIR=$build
prefix=${CORVANE_SHELL_PREFIX:-$build/wine/shell}

shot="" after=8 fresh=0 demo=0 demo_args="" debugger=0 programs=0 size=1024x768
while [ $# -gt 0 ]; do
    case "$1" in
        --screenshot) shot=$2; shift 2 ;;
        --after) after=$2; shift 2 ;;
        --fresh) fresh=1; shift ;;
        --demo) demo=1; shift ;;
        --start-menu) demo=1; demo_args=--start-menu; shift ;;
        --debugger) debugger=1; shift ;;
        --programs) programs=1; shift ;;
        --size) size=$2; shift 2 ;;
        --) shift; break ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done

"$root/scripts/setup.sh"
targets=(corvane Varnet Moskin vacate_tray session_ready close_window)
[ "$demo" = 1 ] && targets+=(moskin_demo)
"$root/scripts/build.sh" --target "${targets[@]}" >/dev/null

. "$root/scripts/wine-session.sh"
session=0
finish() {
    if [ "$session" = 1 ]; then corvane_end_programs "$prefix" || true; fi
    corvane_end_sessions
}
trap finish EXIT
trap "exit 130" INT TERM
corvane_screen=$size corvane_display
# A session of the prefix that is still ending (after a `wine reg add`, say).
corvane_await_server "$prefix" || exit 1
[ "$fresh" = 1 ] && rm -rf "$prefix"
corvane_prefix "$prefix" "Corvane,$size"
session=1
export WINEPREFIX=$prefix
wine_run() { "$root/cmake/wine-run.sh" "$@"; }

# Wine's explorer keeps a tray window of its own; Corvane's tray takes its place.
corvane_vacate_tray "$prefix" || echo "Wine's tray window could not be removed" >&2

echo "Corvane runs on display $DISPLAY (prefix $prefix)"
# The demo starts beside the shell, as a user's programs run on when the shell
# restarts; it places its icon once the tray is there.
[ "$demo" = 1 ] && (wine_run "$build/bin/moskin_demo.exe" $demo_args </dev/null >/dev/null 2>&1) &
# Real programs, started once the shell's desktop window is there, as a
# user would start them.
if [ "$programs" = 1 ]; then
    (wine_run "$build/bin/session_ready.exe" --wait-for DesktopBackgroundClass </dev/null >/dev/null 2>&1
     for program in regedit winemine notepad; do
         (wine_run "$program" </dev/null >/dev/null 2>&1 &)
         sleep 1
     done) &
fi
# The exit code of the shell of the run, and the shells its watcher starts
# again after a fault, followed until none is left.
ended() {
    local status=$1 word code
    while read -r word code; do
        code=${code%$'\r'}
        case "${word%$'\r'}" in
            restarted) echo "corvane.exe ended with exit code $status after a fault;" \
                            "its watcher started it again" ;;
            shell) status=$((code & 255)) ;;
        esac
    done < <(wine_run "$build/bin/session_ready.exe" --follow-shell </dev/null 2>/dev/null)
    echo "corvane.exe ended with exit code $status"
    return "$status"
}

if [ -z "$shot" ]; then
    status=0
    if [ "$debugger" = 1 ]; then
        wine_run winedbg "$build/bin/corvane.exe" "$@" || status=$?
    else
        # In the background: an interrupt reaches the run, which then ends the
        # session as a log-off does, the shell with it.
        wine_run "$build/bin/corvane.exe" "$@" </dev/null &
        wait $! || status=$?
    fi
    final=0
    ended "$status" || final=$?
    exit $final
fi

wine_run "$build/bin/corvane.exe" "$@" </dev/null &
shell=$!
sleep "$after"
import -window root -display "$DISPLAY" "$shot"
echo "screenshot: $shot"
wine_run "$build/bin/close_window.exe" DesktopBackgroundClass || echo "no desktop window to close" >&2
status=0
wait $shell || status=$?
final=0
ended "$status" || final=$?
exit $final
