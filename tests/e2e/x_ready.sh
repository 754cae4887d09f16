# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced first inside xvfb-run: waits until the X server takes connections, since on a busy
# machine xvfb-run can start its command before its server answers. The server must be started
# with -noreset: otherwise it resets whenever its last client leaves (this check's, say), and a
# client connecting meanwhile is refused, a few times in a hundred.
for _ in $(seq 100); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.1
done
echo "FAIL: the X server on ${DISPLAY:-no display} never answered" >&2
exit 1
