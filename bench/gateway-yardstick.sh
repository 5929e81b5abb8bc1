#!/usr/bin/env bash
# Builds the gateway of an earlier commit (default: the last one before the
# state store) as the yardstick of bench_gateway_store, and runs the benchmark
# against it:
#   bench/gateway-yardstick.sh [COMMIT [BUILD-DIR]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
commit=${1:-4517ea3}
build=${2:-$root/build}
yard=$root/build-yardstick
rm -rf "$yard/src"
mkdir -p "$yard/src"
git -C "$root" archive "$commit" | tar -x -C "$yard/src"
cmake -S "$yard/src" -B "$yard/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$yard/build" --target corvalen-gateway >/dev/null
PELLOMAR_YARDSTICK_GATEWAY=$yard/build/gateway/corvalen-gateway "$build/bench/bench_gateway_store"
