#!/usr/bin/env bash
# Brings translations/*.ts up to date with the sources: new texts come in
# unfinished (listed at the end), texts no longer used go. Translate the listed
# ones (Qt Linguist, or by hand between <translation> tags, dropping
# type="unfinished"), then build: the check shipping.translations passes again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLOMAR_BUILD_DIR:-$root/build}
[ -f "$build/translations/lupdate-sources.lst" ] || PELLOMAR_BUILD_DIR=$build "$root/scripts/build.sh"
# The list names the sources as CMake knows them: configure again for new files.
cmake "$build" >/dev/null
lupdate=$(cmake -L -N "$build" 2>/dev/null | sed -n 's/^QT_LUPDATE_EXECUTABLE:[A-Z]*=//p')
[ -n "$lupdate" ] || lupdate=/usr/lib/qt6/bin/lupdate
exec python3 "$root/tests/checks/check-translations.py" --update --lupdate "$lupdate" \
  --list "$build/translations/lupdate-sources.lst" --options "$build/translations/lupdate-options.txt" \
  "$root"/translations/pellomar_*.ts
