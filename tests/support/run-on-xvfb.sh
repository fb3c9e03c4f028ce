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

# The server writes its display number and a newline to descriptor 3 once
# it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/log" &
server=$!

for _ in $(seq 400); do
    [[ $(tail -c 1 "$work/display" 2>/dev/null) == "" && -s $work/display ]] && break
    if ! kill -0 "$server" 2>/dev/null; then
        echo "$0: the X server did not start:" >&2
        cat "$work/log" >&2
        server=
        exit 1
    fi
    sleep 0.05
done
if [[ ! -s $work/display ]]; then
    echo "$0: the X server did not report a display within 20 s" >&2
    exit 1
fi

display=":$(head -n 1 "$work/display")"

# A client may still be refused for a moment after the server has reported
# its display; wait until one gets through (xdotool is there for the GUI
# tests), for up to 5 s, so that the command does not fail to start.
if command -v xdotool >/dev/null; then
    for _ in $(seq 100); do
        DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && break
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
