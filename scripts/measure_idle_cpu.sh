#!/usr/bin/env bash
# Measures what an open, silent output costs: user+sys CPU over a 10 s window of wall time of
# intervals-play holding a long rest, (1) on a device (a private PulseAudio server with a null
# sink, reached through libpulse) and (2) with the silent clock (no sound output). The process
# is split into its lesson thread (the main thread, which waits for the music on the wake
# signal) and its other threads (the render thread); the sound server's own CPU over the same
# window is shown too.
#
# usage: scripts/measure_idle_cpu.sh [path/to/intervals-play]   (default: build/intervals-play)
# Needs pulseaudio and pactl for the device run; without them only the silent run is made.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
player=${1:-$here/../build/intervals-play}
[ -x "$player" ] || { echo "no player at $player (build it first)" >&2; exit 2; }

window=10   # seconds measured
settle=2    # seconds after start before measuring: device opening, first buffers
# Tempo 32, two whole-note rests: 2 x 4369 fast ticks, about 15 s of silence.
music=(t32 l1 p p)
music_seconds=$(awk 'BEGIN { printf "%.3f", (1 + 2 * 4369) * 2048 / 1193182 }')

. "$here/private_pulse.sh"
server_pid=

# CPU time (user+sys) in nanoseconds of a thread: the first field of its schedstat, which the
# scheduler keeps to the nanosecond (stat's utime and stime only count 10 ms ticks).
ns() { awk '{print $1}' "$1/schedstat"; }

# CPU time of every thread of $1 together, and of all but the main one.
all_threads() {
  local sum=0 t
  for t in /proc/"$1"/task/*; do sum=$((sum + $(ns "$t"))); done
  echo $sum
}
other_threads() {
  local sum=0 t
  for t in /proc/"$1"/task/*; do
    [ "${t##*/}" = "$1" ] && continue
    sum=$((sum + $(ns "$t")))
  done
  echo $sum
}

percent() { awk -v t="$1" -v w="$window" 'BEGIN { printf "%.3f%%", 100 * t / 1e9 / w }'; }

measure() {
  local label=$1; shift
  local launched=$(date +%s.%N)
  env "$@" "$player" "${music[@]}" 2>"$work/err" &
  local pid=$!
  sleep "$settle"
  local p0 m0 o0 s0=0 p1 m1 o1 s1=0
  p0=$(all_threads $pid); m0=$(ns /proc/$pid/task/$pid); o0=$(other_threads $pid)
  [ -n "$server_pid" ] && s0=$(all_threads $server_pid)
  local start=$(date +%s.%N)
  sleep "$window"
  p1=$(all_threads $pid); m1=$(ns /proc/$pid/task/$pid); o1=$(other_threads $pid)
  [ -n "$server_pid" ] && s1=$(all_threads $server_pid)
  local end=$(date +%s.%N)
  wait $pid || true  # 1 without an output: nothing was heard
  local ended=$(date +%s.%N)
  echo "$label: $(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.2f", b-a}') s of wall time"
  echo "  whole run $(awk -v a="$launched" -v b="$ended" 'BEGIN{printf "%.3f", b-a}') s for $music_seconds s of music"
  echo "  intervals-play process: $(percent $((p1 - p0))) of a core"
  echo "    lesson (main) thread: $(percent $((m1 - m0)))"
  echo "    audio/clock threads:  $(percent $((o1 - o0)))"
  [ -n "$server_pid" ] && echo "  sound server:           $(percent $((s1 - s0)))"
  if [ -s "$work/err" ]; then sed 's/^/  stderr: /' "$work/err"; fi
}

# 1. The device: a private PulseAudio server with a null sink.
if command -v pulseaudio >/dev/null && command -v pactl >/dev/null; then
  start_private_pulse intervals-measure norewinds=1
  measure "device (libpulse -> private PulseAudio null sink)" "${server_env[@]}"
  kill "$server_pid"; wait "$server_pid" 2>/dev/null || true
  server_pid=
else
  work=$(mktemp -d /tmp/intervals-measure-XXXXXX)
  echo "device: skipped (pulseaudio or pactl not installed)"
fi

# 2. No output: no server answers, and ALSA's default is a device on a card that does not exist.
printf 'pcm.!default { type hw card 99 }\n' >"$work/nodevice.conf"
measure "no output (silent clock)" ALSA_CONFIG_PATH="$work/nodevice.conf" PULSE_SERVER=unix:"$work/no-server"
