#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Without a display, and with one named that does not answer, a window program says which in one
# line and ends with status 1.
# Usage: no_display.sh EXE
set -uo pipefail
exe=$1
check() { # expected-text env-arguments...
    local want=$1 out status
    shift
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" "$exe" 2>&1)
    status=$?
    printf '%s\n' "$out"
    [ "$status" -eq 1 ] || { echo "FAIL: status $status, not 1" >&2; exit 1; }
    [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || { echo "FAIL: more than one line" >&2; exit 1; }
    printf '%s' "$out" | grep -qF "cannot open a window: $want" || { echo "FAIL: does not say: $want" >&2; exit 1; }
}
check "no display is available"
# A display number no server here takes.
check 'cannot connect to the display ":32767"' DISPLAY=:32767
