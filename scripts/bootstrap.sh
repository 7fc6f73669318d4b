#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt that are not installed yet.
# Runs apt-get directly as root, through sudo otherwise. Does nothing when all are present.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

want_sound=0
if [ "${CI:-}" = "true" ] || [ "${INTERVALS_SOUND_TESTS:-}" = "1" ]; then want_sound=1; fi
# A PulseAudio daemon would replace the user's PipeWire sound server: never install it there.
if dpkg-query -W -f='${Status}' pipewire-pulse 2>/dev/null | grep -q 'install ok installed'; then
  want_sound=0
fi

missing=()
while read -r name tag; do
  case "$name" in ''|'#'*) continue ;; esac
  if [ "${tag:-}" = "ci-sound" ] && [ "$want_sound" = 0 ]; then continue; fi
  if ! dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$name")
  fi
done < "$here/packages.txt"

[ "${#missing[@]}" = 0 ] && exit 0

echo "bootstrap: installing ${missing[*]}" >&2
if [ "$(id -u)" = 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
# A name this distribution does not carry (the fuzzers' runtime is packaged differently on
# some releases) is skipped with a warning rather than failing the whole install.
available=()
for name in "${missing[@]}"; do
  if apt-cache show "$name" >/dev/null 2>&1; then available+=("$name")
  else echo "bootstrap: no package $name here; skipped" >&2; fi
done
[ "${#available[@]}" = 0 ] && exit 0
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${available[@]}"
