#!/usr/bin/env bash
# Makes the two Debian packages, pellomar and corvalen-gateway, from one build
# for the prefix /usr in build-package/ (or $PELLOMAR_PACKAGE_BUILD_DIR), and
# names them on standard output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLOMAR_PACKAGE_BUILD_DIR:-$root/build-package}
jobs=${PELLOMAR_JOBS:-$(nproc)}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs" >/dev/null
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/packages/*.deb
