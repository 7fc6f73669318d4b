#!/usr/bin/env bash
# What silence costs, and what a rest and a wake cost, each figure min / median / max of RUNS
# runs (default 5) over WINDOW seconds (default 10):
#   1. the tutor at the welcome once the opening tune is over (nothing sounding), on a private
#      PulseAudio server (null sink, rewinds on): the program's CPU and wake-ups a second, and
#      the server's CPU and wake-ups beside the server's own with no client at all;
#   2. the same tutor with no sound output (the silent clock), from its start to the welcome
#      (the title's timer armed, the opening tune queued) and at the welcome;
#   3. while music sounds, on either sink: the tutor's opening tune, intervals-play holding a
#      long note, and paplay playing that note as a WAV: the program's CPU and wake-ups, and
#      the server's CPU (its own with no client is part 1's);
#   4. how long intervals-play takes for one quarter note (0.4997 s of music) on either sink
#      configuration and on the silent clock: the time after the music is the end's cost.
#   5. the first sample of a tone heard after it is queued, the stream running and at rest, on
#      either sink (build/bench/intervals_measure_wake, recording the monitor).
#   6. the sound thread's wake-ups in a minute (PROMPT_WINDOW seconds, default 60) with nothing
#      due, at the welcome and at the practice's first prompt, with the server and with the
#      silent clock, beside the lesson thread's.
#
# usage: scripts/measure_rest.sh [BUILD_DIR]   (default: build)
#   ONLY="1 5" measures those parts alone.
#   SERVER=pipewire measures against PipeWire's pulse server instead of PulseAudio's daemon
#   (unpacked by scripts/bench_pipewire.sh; its null sink never rewinds, so parts 3 to 5 have
#   one sink there); the server's CPU is that of pipewire, wireplumber and pipewire-pulse.
# CPU is user+sys from schedstat (nanoseconds); wake-ups are context switches (voluntary and
# not) of every thread of the process.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${RUNS:-5}
only=${ONLY:-1 2 3 4 5 6}
part() { case " $only " in *" $1 "*) return 0 ;; esac; return 1; }
window=${WINDOW:-10}
tutor=$build/intervals
player=$build/intervals-play
[ -x "$tutor" ] && [ -x "$player" ] || { echo "build the programs first" >&2; exit 2; }
. "$here/private_pulse.sh"
server_kind=${SERVER:-pulseaudio}
case $server_kind in
  pulseaudio) sinks=(rewinds norewinds) ;;
  pipewire) sinks=(pipewire) ;;
  *) echo "SERVER is pulseaudio or pipewire" >&2; exit 2 ;;
esac
# A fresh private server; for PulseAudio a null sink of that configuration (rewinds or norewinds).
start_server() {
  local options=
  [ "${1:-}" = norewinds ] && options=norewinds=1
  if [ "$server_kind" = pipewire ]; then start_private_pipewire "intervals-rest-${1:-}"
  else start_private_pulse "intervals-rest-${1:-}" "$options"; fi
}
start_server
echo "server: $(env "${server_env[@]}" pactl info 2>/dev/null | sed -n 's/^Server Name: //p')"

stats() {  # min / median / max of the numbers on stdin
  sort -g | awk '{ v[NR] = $1 } END { printf "min %s / median %s / max %s (%d runs)\n", v[1], v[int((NR + 1) / 2)], v[NR], NR }'
}
cpu_ns() {  # every thread of $1 together
  local sum=0 t
  for t in /proc/"$1"/task/*; do sum=$((sum + $(awk '{print $1}' "$t/schedstat" 2>/dev/null || echo 0))); done
  echo $sum
}
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }'
}
# The lesson thread's (the main one's) and the others' (the sound thread and any helper alive
# then): "main others".
thread_switches() {
  local t main=0 others=0 n
  for t in /proc/"$1"/task/*; do
    n=$(awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }' "$t/status" 2>/dev/null || echo 0)
    if [ "${t##*/}" = "$1" ]; then main=$((main + n)); else others=$((others + n)); fi
  done
  echo "$main $others"
}
# Over `seconds` of $1's life: "CPU% wakeups/s", and the server's "CPU% wakeups/s" in server.last.
sample() {
  local pid=$1 seconds=$2 c0 w0 s0 c1 w1 s1 t0 t1
  c0=$(cpu_ns "$pid"); w0=$(switches "$pid"); s0=$(server_cpu_ns); v0=$(server_switches); t0=$(date +%s%N)
  sleep "$seconds"
  c1=$(cpu_ns "$pid"); w1=$(switches "$pid"); s1=$(server_cpu_ns); v1=$(server_switches); t1=$(date +%s%N)
  awk -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v t=$((t1 - t0)) 'BEGIN { printf "%.4f %.2f\n", 100 * c / t, w * 1e9 / t }'
  awk -v c=$((s1 - s0)) -v w=$((v1 - v0)) -v t=$((t1 - t0)) 'BEGIN { printf "%.4f %.2f\n", 100 * c / t, w * 1e9 / t }' >"$work/server.last"
}
server_switches() {
  local p sum=0
  for p in "${server_pids[@]}"; do sum=$((sum + $(switches "$p"))); done
  echo $sum
}

# No server and no device: a socket in a folder of its own that outlives the servers' folders
# (the tutor watches it for a server to appear), and no ALSA configuration.
silent_dir=$(mktemp -d /tmp/intervals-rest-silent-XXXXXX)
trap 'cleanup_private_pulse; rm -rf "$silent_dir"' EXIT
silent_env=(PULSE_SERVER=unix:"$silent_dir/no-server" ALSA_CONFIG_PATH=/dev/null)

restart_server() {
  stop_private_server
  local old=$work
  start_server "$1"
  rm -rf "$old"
}

# The tutor in a pseudo-terminal made by script(1); its pid in `tutor_pid`, its screen in $work/tty.
# Its input is a FIFO held open (fd 7) until stop_tutor, so that script(1) sees no end of input.
# `tutor_args` (words without spaces) follow the program's name.
tutor_args=
launch_tutor() {
  local command=$tutor${tutor_args:+ $tutor_args}
  rm -f "$work/in"; mkfifo "$work/in"
  env "$@" script -qfc "$command" /dev/null <"$work/in" >"$work/tty" 2>&1 &
  pids+=($!)
  exec 7>"$work/in"
  tutor_pid=
  for _ in $(seq 250); do
    tutor_pid=$(pgrep -n -f "^$command\$" || true)
    [ -n "$tutor_pid" ] && break
    sleep 0.02
  done
  launched=$(date +%s%N)
}
stop_tutor() { kill "$tutor_pid" 2>/dev/null || true; exec 7>&-; sleep 0.3; }
wait_for_screen() { for _ in $(seq 1000); do grep -q "$1" "$work/tty" 2>/dev/null && return; sleep 0.02; done; }
wait_for_welcome() { wait_for_screen "WELCOME TO THE WORLD"; }
# Sleeps until $1 seconds after the launch.
until_after_launch() {
  local left
  left=$(awk -v l="$launched" -v n="$(date +%s%N)" -v s="$1" 'BEGIN { d = s - (n - l) / 1e9; print (d > 0 ? d : 0) }')
  sleep "$left"
}

if part 1; then
echo "1. at the welcome, nothing sounding ($window s windows, the opening tune over)"
: >"$work/base"
for _ in $(seq "$runs"); do
  s0=$(server_cpu_ns); v0=$(server_switches); t0=$(date +%s%N); sleep "$window"
  s1=$(server_cpu_ns); v1=$(server_switches); t1=$(date +%s%N)
  awk -v c=$((s1 - s0)) -v w=$((v1 - v0)) -v t=$((t1 - t0)) 'BEGIN { printf "%.4f %.2f\n", 100 * c / t, w * 1e9 / t }' >>"$work/base"
done
: >"$work/welcome"; : >"$work/welcome.server"
for _ in $(seq "$runs"); do
  launch_tutor "${server_env[@]}"
  until_after_launch 18
  sample "$tutor_pid" "$window" >>"$work/welcome"
  cat "$work/server.last" >>"$work/welcome.server"
  stop_tutor
done
echo "   program CPU %:          $(awk '{print $1}' "$work/welcome" | stats)"
echo "   program wake-ups/s:     $(awk '{print $2}' "$work/welcome" | stats)"
echo "   server CPU %:           $(awk '{print $1}' "$work/welcome.server" | stats)"
echo "   server CPU %, no client: $(awk '{print $1}' "$work/base" | stats)"
echo "   server wake-ups/s:      $(awk '{print $2}' "$work/welcome.server" | stats)"
echo "   server wake-ups/s, no client: $(awk '{print $2}' "$work/base" | stats)"
fi

if part 2; then
echo "2. the silent clock (no sound output)"
: >"$work/title"; : >"$work/silent"
for _ in $(seq "$runs"); do
  launch_tutor "${silent_env[@]}"
  until_after_launch 0.3
  sample "$tutor_pid" 4.5 >>"$work/title"
  wait_for_welcome
  until_after_launch 18
  sample "$tutor_pid" "$window" >>"$work/silent"
  stop_tutor
done
echo "   start to welcome (0.3 to 4.8 s), CPU %:      $(awk '{print $1}' "$work/title" | stats)"
echo "   start to welcome (0.3 to 4.8 s), wake-ups/s: $(awk '{print $2}' "$work/title" | stats)"
echo "   at the welcome, CPU %:                       $(awk '{print $1}' "$work/silent" | stats)"
echo "   at the welcome, wake-ups/s:                  $(awk '{print $2}' "$work/silent" | stats)"
fi

if part 3; then
echo "3. while music sounds, on either sink: the tutor's opening tune (0.5 to 4.5 s after its start),"
echo "   intervals-play holding a whole note at tempo 32 ($window s windows, 5 s at most), and paplay"
echo "   playing that note as a WAV (rendered by intervals-play --wav)"
"$player" --wav "$work/tone.wav" "t32 l1 o3c" 2>/dev/null
cp "$work/tone.wav" /tmp/intervals-rest-tone.$$.wav
for sink in "${sinks[@]}"; do
  restart_server "$sink"
  cp /tmp/intervals-rest-tone.$$.wav "$work/tone.wav"
  : >"$work/opening"; : >"$work/opening.server"; : >"$work/tone"; : >"$work/tone.server"; : >"$work/paplay"; : >"$work/paplay.server"
  for _ in $(seq "$runs"); do
    launch_tutor "${server_env[@]}"
    until_after_launch 0.5
    sample "$tutor_pid" 4 >>"$work/opening"
    cat "$work/server.last" >>"$work/opening.server"
    stop_tutor
  done
  for what in player paplay; do
    for _ in $(seq "$runs"); do
      if [ "$what" = player ]; then
        env "${server_env[@]}" "$player" "t32 l1 o3c" 2>/dev/null &
      else
        env "${server_env[@]}" paplay "$work/tone.wav" 2>/dev/null &
      fi
      p=$!
      sleep 1
      sample "$p" "$(awk -v w="$window" 'BEGIN { print (w > 5 ? 5 : w) }')" >>"$work/$([ "$what" = player ] && echo tone || echo paplay)"
      cat "$work/server.last" >>"$work/$([ "$what" = player ] && echo tone || echo paplay).server"
      kill "$p" 2>/dev/null; wait "$p" 2>/dev/null || true
    done
  done
  echo "   $sink sink:"
  echo "     the tutor's opening, CPU %:      $(awk '{print $1}' "$work/opening" | stats)"
  echo "     the tutor's opening, wake-ups/s: $(awk '{print $2}' "$work/opening" | stats)"
  echo "     its server's CPU %:              $(stats <"$work/opening.server")"
  echo "     intervals-play, CPU %:           $(awk '{print $1}' "$work/tone" | stats)"
  echo "     intervals-play, wake-ups/s:      $(awk '{print $2}' "$work/tone" | stats)"
  echo "     its server's CPU %:              $(stats <"$work/tone.server")"
  echo "     paplay, CPU %:                   $(awk '{print $1}' "$work/paplay" | stats)"
  echo "     paplay, wake-ups/s:              $(awk '{print $2}' "$work/paplay" | stats)"
  echo "     its server's CPU %:              $(stats <"$work/paplay.server")"
done
rm -f /tmp/intervals-rest-tone.$$.wav
restart_server "${sinks[0]}"
fi

if part 4; then
echo "4. intervals-play \"l4 o3c\" (0.4997 s of music), wall time in s"
run_time() {
  local t0 t1
  t0=$(date +%s%N); env "$@" "$player" "l4 o3c" 2>/dev/null || true; t1=$(date +%s%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'
}
for sink in "${sinks[@]}"; do
  restart_server "$sink"
  : >"$work/ends"
  for _ in $(seq "$runs"); do run_time "${server_env[@]}" >>"$work/ends"; done
  echo "   $sink sink: $(stats <"$work/ends")"
done
: >"$work/ends"
for _ in $(seq "$runs"); do run_time "${silent_env[@]}" >>"$work/ends"; done
echo "   silent clock:  $(stats <"$work/ends")"
fi

if part 5; then
echo "5. the first sample of a tone heard after it is queued (build/bench/intervals_measure_wake)"
wake=$build/bench/intervals_measure_wake
if [ -x "$wake" ]; then
  for sink in "${sinks[@]}"; do
    restart_server "$sink"
    echo "   $sink sink:"
    env "${server_env[@]}" "$wake" --monitor=measure.monitor --trials="$((runs * 2))" 2>&1 | sed 's/^/     /'
  done
else
  echo "   skipped: $wake not built (-DINTERVALS_BENCH=ON)"
fi
fi

if part 6; then
prompt_window=${PROMPT_WINDOW:-60}
echo "6. wake-ups with nothing due over $prompt_window s: the sound thread's (with any helper thread alive then) / the lesson thread's"
# Over `seconds` of $1's life: "others main", the switches of each kind.
thread_sample() {
  local a b
  a=$(thread_switches "$1"); sleep "$2"; b=$(thread_switches "$1")
  awk -v a="$a" -v b="$b" 'BEGIN { split(a, x, " "); split(b, y, " "); print y[2] - x[2], y[1] - x[1] }'
}
state=$(mktemp -d /tmp/intervals-rest-state-XXXXXX)
for where in welcome prompt; do
  for output in server silent; do
    : >"$work/threads"
    for _ in $(seq "$runs"); do
      if [ "$output" = server ]; then environment=("${server_env[@]}"); else environment=("${silent_env[@]}"); fi
      if [ "$where" = welcome ]; then
        tutor_args=
        launch_tutor "${environment[@]}"
        wait_for_welcome
        until_after_launch 18  # the opening tune over, the stream at rest
      else
        # The first question's notes (about 2 s), then the prompt waits for an answer.
        tutor_args="practice --no-save --seed 1"
        launch_tutor "${environment[@]}" XDG_STATE_HOME="$state"
        wait_for_screen "Question 1"
        until_after_launch 10
      fi
      thread_sample "$tutor_pid" "$prompt_window" >>"$work/threads"
      stop_tutor
    done
    tutor_args=
    echo "   at the $where, $output: sound thread $(awk '{print $1}' "$work/threads" | stats)"
    echo "   at the $where, $output: lesson thread $(awk '{print $2}' "$work/threads" | stats)"
  done
done
rm -rf "$state"
fi
