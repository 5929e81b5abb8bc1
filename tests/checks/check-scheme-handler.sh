#!/bin/sh
# check-scheme-handler.sh BUILD_DIR: installs the pellomar component into a
# scratch prefix, as an install does (the desktop's caches refreshed), and asks
# the desktop which program opens news:, nntp: and snews: links there.
set -eu
build=$1
command -v xdg-mime >/dev/null || { echo "xdg-mime is not installed (xdg-utils)"; exit 77; }
command -v update-desktop-database >/dev/null || { echo "update-desktop-database is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
env -u DESTDIR cmake --install "$build" --prefix "$tmp/usr" --component pellomar >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; exit 1; }
for scheme in news nntp snews; do
  got=$(env -i PATH="$PATH" HOME="$tmp" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" \
    XDG_DATA_DIRS="$tmp/usr/share" xdg-mime query default "x-scheme-handler/$scheme")
  [ "$got" = pellomar.desktop ] || { echo "x-scheme-handler/$scheme opens \"$got\", not pellomar.desktop"; exit 1; }
done
echo "news:, nntp: and snews: open pellomar.desktop"
