#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package (BUILD_DIR/deb/quorvel_VERSION_ARCH.deb) and checks it with
# lintian --pedantic: any error or warning fails. Installs the Debian packages it needs first.
# Usage: scripts/package.sh [BUILD_DIR]
#   BUILD_DIR  an existing build to package as it is (CI packages the tested one); without
#              it, the package preset builds everything afresh in build/package.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
if [ $# -ge 1 ]; then
    build=$1
    [ -f "$build/CPackConfig.cmake" ] || {
        echo "$0: $build is not a configured build (no CPackConfig.cmake)" >&2
        exit 1
    }
else
    build=build/package
    cmake --preset package >/dev/null
fi
cmake --build "$build"
rm -rf "$build/deb"
# The package installs under /usr whatever prefix the build was configured with.
if ! log=$(cpack --config "$build/CPackConfig.cmake" -B "$build/deb" -G DEB \
    -D CPACK_PACKAGING_INSTALL_PREFIX=/usr 2>&1); then
    echo "$log" >&2
    echo "$0: cpack failed; its own words are above" >&2
    exit 1
fi
deb=$(ls "$build"/deb/quorvel_*.deb)
echo "package: $deb ($(du -k "$deb" | cut -f1) kB, installed $(dpkg-deb -f "$deb" Installed-Size) kB)"
report=$(lintian --pedantic --display-info "$deb" 2>&1 || true)
echo "${report:-lintian: nothing to report}"
if grep -qE '^[EW]: ' <<<"$report"; then
    echo "lintian found errors or warnings" >&2
    exit 1
fi
