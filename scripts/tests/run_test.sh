#!/bin/bash
# The run command from outside, as a user runs it, in a Wine prefix of its
# own (build/wine/runtest) on a virtual display of its own:
# - started right after a `wine reg add` in its prefix, it waits for that
#   command's Wine server and runs;
# - when the shell ends (Win+X), the programs still running are asked to end
#   as at a log-off: a program with unsaved text that refuses keeps running,
#   the run says so and waits, and ends the session (status 0) once the
#   program has been closed;
# - a shell that faults is started again by its watcher, and the run goes on
#   with it until it ends.
#   run_test.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export CORVANE_BUILD_DIR=$build
export CORVANE_SHELL_PREFIX=$build/wine/runtest
prefix=$CORVANE_SHELL_PREFIX
# The run's own session, as a user has it: its own display, the watcher on.
unset DISPLAY CORVANE_NO_RESTART WINEPREFIX
export WINEDEBUG=-all
work=$(mktemp -d)
output=$work/run.out
run=""

fail() {
    echo "FAIL: $*"
    echo "--- the run printed:"
    cat "$output" 2>/dev/null
    exit 1
}
cleanup() {
    [ -n "$run" ] && kill "$run" 2>/dev/null && wait "$run" 2>/dev/null
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A program of the run's session, on its display.
in_session() {
    WINEPREFIX="$prefix" DISPLAY="$display" "$root/cmake/wine-run.sh" "$@" </dev/null 2>/dev/null | tr -d '\r'
}
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local seconds=$1 i
    shift
    for i in $(seq 1 $((seconds * 5))); do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}
printed() { grep -q -- "$1" "$output"; }
running() { kill -0 "$run" 2>/dev/null; }

# Starts the run in the background and waits until its shell's desktop
# window is there; sets display.
start_run() {
    : >"$output"
    "$root/scripts/run.sh" >"$output" 2>&1 &
    run=$!
    wait_for 120 printed "Corvane runs on display" || {
        running || { wait "$run"; fail "the run ended at once with status $?"; }
        fail "the run did not start its session"
    }
    display=$(sed -n 's/^Corvane runs on display \(:[0-9]*\).*/\1/p' "$output")
    in_session "$build/bin/session_ready.exe" --wait-for DesktopBackgroundClass ||
        fail "no desktop window"
}
# Waits up to $1 seconds for the run to end; sets status.
end_of_run() {
    wait_for "$1" bash -c "! kill -0 $run 2>/dev/null" || fail "the run did not end"
    wait "$run"
    status=$?
    run=""
}

# The processes of this prefix (of the run's session): none is left once
# the session has ended.
session_processes() {
    local process
    for process in /proc/[0-9]*; do
        grep -qz "^WINEPREFIX=$prefix\$" "$process/environ" 2>/dev/null && echo "${process#/proc/}"
    done
}

# Nothing of an earlier run of this test stays.
WINEPREFIX="$prefix" wineserver -k 2>/dev/null
for process in $(session_processes); do kill -9 "$process" 2>/dev/null; done
# As the README's configuration section has it; the command's Wine server
# lingers for a few seconds after it.
WINEPREFIX="$prefix" "$root/cmake/wine-run.sh" reg add 'HKCU\Software\Tesk\Corvane\Plugins' \
    /v "Run test" /d "Moskin.dll,0" /f </dev/null >/dev/null 2>&1 || fail "reg add failed"

# 1. A program that holds unsaved text and refuses to end.
start_run
log=$work/unsaved.log
(in_session "$build/bin/unsaved_text.exe" "Z:${log//\//\\}" >/dev/null &)
in_session "$build/bin/session_ready.exe" --wait-for CorvaneUnsavedText || fail "the program did not start"
DISPLAY=$display xdotool key super+x
wait_for 30 grep -q asked "$log" 2>/dev/null || fail "the program was not asked to end"
in_session "$build/bin/close_window.exe" --press "Unsaved Text" 2 || fail "no question to answer"
wait_for 30 printed "did not agree to end" || fail "the run did not say that a program keeps running"
printed "unsaved_text.exe: Unsaved Text" || fail "the run did not name the program"
printed "corvane.exe ended with exit code 0" || fail "the shell did not end with 0"
sleep 1
running || fail "the run ended while the program still runs"
[ "$(tr -d '\r' <"$log")" = $'asked\nrefused\nended 0' ] || fail "the program heard: $(cat "$log")"
in_session "$build/bin/session_ready.exe" --programs | grep -q "^unsaved_text.exe: Unsaved Text$" ||
    fail "the program does not run any more"
# Closed by its user, it ends, and so does the session.
in_session "$build/bin/close_window.exe" CorvaneUnsavedText || fail "the program's window is gone"
end_of_run 30
[ "$status" = 0 ] || fail "the run ended with status $status"
printed "They have ended." || fail "the run did not say the programs ended"
[ ! -e "/tmp/.X11-unix/X${display#:}" ] || fail "the run's display is still there"
for process in $(session_processes); do
    fail "a process of the session is left: $(tr '\0' ' ' <"/proc/$process/cmdline")"
done

# 2. A shell that faults is started again, and the run goes on with it.
start_run
# Its watcher watches once its window is there (a shell that ends before
# that is not started again).
in_session "$build/bin/session_ready.exe" --wait-for CorvaneWatcher || fail "no watcher"
in_session "$build/bin/close_window.exe" --fault DesktopBackgroundClass || fail "no shell to end"
wait_for 30 printed "its watcher started it again" || fail "the run did not follow the restarted shell"
# The restarted shell says what happened.
in_session "$build/bin/close_window.exe" --press Corvane 1 || fail "the restarted shell said nothing"
in_session "$build/bin/session_ready.exe" --wait-for DesktopBackgroundClass || fail "no restarted shell"
running || fail "the run ended with the first shell"
DISPLAY=$display xdotool key super+x
end_of_run 30
[ "$status" = 0 ] || fail "the run ended with status $status"
printed "corvane.exe ended with exit code 0$" || fail "the run did not say how the restarted shell ended"
echo "run command ok"
