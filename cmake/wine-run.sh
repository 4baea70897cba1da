#!/bin/sh
# Runs a cross-compiled program under Wine in the project's own prefix.
# WINEPREFIX may be set by the caller (a test's session); otherwise the
# build tree's default prefix is used.
here=$(cd "$(dirname "$0")" && pwd)
: "${CORVANE_BUILD_DIR:=$here/../build}"
export WINEPREFIX="${WINEPREFIX:-$CORVANE_BUILD_DIR/wine/vacant}"
# The desk session (a Wine virtual desktop) has a display of its own.
if [ -n "${CORVANE_DESK_DISPLAY:-}" ] && [ "$(basename "$WINEPREFIX")" = desk ]; then
    export DISPLAY="$CORVANE_DESK_DISPLAY"
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
