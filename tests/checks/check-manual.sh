#!/bin/sh
# check-manual.sh PAGE [PROGRAM]: the manual page formats without a single
# warning, and names every option that PROGRAM --help lists.
set -eu
page=$1
program=${2:-}
warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null; groff -man -wall -z -Tutf8 "$page" 2>&1)
if [ -n "$warnings" ]; then
  printf '%s: warnings:\n%s\n' "$page" "$warnings" >&2
  exit 1
fi
[ -n "$program" ] || exit 0
text=$(groff -man -Tascii -P-cbou -rLL=200n "$page" 2>/dev/null)
missing=""
for option in $("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  printf '%s\n' "$text" | grep -q -- "$option" || missing="$missing $option"
done
if [ -n "$missing" ]; then
  echo "$page: not in the manual:$missing" >&2
  exit 1
fi
