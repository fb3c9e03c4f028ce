#!/usr/bin/env bash
# Runs a command on a virtual X display of its own and returns its exit
# status.
#
# The X server picks a free display number itself (-displayfd), which is
# atomic. Choosing the number beforehand by looking for lock files, as
# xvfb-run -a does, races when CTest starts several GUI tests at once: two
# tests can settle on the same display, or on one whose server is still
# shutting down, and a test then loses its display while it runs.
#
# Usage: run-on-xvfb.sh COMMAND [ARGUMENT...]
set -euo pipefail

if [[ $# -eq 0 ]]; then
    echo "usage: $0 COMMAND [ARGUMENT...]" >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-xvfb.XXXXXX")
server=
cleanup() {
    if [[ -n $server ]]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

# Every wait below is for a condition, for as long as the server runs: on
# a machine busy with other work the server and the first client can take
# many seconds to start, and a wait cut short by a clock made the test fail
# for no fault of its own. A server that hangs is left to the test's CTest
# timeout, and this bound (far above any start seen) ends the wait before
# it.
waitLimit=$((SECONDS + 240))
serverGone() {
    if ! kill -0 "$server" 2>/dev/null; then
        echo "$0: the X server $1:" >&2
        cat "$work/log" >&2
        server=
        exit 1
    fi
    if ((SECONDS > waitLimit)); then
        echo "$0: the X server runs but $1 within 240 s" >&2
        exit 1
    fi
}

# The server writes its display number and a newline to descriptor 3 once
# it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/log" &
server=$!

until [[ -s $work/display && $(tail -c 1 "$work/display" 2>/dev/null) == "" ]]; do
    serverGone "did not report a display"
    sleep 0.05
done

display=":$(head -n 1 "$work/display")"

# A client may still be refused for a while after the server has reported
# its display; wait until one gets through (xdotool is there for the GUI
# tests), so that the command does not fail to start.
if command -v xdotool >/dev/null; then
    until DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1; do
        serverGone "let no client connect"
        sleep 0.05
    done
fi

# The display has no desktop session around it: settings stay in memory
# rather than going to a settings service over a session bus that is not
# there, and the toolkit does not look for an accessibility bus either.
status=0
DISPLAY=$display GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 "$@" || status=$?
if ((status != 0)) && [[ -s $work/log ]]; then
    echo "$0: the X server's messages:" >&2
    cat "$work/log" >&2
fi
exit "$status"
