#!/usr/bin/env bash
# Installs the news server used by the gateway's end-to-end tests. Its package
# only configures once inn.conf names a domain, so that is set first; the
# server is never left running as a system service (the tests start their own).
set -euo pipefail
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

status=$(dpkg-query -W -f='${db:Status-Status}' inn2 2>/dev/null || true)
[ "$status" = "installed" ] && exit 0

if [ ! -e /etc/news/inn.conf ]; then
  # Unpack only; configuring fails until inn.conf is mended below.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends inn2 >/dev/null 2>&1 || true
fi
if [ -f /etc/news/inn.conf ]; then
  $sudo sed -i -E 's/^#?domain:.*/domain:                      localdomain/; s/^#?bindaddress:.*/bindaddress:                 127.0.0.1/' /etc/news/inn.conf
fi
# Service starts are not wanted here; the tests run private instances.
DEBIAN_FRONTEND=noninteractive $sudo dpkg --configure -a >/dev/null
if command -v systemctl >/dev/null 2>&1 && systemctl is-enabled inn2 >/dev/null 2>&1; then
  $sudo systemctl disable --now inn2 >/dev/null 2>&1 || true
fi
exit 0
