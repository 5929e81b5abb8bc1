#!/usr/bin/env bash
# Installs what Pellomar needs to build, run and test, from Debian's packages.
# Idempotent and quiet when everything is there already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-webengine-dev libqt6opengl6-dev
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  libcurl4-openssl-dev libcpp-httplib-dev libboost1.81-dev libcanlock-dev libproxy-dev libxkbcommon-dev libxcb1-dev libxcb-damage0-dev libfontconfig-dev
  libhunspell-dev hunspell-en-us
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox xdotool x11-utils imagemagick xdg-utils weston qt6-wayland
  dbus-daemon at-spi2-core python3-pyatspi
  tinyproxy stunnel4 openssl ca-certificates curl fonts-dejavu-core fonts-liberation python3-aiosmtpd tin slrn tmux python3-prometheus-client
  clang libclang-rt-14-dev
  dpkg-dev lintian debootstrap appstream desktop-file-utils man-db groff-base
  libsqlite3-dev sqlite3 libpq-dev
)
# Servers the gateway's tests run private instances of; installing them must
# start nothing (see below).
servers=(nginx postgresql-15)

# Prints those of the packages named that are not installed.
not_installed() {
  for p in "$@"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = "installed" ] || echo "$p"
  done
}

mapfile -t missing < <(not_installed "${packages[@]}")

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

mapfile -t missing_servers < <(not_installed "${servers[@]}")
if [ ${#missing_servers[@]} -gt 0 ]; then
  echo "setup: installing ${missing_servers[*]} (not started)"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # PostgreSQL's package would make and start a cluster of its own; the
  # tests make theirs with initdb.
  $sudo mkdir -p /etc/postgresql-common/createcluster.d
  echo "create_main_cluster = false" | $sudo tee /etc/postgresql-common/createcluster.d/pellomar-tests.conf >/dev/null
  # Debian's way to install a service without starting it: a policy-rc.d that
  # denies every start, there only for this install.
  policy=/usr/sbin/policy-rc.d
  made_policy=false
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    made_policy=true
  fi
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  status=0
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
    "${missing_servers[@]}" >/dev/null || status=$?
  if $made_policy; then $sudo rm -f "$policy"; fi
  [ "$status" -eq 0 ] || { echo "setup: ${missing_servers[*]} could not be installed" >&2; exit 1; }
fi

# The news server for the gateway's tests needs its configuration mended
# before its package configures.
"$(dirname "$0")/setup-inn.sh"

# The tests start their own tinyproxy and INN on free ports; whatever the
# machine runs is left as it is.
exit 0
