#!/usr/bin/env bash
# Installs the Debian packages of the named groups of scripts/packages.txt (build, test, gates)
# that are not installed yet. Runs apt-get directly as root, through sudo otherwise, and never
# asks anything: where it cannot install (no apt-get, or neither root nor a sudo that needs no
# password) it prints the missing packages and the command that installs them, and fails.
# Does nothing when all are present.
#
# usage: scripts/bootstrap.sh GROUP...     (INTERVALS_PACKAGES names another list, for tests)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list=${INTERVALS_PACKAGES:-$here/packages.txt}
[ "$#" -gt 0 ] || { echo "usage: $0 GROUP... (build, test, gates)" >&2; exit 2; }

want_sound=0
if [ "${CI:-}" = "true" ] || [ "${INTERVALS_SOUND_TESTS:-}" = "1" ]; then want_sound=1; fi
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
# Where PipeWire's pulse server is installed the real-sound tests run a private PipeWire
# session; a PulseAudio daemon would replace the user's sound server there, so it is never
# installed beside it.
pipewire=0
if installed pipewire-pulse; then pipewire=1; fi

wanted() {
  local g
  for g in "$@"; do [ "$g" = "$group" ] && return 0; done
  return 1
}

missing=()
group=
while read -r name tag; do
  case "$name" in
    ''|'#'*) continue ;;
    '['*']') group=${name#[}; group=${group%]}; continue ;;
  esac
  wanted "$@" || continue
  case "${tag:-}" in
    ci-sound) [ "$want_sound" = 1 ] || continue ;;
    ci-pulseaudio) [ "$want_sound" = 1 ] && [ "$pipewire" = 0 ] || continue ;;
    ci-pipewire) [ "$want_sound" = 1 ] && [ "$pipewire" = 1 ] || continue ;;
  esac
  installed "$name" || missing+=("$name")
done < "$list"

[ "${#missing[@]}" = 0 ] && exit 0

cannot_install() {
  echo "bootstrap: missing Debian packages: ${missing[*]}" >&2
  echo "bootstrap: $1. Install them with:" >&2
  echo "    sudo apt-get install ${missing[*]}" >&2
  echo "and run the command again." >&2
  exit 1
}

command -v apt-get >/dev/null || cannot_install "there is no apt-get here"
if [ "$(id -u)" = 0 ]; then
  sudo=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo=(sudo -n)
else
  cannot_install "this is not root, and sudo is missing or needs a password"
fi

echo "bootstrap: installing ${missing[*]}" >&2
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
