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

work=$(mktemp -d /tmp/intervals-run-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -m 700 "$work/runtime"
mkdir "$work/state"
printf 'autospawn = no\n' >"$work/client.conf"
env=(HOME="$work" XDG_RUNTIME_DIR="$work/runtime" PULSE_RUNTIME_PATH="$work/runtime"
     PULSE_STATE_PATH="$work/state" PULSE_SERVER="unix:$work/runtime/native"
     PULSE_CLIENTCONFIG="$work/client.conf" DBUS_SESSION_BUS_ADDRESS=disabled:)
options="rate=48000 channels=1"
[ "$sink" = norewinds ] && options="$options norewinds=1"
env "${env[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
  --realtime=yes --high-priority=yes --disable-shm=yes --log-target=stderr \
  "-Lmodule-null-sink sink_name=measure $options" \
  "-Lmodule-native-protocol-unix socket=$work/runtime/native auth-anonymous=1" 2>"$work/server.log" &
pids+=($!)
for _ in $(seq 100); do env "${env[@]}" pactl info >/dev/null 2>&1 && break; sleep 0.1; done

if [ "$load" = load ]; then
  for _ in $(seq "$(nproc)"); do (while :; do :; done) & pids+=($!); done
fi

# Tempo 120: a whole note or rest is 1165 fast ticks, about 2 s.
music="t120 l1"
for _ in $(seq $(( (seconds + 3) / 4 ))); do music="$music o3c p"; done
start=$(date +%s.%N)
env "${env[@]}" "$player" --report "$music" 2>"$work/err" || true
end=$(date +%s.%N)
echo "sink $sink${load:+, all cores busy}: $(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.1f", b-a}') s"
sed 's/^/  /' "$work/err"
