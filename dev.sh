#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ./dev.sh run   builds Quorvel and starts it
# ./dev.sh test  builds everything and runs the tests
# Each first installs the Debian packages it needs (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")"

case "${1:-}" in
run)
    scripts/install-deps.sh run
    cmake --preset run >/dev/null
    cmake --build --preset run
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
        echo "Quorvel is built (build/run/app/Quorvel), but there is no display to show its window on:" \
            "run ./dev.sh run in a desktop session (or over ssh -X). Without a display, quorvel-cli does" \
            "the same calculation: ./dev.sh test builds it as build/default/cli/quorvel-cli." >&2
        exit 1
    fi
    exec build/run/app/Quorvel
    ;;
test)
    scripts/install-deps.sh test
    cmake --preset default >/dev/null
    cmake --build --preset default
    ctest --preset default
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
