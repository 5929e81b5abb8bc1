#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ (or $PELLOMAR_SANITIZE_BUILD_DIR) and runs it through CTest;
# a finding ends its test program with a failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLOMAR_SANITIZE_BUILD_DIR:-$root/build-asan}
"$root/scripts/setup.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELLOMAR_SANITIZE=address,undefined >/dev/null
fi
cmake --build "$build" -j "$(nproc)"
cd "$build"
# The placement checks against a real window manager time the first expose of
# a window; under the sanitizers' slowdown the window manager's answer can come
# late and the check reads the frame before it is placed. The plain suite runs
# them; their code paths run here through the other window tests.
ctest --output-on-failure -j "$(nproc)" -E '^X11Placement' "$@"
