#!/bin/sh
# on-display.sh x11|wayland PROGRAM [ARG...]: runs PROGRAM on a display
# server of its own: Xvfb with openbox, or a headless weston. Exit 77
# (skipped) when the server is not installed.
set -eu
kind=$1
shift
dir=$(mktemp -d)
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  for p in $pids; do wait "$p" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
case $kind in
  x11)
    command -v Xvfb >/dev/null && command -v openbox >/dev/null && command -v xprop >/dev/null ||
      { echo "needs Xvfb, openbox and xprop" >&2; exit 77; }
    # The server picks a free display and writes its number to fd 3.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    pids="$!"
    # Deadlines, not counts: on a loaded machine each poll itself takes long.
    deadline=$(($(date +%s) + 60))
    until [ -s "$dir/display" ]; do
      [ "$(date +%s)" -lt "$deadline" ] || { cat "$dir/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
      sleep 0.05
    done
    DISPLAY=:$(cat "$dir/display")
    export DISPLAY
    start_openbox() {
      openbox >"$dir/openbox.log" 2>&1 &
      openbox_pid=$!
      pids="$openbox_pid $pids"
    }
    start_openbox
    restarted=false
    # Windows mapped before the manager runs are taken over unfocused.
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
      if ! kill -0 "$openbox_pid" 2>/dev/null; then
        cat "$dir/openbox.log" >&2
        $restarted && { echo "openbox ended before it managed the display" >&2; exit 1; }
        restarted=true
        start_openbox
      fi
      [ "$(date +%s)" -lt "$deadline" ] || { cat "$dir/openbox.log" >&2; echo "openbox did not start" >&2; exit 1; }
      sleep 0.05
    done
    export QT_QPA_PLATFORM=xcb
    ;;
  wayland)
    command -v weston >/dev/null || { echo "needs weston" >&2; exit 77; }
    [ -n "$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland*' -print -quit 2>/dev/null)" ] ||
      { echo "needs Qt's Wayland platform (qt6-wayland)" >&2; exit 77; }
    mkdir -m 700 "$dir/runtime"
    export XDG_RUNTIME_DIR="$dir/runtime"
    weston --backend=headless-backend.so --socket=wayland-test --idle-time=0 >"$dir/weston.log" 2>&1 &
    pids="$!"
    i=0
    until [ -S "$XDG_RUNTIME_DIR/wayland-test" ]; do
      [ $i -lt 500 ] || { cat "$dir/weston.log" >&2; echo "weston did not start" >&2; exit 1; }
      sleep 0.02
      i=$((i + 1))
    done
    export WAYLAND_DISPLAY=wayland-test QT_QPA_PLATFORM=wayland
    ;;
  *)
    echo "usage: on-display.sh x11|wayland PROGRAM [ARG...]" >&2
    exit 2
    ;;
esac
"$@"
