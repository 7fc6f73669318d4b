#!/usr/bin/env bash
# Plays a long stretch of music through intervals-play into a private PulseAudio server's null
# sink and reports what the output did (intervals-play --report): the times it was taken for
# lost, the underruns, the samples heard. No recorder is attached (one changes how the sink asks
# for audio).
#
# usage: scripts/measure_sound_run.sh SECONDS [rewinds|norewinds] [load]
#   SECONDS    about how long the music lasts (whole notes and whole rests, 2 s each)
#   rewinds    the null sink's default configuration (as desktops have it); norewinds: norewinds=1
#   load       keeps every core busy meanwhile (one spinning process a core)
# Needs pulseaudio and pactl; the player is build/intervals-play unless PLAYER names another.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
player=${PLAYER:-$here/../build/intervals-play}
seconds=${1:?usage: measure_sound_run.sh SECONDS [rewinds|norewinds] [load]}
sink=${2:-rewinds}
load=${3:-}
[ -x "$player" ] || { echo "no player at $player (build it first)" >&2; exit 2; }

. "$here/private_pulse.sh"
options=
[ "$sink" = norewinds ] && options=norewinds=1
start_private_pulse intervals-run "$options"

if [ "$load" = load ]; then
  for _ in $(seq "$(nproc)"); do (while :; do :; done) & pids+=($!); done
fi

# Tempo 120: a whole note or rest is 1165 fast ticks, about 2 s.
music="t120 l1"
for _ in $(seq $(( (seconds + 3) / 4 ))); do music="$music o3c p"; done
start=$(date +%s.%N)
env "${server_env[@]}" "$player" --report "$music" 2>"$work/err" || true
end=$(date +%s.%N)
echo "sink $sink${load:+, all cores busy}: $(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.1f", b-a}') s"
sed 's/^/  /' "$work/err"
