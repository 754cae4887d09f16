#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs inside the X server: start, type, calculate, read the report, a second start, Esc.
set -euo pipefail
exe=$1
. "$(dirname "$0")/x_ready.sh"

fail() { echo "FAIL: $*" >&2; kill $(jobs -p) 2>/dev/null || true; exit 1; }

windows() { xdotool search --onlyvisible --name '^Quorvel$' 2>/dev/null || true; }
wait_windows() { # count
    for _ in $(seq 100); do [ "$(windows | wc -l)" -ge "$1" ] && return 0; sleep 0.1; done
    fail "expected $1 window(s) titled Quorvel, saw $(windows | wc -l)"
}

"$exe" & first=$!
wait_windows 1
win=$(windows | head -n 1)
xdotool windowfocus --sync "$win"
sleep 0.3

# The focus starts on Calculate; tab stop 12 is the sigma of Oo, 19 the range D, 33 the result box.
xdotool key --delay 20 $(printf 'Tab %.0s' $(seq 11)); xdotool type --delay 20 '0.01'
xdotool key --delay 20 $(printf 'Tab %.0s' $(seq 7));  xdotool type --delay 20 '1000'
xdotool key Return
sleep 0.3
xdotool key --delay 20 $(printf 'Tab %.0s' $(seq 14)) ctrl+a ctrl+c
report=""
for _ in $(seq 50); do # a slow (sanitized) build may take a moment to answer the clipboard
    report=$(xclip -o -selection clipboard 2>/dev/null || true)
    grep -q 'Sigma(Y): 0.174533' <<<"$report" && break
    sleep 0.1
done
grep -q 'Sigma(Y): 0.174533' <<<"$report" || fail "report not as expected: $report"
grep -q '^\[Variance Matrix\]' <<<"$report" || fail "no variance matrix in: $report"

# The About box from the system menu (right click on the dialog's face); once it closes, the
# main window has the focus again, though no window manager is here to give it back.
xdotool mousemove --window "$win" 560 10 click 3
sleep 0.3
xdotool key Up Return
for _ in $(seq 50); do about=$(xdotool search --onlyvisible --name '^About Quorvel$' 2>/dev/null || true); [ -n "$about" ] && break; sleep 0.1; done
[ -n "$about" ] || fail "the About box did not open"
xdotool key Return
for _ in $(seq 50); do [ -z "$(xdotool search --onlyvisible --name '^About Quorvel$' 2>/dev/null || true)" ] && break; sleep 0.1; done
sleep 0.3
[ "$(xdotool getwindowfocus)" = "$win" ] || fail "after the About box the focus is on $(xdotool getwindowfocus), not the main window $win"

"$exe" & second=$!
wait_windows 2

for pid in $first $second; do
    w=$(xdotool search --onlyvisible --pid "$pid" --name '^Quorvel$' | head -n 1)
    xdotool windowfocus --sync "$w"
    sleep 0.2
    xdotool key Escape
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "Esc did not end process $pid"
    wait "$pid" || fail "process $pid ended with status $?"
done
[ "$(windows | wc -l)" -eq 0 ] || fail "a window outlived its process"
