# Sourced by the scripts: a virtual or the user's display, the project's Wine
# prefixes, and a persistent wineserver for each while they run.
#   corvane_display          use $DISPLAY, or start Xvfb (of $corvane_screen,
#                            default 1024x768) and set DISPLAY
#   corvane_desk_display     start one more Xvfb for the desk session (a Wine
#                            virtual desktop) and set CORVANE_DESK_DISPLAY
#   corvane_prefix DIR [NAME,WxH]
#                            create the prefix DIR once, keep its server up;
#                            with NAME,WxH its programs run in a Wine virtual
#                            desktop of that name and size
#   corvane_no_debugger DIR  a fault in prefix DIR ends its program at once
#   corvane_end_sessions     end every server and the Xvfb started here
#   corvane_await_server DIR wait for a server of prefix DIR still ending
#                            (one lingers a few seconds after its last
#                            program, a `wine reg add` say); fail, saying
#                            what to do, when it does not end
#   corvane_end_programs DIR end the session's programs the way a session
#                            ends: each is asked first; those that refuse
#                            keep running, the user hears which, and the
#                            call waits until they have ended (an interrupt
#                            leaves them to corvane_end_sessions)

corvane_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
corvane_build=${CORVANE_BUILD_DIR:-$corvane_root/build}
corvane_servers=()

corvane_xvfb_pids=()

# Starts an Xvfb on a free display number and sets corvane_started_display.
corvane_start_xvfb() {
    local n pid i
    for n in $(seq 90 150); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 "${corvane_screen:-1024x768}x24" -nolisten tcp >/dev/null 2>&1 &
        pid=$!
        for i in $(seq 1 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null; then
            corvane_xvfb_pids+=("$pid")
            corvane_started_display=":$n"
            return 0
        fi
    done
    echo "could not start Xvfb" >&2
    return 1
}

corvane_display() {
    if [ -n "${DISPLAY:-}" ] && [ "${1:-}" != "virtual" ]; then return 0; fi
    corvane_start_xvfb || return 1
    export DISPLAY=$corvane_started_display
}

# The desk session's programs draw into a Wine virtual desktop that covers a
# display of its own, so that no window of another session lies over it.
corvane_desk_display() {
    corvane_start_xvfb || return 1
    export CORVANE_DESK_DISPLAY=$corvane_started_display
}

corvane_prefix() {
    local prefix=$1
    mkdir -p "$prefix"
    # Quiet unless the caller asks for channels (WINEDEBUG=-all,+debugstr
    # shows the shell's trace).
    export WINEDEBUG="${WINEDEBUG:--all}"
    # No Mono or Gecko installers: nothing here needs them.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    if [ ! -f "$prefix/system.reg" ]; then
        echo "Preparing Wine prefix $prefix"
        WINEPREFIX="$prefix" wineboot -i >/dev/null 2>&1 || true
        WINEPREFIX="$prefix" wineserver -w
    fi
    WINEPREFIX="$prefix" wineserver -p
    corvane_servers+=("$prefix")
    if [ -n "${2:-}" ]; then
        # What "explorer /desktop=NAME,WxH" gives one program, for every
        # program of the prefix: Wine draws frames and raises the active
        # window there. A desktop named "shell" would bring Wine's taskbar.
        WINEPREFIX="$prefix" "$corvane_root/cmake/wine-run.sh" reg add 'HKCU\Software\Wine\Explorer' \
            /v Desktop /d "${2%%,*}" /f </dev/null >/dev/null 2>&1
        WINEPREFIX="$prefix" "$corvane_root/cmake/wine-run.sh" reg add 'HKCU\Software\Wine\Explorer\Desktops' \
            /v "${2%%,*}" /d "${2#*,}" /f </dev/null >/dev/null 2>&1
    fi
    # The session's desktop process starts with the first program and keeps
    # that program's standard handles: start it here, on none of ours. A
    # keeper program holds the session open, so the desktop process (and
    # with it a new tray window) does not come and go between programs.
    WINEPREFIX="$prefix" "$corvane_root/cmake/wine-run.sh" "$corvane_build/bin/session_ready.exe" \
        --keep </dev/null >/dev/null 2>&1 &
    WINEPREFIX="$prefix" "$corvane_root/cmake/wine-run.sh" "$corvane_build/bin/session_ready.exe" \
        </dev/null >/dev/null 2>&1 || true
}

# A program that faults in prefix DIR ends at once: no debugger starts (Wine's
# would wait for a user), and Wine's "Unhandled ... at address ..." line,
# printed before it tries, stays in the output.
corvane_no_debugger() {
    WINEPREFIX="$1" "$corvane_root/cmake/wine-run.sh" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
        /v Debugger /t REG_SZ /d "no-debugger-here.exe" /f </dev/null >/dev/null 2>&1 || true
}

# Removes Wine's own tray window from the session of prefix DIR.
corvane_vacate_tray() {
    WINEPREFIX="$1" "$corvane_root/cmake/wine-run.sh" "$corvane_build/bin/vacate_tray.exe" \
        </dev/null >/dev/null 2>&1
}

corvane_end_sessions() {
    local prefix
    for prefix in "${corvane_servers[@]}"; do
        WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
    done
    corvane_servers=()
    local pid
    for pid in "${corvane_xvfb_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    corvane_xvfb_pids=()
}

corvane_await_server() {
    local prefix=$1 status=0
    [ -d "$prefix" ] || return 0
    WINEPREFIX="$prefix" timeout 2 wineserver -w || status=$?
    [ "$status" = 124 ] || return 0
    echo "Waiting for the Wine session of $prefix that is still running to end..." >&2
    status=0
    WINEPREFIX="$prefix" timeout 28 wineserver -w || status=$?
    [ "$status" = 124 ] || return 0
    echo "Another Wine session of $prefix is still running (another run, or programs started" >&2
    echo "with wine in that prefix). Close its programs, or end it by force (what they have not" >&2
    echo "saved is lost): WINEPREFIX=$prefix wineserver -k" >&2
    return 1
}

# The programs with windows of prefix DIR's session, one line each.
corvane_programs_left() {
    WINEPREFIX="$1" "$corvane_root/cmake/wine-run.sh" "$corvane_build/bin/session_ready.exe" \
        --programs </dev/null 2>/dev/null | tr -d '\r'
}

corvane_end_programs() {
    local prefix=$1 left interrupted=0
    trap 'interrupted=1' INT TERM
    # What ExitWindowsEx(EWX_LOGOFF) has Wine do: each program is asked,
    # then ended once it agrees; a refusal stops it.
    if ! WINEPREFIX="$prefix" "$corvane_root/cmake/wine-run.sh" wineboot --end-session --shutdown \
            </dev/null >/dev/null 2>&1 && [ "$interrupted" = 0 ]; then
        left=$(corvane_programs_left "$prefix")
        if [ -n "$left" ]; then
            echo "These programs did not agree to end, and keep running (display ${DISPLAY:-?}):"
            sed 's/^/    /' <<<"$left"
            echo "Save what they hold and close them: the session ends once they have ended."
            echo "Ctrl+C ends them at once, and what they have not saved is lost."
            while [ "$interrupted" = 0 ] && [ -n "$(corvane_programs_left "$prefix")" ]; do
                sleep 1
            done
            [ "$interrupted" = 0 ] && echo "They have ended."
        fi
    fi
    trap - INT TERM
    [ "$interrupted" = 0 ]
}
