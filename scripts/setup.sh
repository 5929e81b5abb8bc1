#!/usr/bin/env bash
# Installs what Pellomar needs to build, run and test, from Debian's packages.
# Idempotent and quiet when everything is there already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-webengine-dev libqt6opengl6-dev
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  libcurl4-openssl-dev libcpp-httplib-dev libproxy-dev libxkbcommon-dev libxcb1-dev libfontconfig-dev
  libhunspell-dev hunspell-en-us
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox xdotool x11-utils imagemagick xdg-utils weston qt6-wayland
  tinyproxy stunnel4 openssl curl fonts-dejavu-core fonts-liberation python3-aiosmtpd tin slrn tmux
  clang libclang-rt-14-dev
  dpkg-dev lintian debootstrap appstream desktop-file-utils man-db groff-base
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The news server for the gateway's tests needs its configuration mended
# before its package configures.
"$(dirname "$0")/setup-inn.sh"

# The tests start their own tinyproxy and INN on free ports; whatever the
# machine runs is left as it is.
exit 0
