#!/usr/bin/env bash
# Drives the real program as a new user would, on an X display without a
# window manager: chooses the contour file in the file chooser (typing its
# path), types the raster and the result path, presses Run, answers every
# box with Enter, and checks the written grid against velmora-grid's, which
# computes it with the same core.
#
# Usage: drive_velmora.sh VELMORA VELMORA_GRID WORK_FOLDER
set -euo pipefail

velmora=$1
velmora_grid=$2
work=$3

rm -rf "$work"
mkdir -p "$work"
contours=$work/hill.bna
result=$work/result.grd
expected=$work/expected.grd
printf '"outer","100",-5\n700,700\n1300,700\n1300,1300\n700,1300\n700,700\n"middle","110",-5\n800,800\n1200,800\n1200,1200\n800,1200\n800,800\n"inner","120",-5\n900,900\n1100,900\n1100,1100\n900,1100\n900,900\n' >"$contours"

fail() {
    echo "FAILED: $*" >&2
    if [[ -n ${program:-} ]] && ! program_running; then
        echo "velmora is no longer running" >&2
    fi
    echo "visible windows:" >&2
    xdotool search --onlyvisible --name '.' getwindowname %@ >&2 || true
    for stream in stdout stderr; do
        if [[ -s $work/$stream ]]; then
            echo "velmora's $stream:" >&2
            cat "$work/$stream" >&2
        fi
    done
    exit 1
}

# True while velmora runs. An ended child stays a zombie until this shell
# waits for it, so its state is read rather than probed with kill -0.
program_running() {
    local stat
    read -r stat 2>/dev/null <"/proc/$program/stat" || return 1
    stat=${stat##*) }
    [[ ${stat%% *} != Z ]]
}

# Top-level windows already dealt with (and the root window), as " id id ".
handled=" "

# Prints the id of a visible top-level window titled $1 that has not been
# handled yet, or nothing. GTK's message boxes have no title, so "" finds
# them.
new_window() {
    local id
    for id in $(xdotool search --onlyvisible --maxdepth 1 --name "^${1}\$" 2>/dev/null || true); do
        if [[ $handled != *" $id "* ]]; then
            echo "$id"
            return
        fi
    done
}

# Waits for such a window, marks it handled and prints its id. Gives up at
# once if the program has ended, else after $2 seconds (default 90): a
# bound for a program that hangs, far beyond what a machine busy with other
# work takes, since the steps wait for what they need, not for a time.
await_window() {
    local id deadline=$((SECONDS + ${2:-90}))
    while ((SECONDS < deadline)); do
        id=$(new_window "$1")
        if [[ -n $id ]]; then
            handled+="$id "
            echo "$id"
            return 0
        fi
        program_running || break
        sleep 0.05
    done
    fail "no window \"$1\" appeared"
}

for id in $(xdotool search --maxdepth 1 --name '^$' 2>/dev/null || true); do
    handled+="$id "
done

"$velmora" >"$work/stdout" 2>"$work/stderr" &
program=$!
trap 'kill "$program" 2>/dev/null || true' EXIT

# The first start of the toolkit on a fresh machine can be slow.
dialog=$(await_window Velmora 150)
xdotool windowfocus --sync "$dialog"

# Click on a point of the dialog's client area (no window manager: the
# window has no frame, so the client area starts at the window's corner).
click_at() {
    xdotool mousemove --sync --window "$dialog" "$1" "$2" click 1
}

# Replaces the text of the field under (x, y).
type_into() {
    click_at "$1" "$2"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 10 "$3"
}

# Waits until no window titled $1 is visible; false after $2 seconds.
gone_within() {
    local deadline=$((SECONDS + $2))
    while xdotool search --onlyvisible --name "^${1}\$" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        program_running || fail "the program ended while \"$1\" was open"
        sleep 0.05
    done
}

# GTK stamps a window's _NET_WM_USER_TIME with the time of every key
# event it has handled, so a new stamp shows that the keys sent before it
# reached the toolkit.
user_time() {
    xprop -id "$1" _NET_WM_USER_TIME 2>/dev/null | awk '/=/ { print $NF }'
}

# Waits until window $1's stamp differs from $2; false after $3 seconds.
handled_since() {
    local deadline=$((SECONDS + $3))
    while [[ $(user_time "$1") == "$2" ]]; do
        ((SECONDS < deadline)) || return 1
        program_running || fail "the program ended while keys were sent to it"
        sleep 0.05
    done
}

# The input row's folder button, then the chooser: ctrl+L opens its
# location entry, where the path is typed. A chooser that has just
# appeared drops keys until it is ready for them, so ctrl+L is sent until
# the chooser has handled it (a second one does no harm).
click_at 425 24
chooser=$(await_window "Choose a file")
xdotool windowfocus --sync "$chooser"
deadline=$((SECONDS + 90))
until stamp=$(user_time "$chooser"); xdotool key ctrl+l; handled_since "$chooser" "$stamp" 2; do
    ((SECONDS < deadline)) || fail "the file chooser took no keys"
done
# The entry starts with the dialog's "*.*": ctrl+A selects it, and the path
# replaces it.
stamp=$(user_time "$chooser")
xdotool key ctrl+a
xdotool type --delay 10 "$contours"
handled_since "$chooser" "$stamp" 90 || fail "the file chooser did not take the typed path"
# The entry's completion list may take the first Return for itself, so
# Return is sent again while the chooser stays open after handling one.
# The chooser must be gone before the dialog's fields are typed into.
for grace in 2 4 8 16 32 64; do
    stamp=$(user_time "$chooser")
    xdotool key Return
    handled_since "$chooser" "$stamp" 90 || fail "the file chooser did not take Return"
    gone_within "Choose a file" "$grace" && break
done
gone_within "Choose a file" 0 || fail "the file chooser did not close after the path was typed"

xdotool windowfocus --sync "$dialog"
# The extent of the lines is shown; the corners are typed by hand.
type_into 75 176 600     # Min. X Coord. Raster
type_into 240 286 600    # Min. Y Coord. Raster
type_into 410 176 1400   # Max. X Coord. Raster
type_into 240 111 1400   # Max. Y Coord. Raster
type_into 280 171 100    # Raster Width
type_into 240 341 "$result"

click_at 235 388         # Run
# "I'm working", the three empty boxes, "I'm working" again. A titleless
# window that is gone before it takes the key (a short-lived popup of the
# toolkit's, which a busy machine lets live long enough to be seen) is no
# message box and does not count.
answered=0
while ((answered < 5)); do
    box=$(await_window "")
    if xdotool windowfocus --sync "$box" 2>/dev/null && xdotool key --window "$box" Return 2>/dev/null; then
        answered=$((answered + 1))
    fi
done

deadline=$((SECONDS + 90))
until [[ -s $result ]] || ((SECONDS > deadline)) || ! program_running; do
    sleep 0.05
done
[[ -s $result ]] || fail "no grid was written"
# The dialog answers a click only once Run's handler has returned: the
# chooser opening shows that the handler is over, and any message it
# showed after writing the grid would be on the screen by then (a modal box
# would keep the chooser from opening at all).
click_at 425 24
chooser=$(await_window "Choose a file")
[[ -z $(new_window "") ]] || fail "the program showed a message after the run"
xdotool windowfocus --sync "$chooser"
xdotool key Escape
gone_within "Choose a file" 90 || fail "the file chooser did not close on Escape"

"$velmora_grid" --quiet --width 100 --xmin 600 --ymin 600 --xmax 1400 --ymax 1400 \
    "$contours" "$expected"
cmp "$result" "$expected" || fail "the grid differs from velmora-grid's"
echo "the grid written through the dialog equals velmora-grid's"
