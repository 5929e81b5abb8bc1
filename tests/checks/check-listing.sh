#!/bin/sh
# check-listing.sh METAINFO DESKTOP: the software centre's listing and the menu
# entry pass their validators.
set -eu
appstreamcli validate --no-net --pedantic "$1"
desktop-file-validate "$2"
