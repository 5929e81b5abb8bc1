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
# The checks that drive the real program on an X server with a window manager
# (placement at the first expose, typing with xdotool) depend on the window
# manager's timing, which the sanitizers' slowdown upsets. The plain suite runs
# them; their code paths run here through the other window tests.
ctest --output-on-failure -j "$(nproc)" -E '^(X11Placement|CrashRecovery\.TheProgramKilledAfterTypingOnAnXServer)' "$@"
