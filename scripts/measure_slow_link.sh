#!/usr/bin/env bash
# How the music keeps its time through a far sound server: a private PulseAudio server that also
# listens on TCP (127.0.0.1, a free port), reached through the test support's delaying relay
# (each direction held for DELAY ms), plays a 4 s tune through intervals-play. For each delay:
# the tune's wall-clock length (the player's start to its exit, less the same run's time before
# the first note, which a slow link also lengthens) and what the output did (--report).
#
# usage: scripts/measure_slow_link.sh [DELAY_MS ...]     (default 0 5 15 30 50)
# The player is build/intervals-play unless PLAYER names another (say, an older build), the
# relay build/tests/delay_relay unless RELAY does. Needs pulseaudio and pactl.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
player=${PLAYER:-$here/../build/intervals-play}
relay=${RELAY:-$here/../build/tests/delay_relay}
delays=("$@")
[ ${#delays[@]} -gt 0 ] || delays=(0 5 15 30 50)
[ -x "$player" ] || { echo "no player at $player (build it first)" >&2; exit 2; }
[ -x "$relay" ] || { echo "no relay at $relay (build with -DBUILD_TESTING=ON)" >&2; exit 2; }

. "$here/private_pulse.sh"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
start_private_pulse intervals-link "" \
  "-Lmodule-native-protocol-tcp port=$port listen=127.0.0.1 auth-anonymous=1"

# Tempo 120: eight quarter notes of 291 fast ticks, 4.0 s.
music="t120 l4 o3 cdefgab o4c"
musical=$(awk 'BEGIN { printf "%.2f", 8 * 291 * 2048 / 1193182 }')
echo "a ${musical} s tune through a relay on 127.0.0.1 to the server's TCP port"
printf '%-8s %-9s %-9s %s\n' "one way" "tune" "in all" "output"
for delay in "${delays[@]}"; do
  rm -f "$work/relay.port"
  "$relay" "$port" "$delay" >"$work/relay.port" 2>"$work/relay.err" &
  relay_pid=$!
  pids+=("$relay_pid")
  for _ in $(seq 50); do [ -s "$work/relay.port" ] && break; sleep 0.1; done
  relay_port=$(cat "$work/relay.port")
  link=(PULSE_SERVER="tcp:127.0.0.1:$relay_port")
  # The connection alone (the player with a lone rest of a 64th, 18 fast ticks): what a slow
  # link adds before the first note, taken off the tune's figure.
  start=$(date +%s.%N)
  env "${server_env[@]}" "${link[@]}" "$player" "p64" 2>/dev/null || true
  end=$(date +%s.%N)
  setup=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a - 18 * 2048 / 1193182 }')
  start=$(date +%s.%N)
  env "${server_env[@]}" "${link[@]}" "$player" --report "$music" 2>"$work/err" || true
  end=$(date +%s.%N)
  length=$(awk -v a="$start" -v b="$end" -v s="$setup" 'BEGIN { printf "%.2f s", b - a - s }')
  total=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f s", b - a }')
  printf '%-8s %-9s %-9s %s\n' "$delay ms" "$length" "$total" "$(sed 's/^intervals-play: //' "$work/err" | tr '\n' ' ')"
  kill "$relay_pid" 2>/dev/null || true
  wait "$relay_pid" 2>/dev/null || true
done
