#!/bin/sh
# check-unit.sh UNIT PROGRAM MANUAL: the systemd unit verifies (with its
# ExecStart pointed at PROGRAM and its manual page findable) and its exposure
# rates 2.0 or lower. Exit 77 (skipped) without systemd-analyze.
set -eu
unit=$1 program=$2 manual=$3
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed" >&2; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/man/man8"
cp "$manual" "$dir/man/man8/"
name=$(basename "$unit")
sed "s|^ExecStart=[^ ]*|ExecStart=$program|" "$unit" >"$dir/$name"
MANPATH="$dir/man" systemd-analyze verify "$dir/$name"
# The threshold is in tenths: 20 is an exposure of 2.0.
systemd-analyze security --offline=yes --threshold=20 "$dir/$name" | tail -n 1
