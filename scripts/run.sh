#!/usr/bin/env bash
# Sets up, builds and runs the composer.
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

exec "$build/composer/pellomar" "$@"
