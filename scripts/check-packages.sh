#!/usr/bin/env bash
# Makes the two Debian packages (scripts/package.sh) and checks them: their
# fields and dependencies (dpkg-deb --info), what they hold (dpkg-deb
# --contents), and lintian where it is installed, which must report no error.
# With --install, they are then installed on a clean system as well
# (scripts/check-install.sh, slow: it builds that system first).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
install=false
[ "${1:-}" = "--install" ] && install=true

mapfile -t debs < <("$root/scripts/package.sh")
failures=0
fail() { echo "check-packages: $*" >&2; failures=$((failures + 1)); }

deb_of() {
  for d in "${debs[@]}"; do [[ $(basename "$d") == "$1"_* ]] && { echo "$d"; return; }; done
  fail "no package $1 among: ${debs[*]}"
}

# check <package> <files...> -- <dependencies...> -- <forbidden dependency patterns...>
check() {
  local package=$1; shift
  local deb; deb=$(deb_of "$package")
  [ -n "$deb" ] || return
  echo "== $(basename "$deb")"
  dpkg-deb --info "$deb" | sed -n '/^ [A-Z][A-Za-z-]*:/p'
  local contents; contents=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|')
  [ "$(dpkg-deb --field "$deb" Package)" = "$package" ] || fail "$package: wrong Package field"
  [ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "$package: not version $version"
  while [ "$1" != -- ]; do
    grep -qxF "$1" <<<"$contents" || fail "$package: does not hold $1"
    shift
  done
  shift
  local depends; depends=$(dpkg-deb --field "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
  while [ "$1" != -- ]; do
    grep -qxF "$1" <<<"$depends" || fail "$package: does not depend on $1"
    shift
  done
  shift
  for pattern in "$@"; do
    if grep -qE "$pattern" <<<"$depends"; then fail "$package: must not depend on $pattern"; fi
  done
  # Nothing of the build machine or of /usr/local may leak in.
  if grep -qE '^/usr/local|^/home|^/work|^/tmp' <<<"$contents"; then fail "$package: holds files outside /usr"; fi
}

version=$(sed -n 's/^project(Pellomar VERSION \([^ ]*\).*/\1/p' "$root/CMakeLists.txt")
check pellomar \
  /usr/bin/pellomar /usr/share/applications/pellomar.desktop /usr/share/mime/packages/pellomar.xml \
  /usr/share/icons/hicolor/scalable/apps/pellomar.svg /usr/share/metainfo/example.tavimere.pellomar.metainfo.xml \
  "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/pellomar/libpellomar-result-viewer.so" \
  /usr/share/man/man1/pellomar.1.gz /usr/share/doc/pellomar/copyright /usr/share/doc/pellomar/changelog.gz -- \
  libc6 libqt6widgets6 libqt6webenginewidgets6 libcurl4 libproxy1v5 libhunspell-1.7-0 qt6-qpa-plugins ca-certificates -- \
  'dev$' 'corvalen'
check corvalen-gateway \
  /usr/bin/corvalen-gateway /usr/lib/systemd/system/corvalen-gateway.service \
  /usr/share/man/man8/corvalen-gateway.8.gz /usr/share/doc/corvalen-gateway/gateway.env.example \
  /usr/share/doc/corvalen-gateway/copyright /usr/share/doc/corvalen-gateway/changelog.gz -- \
  libc6 libssl3 libcurl4 -- \
  'dev$' '^libqt' '^libx' 'httplib'

if command -v lintian >/dev/null; then
  echo "== lintian"
  status=0
  report=$(lintian --fail-on error "${debs[@]}" 2>&1) || status=$?
  # Root is how CI and this machine run; lintian only warns about it.
  grep -v 'running with root privileges' <<<"$report" || true
  [ "$status" -eq 0 ] || fail "lintian reports errors"
else
  echo "== lintian is not installed; skipped"
fi

if [ "$failures" -gt 0 ]; then
  echo "check-packages: $failures failure(s)" >&2
  exit 1
fi
echo "check-packages: both packages are as they should be"
if $install; then "$root/scripts/check-install.sh" "${debs[@]}"; fi
