#!/usr/bin/env bash
# Installs the Debian 12 packages Quorvel needs to build, test and run, when they are missing.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkgconf         # toolchain
    qt6-base-dev                          # Qt 6 Widgets, with its offscreen and xcb platforms
    fonts-dejavu-core                     # the dialog font, named explicitly by the program
    libgtest-dev libbenchmark-dev         # tests and benchmarks
    nlohmann-json3-dev libcli11-dev       # quorvel-cli: JSON and command-line parsing
    clang libclang-rt-14-dev              # the libFuzzer target of the number reader
    xvfb xauth xdotool xclip              # the end-to-end test in a real X window
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
