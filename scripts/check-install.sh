#!/usr/bin/env bash
# check-install.sh DEB...: installs the packages with apt-get on a clean
# system without build tools (a minimal chroot made by debootstrap from this
# machine's own Debian mirror, kept in build-package/chroot-base for the next
# run), then checks that only run-time packages came with them, that every
# library is found, that the gateway answers, also behind nginx as the README's
# operator section sets it up (scripts/check-public-gateway.sh), and that
# pellomar starts from its menu entry on a virtual display. Needs root; slow on
# its first run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || { echo "usage: check-install.sh DEB..." >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || exec sudo -E "$0" "$@"
debs=()
for d in "$@"; do debs+=("$(realpath "$d")"); done

work=${PELLOMAR_PACKAGE_BUILD_DIR:-$root/build-package}
base=$work/chroot-base
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
if [ ! -f "$base/.complete" ]; then
  mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' |
    awk -v c="$codename" '$2 == c {print $1; exit}')
  [ -n "$mirror" ] || { echo "check-install: no apt source for $codename" >&2; exit 1; }
  echo "check-install: making a minimal $codename system (once)"
  rm -rf "$base"
  debootstrap --variant=minbase "$codename" "$base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/debootstrap.log" >&2; exit 1; }
  touch "$base/.complete"
fi

sys=$(mktemp -d "$work/chroot-XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  umount "$sys/proc" 2>/dev/null || true
  rm -rf "$sys"
}
trap cleanup EXIT
cp -a "$base/." "$sys/"
cp /etc/resolv.conf "$sys/etc/resolv.conf"
# The same sources as this machine, security updates included.
rm -rf "$sys/etc/apt/sources.list" "$sys/etc/apt/sources.list.d"
cp -a /etc/apt/sources.list* "$sys/etc/apt/"
mount -t proc proc "$sys/proc" 2>/dev/null || echo "check-install: /proc could not be mounted; going on without it"
# No init system runs here, and the network is this machine's: packages must
# not start their services (nginx would take port 80).
printf '#!/bin/sh\nexit 101\n' >"$sys/usr/sbin/policy-rc.d"
chmod 755 "$sys/usr/sbin/policy-rc.d"
in_sys() { chroot "$sys" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

for tool in cc c++ gcc g++ cmake ninja make; do
  if in_sys sh -c "command -v $tool" >/dev/null; then echo "check-install: the clean system has $tool" >&2; exit 1; fi
done
before=$(in_sys dpkg-query -W -f '${Package}\n' | sort)

mkdir -p "$sys/tmp/debs"
cp "${debs[@]}" "$sys/tmp/debs/"
inside=()
for d in "${debs[@]}"; do inside+=("/tmp/debs/${d##*/}"); done
echo "check-install: apt-get install ${debs[*]##*/}"
in_sys apt-get update -qq
in_sys env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${inside[@]}" >"$work/install.log" 2>&1 ||
  { tail -n 30 "$work/install.log" >&2; exit 1; }
added=$(comm -13 <(echo "$before") <(in_sys dpkg-query -W -f '${Package}\n' | sort))
echo "check-install: $(wc -l <<<"$added") packages installed"
failures=0
fail() { echo "check-install: $*" >&2; failures=$((failures + 1)); }
# Run-time libraries only: no compiler, no headers, no build system.
if grep -E -- '-dev$|^(gcc|g\+\+|cpp|cmake|ninja-build|make|binutils)(-|$)' <<<"$added"; then
  fail "build tools or headers came with the packages"
fi
for program in /usr/bin/pellomar /usr/bin/corvalen-gateway; do
  if in_sys ldd "$program" | grep 'not found'; then fail "$program: libraries missing"; fi
done
version=$(in_sys pellomar --version) || fail "pellomar --version failed"
echo "check-install: $version"
for f in /usr/share/man/man1/pellomar.1.gz /usr/share/man/man8/corvalen-gateway.8.gz \
         /usr/lib/systemd/system/corvalen-gateway.service /usr/share/applications/pellomar.desktop; do
  [ -f "$sys$f" ] || fail "$f is not installed"
done

# The gateway: start it as the unit would, and ask it for its front page.
out=$(mktemp)
# Started by chroot itself, not through in_sys, so that $! is the gateway.
chroot "$sys" /usr/bin/env -i PATH=/usr/bin:/bin corvalen-gateway --listen 127.0.0.1:0 --spool /tmp/spool >"$out" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's|^corvalen-gateway: listening on http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$out")
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then fail "the gateway did not start: $(cat "$out")"
elif [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/")" != 200 ]; then fail "the gateway does not answer"
else echo "check-install: the gateway answers on port $port"; fi
rm -f "$out"

"$root/scripts/check-public-gateway.sh" "$sys" "$work" || fail "the gateway behind nginx does not work as the README sets it up"

# pellomar from its menu entry, on a virtual display reached over loopback TCP
# (the chroot shares the network, not /tmp/.X11-unix).
exec_line=$(sed -n 's/^Exec=//p' "$sys/usr/share/applications/pellomar.desktop" | sed 's/ *%[fFuU]//')
display=""
for n in $(seq 90 99); do [ -e "/tmp/.X$n-lock" ] || { display=$n; break; }; done
Xvfb ":$display" -screen 0 1280x1024x24 -listen tcp -ac -nolisten unix >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do xdpyinfo -display "127.0.0.1:$display" >/dev/null 2>&1 && break; sleep 0.1; done
# Root has no web engine sandbox.
chroot "$sys" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 DISPLAY="127.0.0.1:$display" \
  QTWEBENGINE_DISABLE_SANDBOX=1 sh -c "exec $exec_line" >"$work/pellomar-start.log" 2>&1 &
pids+=($!)
window=""
for _ in $(seq 1 100); do
  window=$(DISPLAY="127.0.0.1:$display" xdotool search --onlyvisible --name '^Pellomar!$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
if [ -n "$window" ]; then
  sleep 1
  DISPLAY="127.0.0.1:$display" import -window root "$work/installed-pellomar.png" 2>/dev/null || true
  echo "check-install: pellomar started from its menu entry ($exec_line); screen in $work/installed-pellomar.png"
else
  fail "pellomar did not show its window: $(tail -n 5 "$work/pellomar-start.log")"
fi

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "check-install: both packages install and run on a clean $codename system"
