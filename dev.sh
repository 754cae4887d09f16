#!/usr/bin/env bash
# ./dev.sh run   builds Quorvel and starts it
# ./dev.sh test  builds everything and runs the tests
# Both install the Debian packages they need first (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")"

build() {
    scripts/install-deps.sh
    cmake --preset default >/dev/null
    cmake --build --preset default
}

case "${1:-}" in
run)
    build
    exec build/default/app/Quorvel
    ;;
test)
    build
    ctest --preset default
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
