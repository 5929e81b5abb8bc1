#!/usr/bin/env bash
# Sets up, builds and runs the composer, with the posting gateway running
# beside it (spool back end, registration on) until the composer closes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${PELLOMAR_BUILD_DIR:-$root/build}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found (DISPLAY and WAYLAND_DISPLAY are empty); start it from a desktop session." >&2
  exit 1
fi
# The web view's sandbox cannot run as root; users run with it on.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

# The gateway picks a free port and names it on its first line of output.
out=$(mktemp)
"$build/gateway/corvalen-gateway" --listen 127.0.0.1:0 >"$out" &
gateway=$!
trap 'kill "$gateway" 2>/dev/null; wait "$gateway" 2>/dev/null; rm -f "$out"' EXIT
trap 'exit 130' INT TERM HUP
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's|^corvalen-gateway: listening on http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$out")
  [ -n "$port" ] && break
  kill -0 "$gateway" 2>/dev/null || { echo "run: the posting gateway did not start" >&2; exit 1; }
  sleep 0.05
done
[ -n "$port" ] || { echo "run: the posting gateway did not start" >&2; exit 1; }
head -n 1 "$out"

PELLOMAR_SERVICE_HOST="127.0.0.1:$port" "$build/composer/pellomar" "$@"
