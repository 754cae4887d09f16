#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End to end: the planner in a real X window under Xvfb, driven from the keyboard: it opens a
# profile, takes new flying heights, saves them with Ctrl+S and quits with Ctrl+Q.
# Usage: planner_window.sh QUORVEL_PLANNER_EXE PROFILE
set -euo pipefail
# The title holds an em dash: match it as UTF-8 whatever locale the caller has (a bare system
# runs in the C locale, where a regular expression cannot match it).
export LC_ALL=C.UTF-8
if [ -z "${QUORVEL_IN_X:-}" ]; then
    export QUORVEL_IN_X=1
    unset QT_QPA_PLATFORM
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -m 700 "$work/runtime"
    export XDG_RUNTIME_DIR=$work/runtime HOME=$work
    cp "$2" "$work/plan.json"
    xvfb-run -a -s "-noreset -screen 0 1600x1000x24" "$0" "$1" "$work/plan.json"
    exit
fi
exe=$1 plan=$2
. "$(dirname "$0")/x_ready.sh"

fail() { echo "FAIL: $*" >&2; kill $(jobs -p) 2>/dev/null || true; exit 1; }

"$exe" "$plan" & app=$!
for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --name '^plan.json — Quorvel Planner$' 2>/dev/null | head -n 1 || true)
    [ -n "$win" ] && break
    sleep 0.1
done
[ -n "${win:-}" ] || fail "no planner window"
xdotool windowfocus --sync "$win"
sleep 0.5

xdotool key alt+g ctrl+a
xdotool type --delay 20 '800, 1600'
sleep 0.3
for _ in $(seq 50); do # the title shows the change
    xdotool getwindowname "$win" | grep -q '^plan.json\* — Quorvel Planner$' && break
    sleep 0.1
done
xdotool getwindowname "$win" | grep -q '^plan.json\* — Quorvel Planner$' || fail "no modified mark: $(xdotool getwindowname "$win")"
xdotool key ctrl+s
for _ in $(seq 50); do grep -q '"heights": \[' "$plan" && tr -d ' \n' <"$plan" | grep -q '"heights":\[800,1600\]' && break; sleep 0.1; done
tr -d ' \n' <"$plan" | grep -q '"heights":\[800,1600\]' || fail "the saved profile has not the new heights: $(cat "$plan")"

xdotool key ctrl+q
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "Ctrl+Q did not end the planner"
wait "$app" || fail "the planner ended with status $?"
echo "planner: opened, edited, saved and quit from the keyboard"
