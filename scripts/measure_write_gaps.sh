#!/usr/bin/env bash
# The longest a step waits for its first sample to be written: intervals-play holds a long rest
# on a private PulseAudio server's null sink while perf records every sendto(2) of its render
# thread; the gaps between the writes that carry samples (the socket's data packets, not the
# 20-byte descriptors) are what a step queued at the worst moment waits before the next render
# writes its first sample (the render itself takes microseconds). No recorder is attached.
#
# usage: scripts/measure_write_gaps.sh [rewinds|norewinds] [load]   (10 s of writes)
#   load   keeps every core busy meanwhile (one spinning process a core)
# Needs pulseaudio, pactl, perf (linux-perf) and python3, and the right to trace (root, or a
# low enough kernel.perf_event_paranoid); the player is build/intervals-play unless PLAYER names
# another.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
player=${PLAYER:-$here/../build/intervals-play}
sink=${1:-norewinds}
load=${2:-}
[ -x "$player" ] || { echo "no player at $player (build it first)" >&2; exit 2; }
command -v perf >/dev/null || { echo "perf is not installed" >&2; exit 2; }

. "$here/private_pulse.sh"
options=
[ "$sink" = norewinds ] && options=norewinds=1
start_private_pulse intervals-gaps "$options"
if [ "$load" = load ]; then
  for _ in $(seq "$(nproc)"); do (while :; do :; done) & pids+=($!); done
fi

# Tempo 32, two whole-note rests: about 15 s of silence, written all the same.
env "${server_env[@]}" "$player" t32 l1 p p 2>/dev/null &
pid=$!
pids+=("$pid")
sleep 2  # the stream opened and settled
thread=$(ls "/proc/$pid/task" | grep -vx "$pid" | head -1)
perf record -q -e syscalls:sys_enter_sendto -t "$thread" -o "$work/perf.data" -- sleep 10 >/dev/null 2>&1
kill "$pid" 2>/dev/null || true

perf script -i "$work/perf.data" 2>/dev/null | python3 -c '
import re, sys
times = []
for line in sys.stdin:
    m = re.search(r"\s([\d.]+): syscalls:sys_enter_sendto: .* len: (0x[0-9a-f]+), flags", line)
    if m and int(m[2], 16) > 64:
        times.append(float(m[1]))
gaps = sorted((b - a) * 1000 for a, b in zip(times, times[1:]))
if not gaps:
    sys.exit("no writes recorded")
n = len(gaps)
print("sink %s%s: %d writes; gap between writes (ms): min %.2f / median %.2f / 99%% %.2f / max %.2f"
      % (sys.argv[1], sys.argv[2], n + 1, gaps[0], gaps[n // 2], gaps[int(n * 0.99)], gaps[-1]))
' "$sink" "${load:+, all cores busy}"
