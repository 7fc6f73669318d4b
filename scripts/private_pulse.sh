# Sourced by the measuring scripts: a private PulseAudio server in a fresh temporary folder, with
# one null sink, removed (with anything in `pids`) when the script exits.
#   start_private_pulse PREFIX [SINK_OPTIONS [MODULE]]
# sets `work` (the folder) and `server_env` (the environment a client needs to reach the server
# and nothing else), and waits until the server answers. SINK_OPTIONS are added to the null
# sink's (for example norewinds=1); MODULE is one more -L argument (a TCP listener, say).
pids=()
cleanup_private_pulse() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${work:-}" ] && rm -rf "$work"
}
trap cleanup_private_pulse EXIT

start_private_pulse() {
  work=$(mktemp -d "/tmp/$1-XXXXXX")
  mkdir -m 700 "$work/runtime"
  mkdir "$work/state"
  printf 'autospawn = no\n' >"$work/client.conf"
  server_env=(HOME="$work" XDG_RUNTIME_DIR="$work/runtime" PULSE_RUNTIME_PATH="$work/runtime"
              PULSE_STATE_PATH="$work/state" PULSE_SERVER="unix:$work/runtime/native"
              PULSE_CLIENTCONFIG="$work/client.conf" DBUS_SESSION_BUS_ADDRESS=disabled:)
  # Real-time scheduling where the system grants it, as a desktop's server has it.
  env "${server_env[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --system=no --realtime=yes --high-priority=yes --disable-shm=yes --log-target=stderr \
    "-Lmodule-null-sink sink_name=measure rate=48000 channels=1 ${2:-}" \
    "-Lmodule-native-protocol-unix socket=$work/runtime/native auth-anonymous=1" ${3:+"$3"} 2>"$work/server.log" &
  server_pid=$!
  pids+=("$server_pid")
  for _ in $(seq 100); do env "${server_env[@]}" pactl info >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "the private PulseAudio server did not start:" >&2
  cat "$work/server.log" >&2
  return 1
}
