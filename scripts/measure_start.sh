#!/usr/bin/env bash
# Start-up and latency figures of the sound path, with a private PulseAudio server (null sink in
# its default configuration, rewinds on) and without any:
#   1. launch to title (build/bench/intervals_bench's launch benchmark, 15 runs each, terminal
#      answering and not), with the server;
#   2. peak RSS (VmHWM) of the tutor at the welcome screen, with the server and without, RUNS
#      runs each (default 5), in a pseudo-terminal made by script(1);
#   3. the latency the server reports for intervals-play's stream while it plays (buffer and
#      sink, pactl list sink-inputs, sampled once a second), i.e. from the write of a tone's first
#      sample to its reaching the sink; the step-to-write part is at most one request interval.
# The launch without a server is the benchmark alone: build/bench/intervals_bench
# --benchmark_filter=Launch.
#
# usage: scripts/measure_start.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${RUNS:-5}
. "$here/private_pulse.sh"
. "$here/welcome_rss.sh"
start_private_pulse intervals-start

stats() {  # min / median / max of the numbers on stdin
  sort -n | awk '{ v[NR] = $1 } END { printf "min %s / median %s / max %s (%d runs)\n", v[1], v[int((NR + 1) / 2)], v[NR], NR }'
}

echo "1. launch to title, with the server (ms):"
env "${server_env[@]}" "$build/bench/intervals_bench" --benchmark_filter=Launch 2>/dev/null |
  grep -E "_(min|median|max) " | awk '{ print "   " $1 "  " $2 " " $3 "  " $NF " " $(NF-1) }'

# The tutor's peak RSS once the welcome is shown.
peak_rss() { welcome_peak_rss "$work/rss.out" "$@" -- "$(cd "$build" && pwd)/intervals"; }
echo "2. peak RSS at the welcome (MB):"
for label in server none; do
  values=$work/rss.$label
  : >"$values"
  for _ in $(seq "$runs"); do
    if [ "$label" = server ]; then peak_rss "${server_env[@]}" >>"$values"
    else peak_rss PULSE_SERVER=unix:"$work/no-server" ALSA_CONFIG_PATH=/dev/null >>"$values"; fi
  done
  echo "   $label: $(stats <"$values")"
done

echo "3. latency the server reports for the player's stream (ms):"
env "${server_env[@]}" "$build/intervals-play" "t120 l1 o3c p o3c p o3c" 2>/dev/null &
player=$!
: >"$work/latency"
for _ in $(seq 6); do
  sleep 1
  env "${server_env[@]}" pactl list sink-inputs 2>/dev/null |
    awk '/Buffer Latency/ { b = $3 } /Sink Latency/ { s = $3 } END { if (b != "") printf "%.1f %.1f %.1f\n", b / 1000, s / 1000, (b + s) / 1000 }' >>"$work/latency"
done
wait "$player" || true
echo "   buffer:  $(awk '{ print $1 }' "$work/latency" | stats)"
echo "   sink:    $(awk '{ print $2 }' "$work/latency" | stats)"
echo "   total:   $(awk '{ print $3 }' "$work/latency" | stats)"
