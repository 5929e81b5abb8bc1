#!/usr/bin/env bash
# Installs the news server used by the gateway's end-to-end tests (they run
# private instances of their own). Its package only configures once inn.conf
# names a domain; that and a loopback bind address are the only changes made,
# and only when the package is being installed here.
set -euo pipefail
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

status=$(dpkg-query -W -f='${db:Status-Status}' inn2 2>/dev/null || true)
[ "$status" = "installed" ] && exit 0

echo "setup: installing inn2"
$sudo apt-get update -qq
# Configuring fails until inn.conf is mended below; unpacking is what counts here.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends inn2 >/dev/null 2>&1 || true
[ -f /etc/news/inn.conf ] || { echo "setup: inn2 could not be installed" >&2; exit 1; }
$sudo sed -i -E 's/^#?domain:.*/domain:                      localdomain/; s/^#?bindaddress:.*/bindaddress:                 127.0.0.1/' /etc/news/inn.conf
DEBIAN_FRONTEND=noninteractive $sudo dpkg --configure -a >/dev/null
exit 0
