#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Under a real window manager (openbox, in Xvfb): the main window is a normal top-level window
# with its own taskbar entry, its frame centred on the work area; the About box is a dialog
# centred over the main window's frame, and the main window is active again after it closes.
# Usage: window_manager.sh QUORVEL_EXE
set -euo pipefail
if [ -z "${QUORVEL_IN_X:-}" ]; then
    export QUORVEL_IN_X=1
    unset QT_QPA_PLATFORM
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
    xvfb-run -a -s "-noreset -screen 0 1280x1024x24" "$0" "$@"
    exit
fi
exe=$1
. "$(dirname "$0")/x_ready.sh"

fail() { echo "FAIL: $*" >&2; jobs -p | xargs -r kill 2>/dev/null || true; exit 1; }
find_window() { # title
    for _ in $(seq 100); do
        w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.1
    done
    fail "no window titled $1"
}
# The frame's left, top, width and height: the client's geometry grown by _NET_FRAME_EXTENTS.
frame_of() {
    local extents geometry
    for _ in $(seq 50); do
        extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
        [ -n "$extents" ] && break
        sleep 0.1
    done
    geometry=$(xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
        /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}')
    IFS=, read -r l r t b <<<"$extents"
    read -r x y w h <<<"$geometry"
    echo $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))
}
settled_frame() { # the frame once it has stopped moving
    local last="" now
    for _ in $(seq 30); do
        now=$(frame_of "$1"); [ "$now" = "$last" ] && { echo "$now"; return; }
        last=$now; sleep 0.2
    done
    echo "$last"
}

# Openbox is only the stage here: should it not come up, start it again, and if it still will
# not, skip with what it said rather than blame the program under test.
wm_log=$(mktemp)
wm_ready() { # seconds
    for _ in $(seq $(($1 * 10))); do
        # Ready once it has named itself and published the work area (the second comes a little later).
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
            xprop -root _NET_WORKAREA 2>/dev/null | grep -q '= [0-9]' && return 0
        kill -0 "$wm" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
for attempt in 1 2 3; do
    openbox >>"$wm_log" 2>&1 & wm=$!
    wm_ready 20 && break
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || echo "openbox (attempt $attempt) ended with status $?" >>"$wm_log"
    if [ "$attempt" = 3 ]; then
        echo "SKIP: openbox published no work area in three tries; it said:" >&2
        sed 's/^/  /' "$wm_log" >&2
        rm -f "$wm_log"
        exit 77
    fi
done
rm -f "$wm_log"

"$exe" & app=$!
main=$(find_window Quorvel)
xprop -id "$main" _NET_WM_WINDOW_TYPE | grep -q '_NET_WM_WINDOW_TYPE_NORMAL$' || fail "main window type: $(xprop -id "$main" _NET_WM_WINDOW_TYPE)"
xprop -id "$main" WM_TRANSIENT_FOR | grep -q 'not found' || fail "main window is transient: $(xprop -id "$main" WM_TRANSIENT_FOR)"

read -r ax ay aw ah <<<"$(xprop -root _NET_WORKAREA | sed -n 's/.*= //p' | cut -d, -f1-4 | tr -d ',')"
[ -n "$aw" ] || fail "the window manager published no work area"
read -r mx my mw mh <<<"$(settled_frame "$main")"
want_x=$(((2 * ax + aw) / 2 - mw / 2)) want_y=$(((2 * ay + ah) / 2 - mh / 2))
[ "$mx $my" = "$want_x $want_y" ] || fail "main frame at $mx,$my (size ${mw}x$mh), centred would be $want_x,$want_y"

# The system menu (right click on the dialog's face), then its last item, About.
xdotool mousemove --window "$main" 560 10 click 3
sleep 0.5
xdotool key Up Return
about=$(find_window 'About Quorvel')
xprop -id "$about" _NET_WM_WINDOW_TYPE | grep -q '_NET_WM_WINDOW_TYPE_DIALOG' || fail "About box is not a dialog"
read -r bx by bw bh <<<"$(settled_frame "$about")"
want_x=$(((2 * mx + mw) / 2 - bw / 2)) want_y=$(((2 * my + mh) / 2 - bh / 2))
[ "$bx $by" = "$want_x $want_y" ] || fail "About frame at $bx,$by (size ${bw}x$bh), centred on the main window would be $want_x,$want_y"

xdotool key Return
for _ in $(seq 50); do [ -z "$(xdotool search --onlyvisible --name '^About Quorvel$' || true)" ] && break; sleep 0.1; done
sleep 0.3
[ "$(xdotool getactivewindow)" = "$main" ] || fail "after the About box, the active window is $(xdotool getactivewindow), not $main"

xdotool key Escape
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "Esc did not end the program"
wait "$app" || fail "the program ended with status $?"
kill "$wm" 2>/dev/null || true
echo "under openbox: window types, centring by frame and re-activation as expected"
