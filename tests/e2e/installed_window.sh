#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End to end: installs Quorvel into a scratch prefix and drives the installed program in a
# real X window under Xvfb, with a fresh home and XDG folders, which must stay empty.
# Usage: installed_window.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for d in home config data cache state runtime; do mkdir -p "$work/$d"; done
chmod 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache \
    XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/runtime
unset QT_QPA_PLATFORM

xvfb-run -a -s "-noreset -screen 0 1280x1024x24" "$here/x_session.sh" "$work/prefix/bin/Quorvel"

# Nothing of Quorvel's may be left behind; the font library's own cache is not the program's.
left=$(cd "$work" && find home config data cache state -mindepth 1 -not -path 'cache/fontconfig*' \
    -not -path 'home/.cache' -not -path 'home/.cache/fontconfig*' -print)
if [ -n "$left" ]; then
    echo "files written by the program:"; echo "$left"; exit 1
fi
echo "installed program: window, report, About box, Esc and two instances all as expected"
