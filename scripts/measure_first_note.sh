#!/usr/bin/env bash
# From start to the first sample heard: intervals-play playing the title's first phrase, the
# tutor's title, and paplay playing the same phrase as a WAV beside them, each started RUNS times (default 5) after the
# sink has idled IDLE s (default 3), recorded on the sink's monitor
# (build/bench/intervals_measure_start); on a private PulseAudio server's null sink in its
# default configuration (rewinds on) and with norewinds=1, and through the test support's
# delaying relay to the server's TCP port (each direction held DELAY ms, default 50), with a
# bare client's handshake through it beside. SERVER=pipewire measures against PipeWire's pulse
# server instead (locally only; its null sink never rewinds, so once), from the packages
# scripts/bench_pipewire.sh unpacks.
#
# usage: scripts/measure_first_note.sh [BUILD_DIR ...]   (default: build; each build's
#        intervals-play is measured, the first build's measuring program and relay are used)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=("$here/../build")
measure=${builds[0]}/bench/intervals_measure_start
relay=${builds[0]}/tests/delay_relay
runs=${RUNS:-5}
idle=${IDLE:-3}
delay=${DELAY:-50}
[ -x "$measure" ] || { echo "no $measure (build with the benchmarks)" >&2; exit 2; }
[ -x "$relay" ] || { echo "no $relay (build with -DBUILD_TESTING=ON)" >&2; exit 2; }
music="mb l2o2dl4o2al8o2ao2al4o2go3cl2o2a"
. "$here/private_pulse.sh"

# The players measured, one line each: a label, then the command.
players() {
  for b in "${builds[@]}"; do printf '%s\t%s\n' "intervals-play ($b)" "$b/intervals-play $music"; done
  # The tutor's title, in a pseudo-terminal of script(1)'s (which adds its own start), ended
  # after 1.5 s.
  for b in "${builds[@]}"; do printf '%s\t%s\n' "intervals, the title ($b)" "timeout 1.5 script -qfc $b/intervals /dev/null"; done
  printf '%s\t%s\n' "paplay" "paplay $work/phrase.wav"
}

measure_each() {  # LABEL-PREFIX MEASURE-OPTIONS...
  local prefix=$1
  shift
  while IFS=$'\t' read -r label command; do
    # shellcheck disable=SC2086  # the command is words
    line=$(env "${server_env[@]}" TERM=xterm ${link:+PULSE_SERVER=$link} "$measure" --monitor=measure.monitor \
      --monitor-server="unix:$work/runtime/native" --trials="$runs" --idle="$idle" "$@" -- $command 2>/dev/null |
      sed 's/^start to the first sample heard: //' | tr '\n' ' ')
    echo "   $prefix $label: $line"
  done < <(players)
}

if [ "${SERVER:-pulseaudio}" = pipewire ]; then
  link=
  start_private_pipewire intervals-first
  "${builds[0]}/intervals-play" --wav "$work/phrase.wav" "$music"
  echo "PipeWire's pulse server, null sink:"
  measure_each "local"
  exit 0
fi

for sink in "" "norewinds=1"; do
  link=
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  start_private_pulse intervals-first "$sink" "-Lmodule-native-protocol-tcp port=$port listen=127.0.0.1 auth-anonymous=1"
  "${builds[0]}/intervals-play" --wav "$work/phrase.wav" "$music"
  echo "null sink ${sink:-(default)}:"
  measure_each "local"
  "$relay" "$port" "$delay" >"$work/relay.port" 2>"$work/relay.err" &
  pids+=("$!")
  for _ in $(seq 50); do [ -s "$work/relay.port" ] && break; sleep 0.1; done
  link="tcp:127.0.0.1:$(cat "$work/relay.port")"
  echo "   through a ${delay} ms link: $(env "${server_env[@]}" PULSE_SERVER="$link" "$measure" --monitor=measure.monitor \
    --monitor-server="unix:$work/runtime/native" --trials="$runs" --idle=0 --handshake -- true 2>/dev/null | head -1)"
  measure_each "link"
  cleanup_private_pulse
  pids=()
done
