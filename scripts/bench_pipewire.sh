#!/usr/bin/env bash
# PipeWire's pulse server for the measuring scripts, unpacked, not installed: the Debian packages
# of packages.txt's [pipewire-bench] and those of their dependencies that are not installed here
# are downloaded with apt-get and unpacked into FOLDER (default build/bench-pipewire/root), once.
# Installed, pipewire-pulse would make every real-sound test on this machine run on PipeWire
# (the test support takes it for the user's sound server). Prints the folder.
#
# usage: scripts/bench_pipewire.sh [FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(realpath -m "${1:-$here/../build/bench-pipewire/root}")
if [ -x "$root/usr/bin/pipewire-pulse" ]; then echo "$root"; exit 0; fi
names=$(awk '/^\[/ { group = $0; next } group == "[pipewire-bench]" && $1 !~ /^#/ && NF { print $1 }' "$here/packages.txt")
# What an install would add: the packages named and what they need that is missing.
# shellcheck disable=SC2086
needed=$(apt-get install --simulate --no-install-recommends $names 2>/dev/null | awk '$1 == "Inst" { print $2 }')
[ -n "$needed" ] || { echo "bench_pipewire: apt-get finds none of: $names" >&2; exit 1; }
debs=$(mktemp -d /tmp/intervals-pipewire-debs-XXXXXX)
trap 'rm -rf "$debs"' EXIT
# shellcheck disable=SC2086
(cd "$debs" && apt-get download $needed 2>&1 >/dev/null | grep -v '^W: Download is performed unsandboxed' >&2
 [ "${PIPESTATUS[0]}" = 0 ]) || {
  echo "bench_pipewire: could not download: $needed" >&2; exit 1; }
rm -rf "$root.new"; mkdir -p "$root.new"
for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$root.new"; done
rm -rf "$root"; mv "$root.new" "$root"
echo "$root"
