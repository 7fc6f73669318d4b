# Sourced by the measuring scripts: a private PulseAudio server in a fresh temporary folder, with
# one null sink, removed (with anything in `pids`) when the script exits.
#   start_private_pulse PREFIX [SINK_OPTIONS [MODULE]]
# sets `work` (the folder) and `server_env` (the environment a client needs to reach the server
# and nothing else), and waits until the server answers. SINK_OPTIONS are added to the null
# sink's (for example norewinds=1); MODULE is one more -L argument (a TCP listener, say).
# `server_pid` is the process clients talk to; `server_pids` every process of the server (its
# CPU is theirs together: server_cpu_ns).
#   start_private_pipewire PREFIX
# the same with PipeWire's pulse server instead (pipewire with a null sink, wireplumber with no
# device monitors, pipewire-pulse; no D-Bus), from the packages scripts/bench_pipewire.sh
# unpacks. Its null sink never rewinds: SINK_OPTIONS have no counterpart there.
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
  server_pids=("$server_pid")
  pids+=("$server_pid")
  for _ in $(seq 100); do env "${server_env[@]}" pactl info >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "the private PulseAudio server did not start:" >&2
  cat "$work/server.log" >&2
  return 1
}

# CPU time of every process of the server, in nanoseconds (every thread's schedstat).
server_cpu_ns() {
  local sum=0 p t
  for p in "${server_pids[@]}"; do
    for t in /proc/"$p"/task/*; do sum=$((sum + $(awk '{print $1}' "$t/schedstat" 2>/dev/null || echo 0))); done
  done
  echo $sum
}

stop_private_server() {
  local p
  for p in "${server_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${server_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  server_pids=()
}

start_private_pipewire() {
  local here root lib share
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  root=$("$here/bench_pipewire.sh") || return 1
  lib=$root/usr/lib/$(gcc -print-multiarch)
  share=$root/usr/share
  work=$(mktemp -d "/tmp/$1-XXXXXX")
  mkdir -m 700 "$work/runtime"
  mkdir -p "$work/pipewire/pipewire.conf.d" "$work/pipewire/pipewire-pulse.conf.d"
  cp "$share/pipewire/pipewire.conf" "$share/pipewire/pipewire-pulse.conf" "$work/pipewire/"
  cat >"$work/pipewire/pipewire.conf.d/intervals.conf" <<CONF
context.properties = { default.clock.rate = 48000 support.dbus = false }
context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = measure
             media.class = Audio/Sink audio.position = [ MONO ] audio.rate = 48000
             object.linger = true monitor.channel-volumes = true } }
]
CONF
  # No commands at its start: the system's loads a sink of its own where there is none.
  cat >"$work/pipewire/pipewire-pulse.conf.d/intervals.conf" <<CONF
context.properties = { support.dbus = false }
pulse.properties = { server.address = [ "unix:$work/runtime/native" ] }
pulse.cmd = [ ]
CONF
  # WirePlumber 0.4's Lua settings: the machine's cards, cameras and Bluetooth stay out of it.
  cp -r "$share/wireplumber" "$work/wireplumber"
  cat >"$work/wireplumber/main.lua.d/60-intervals.lua" <<'CONF'
alsa_monitor.enabled = false
alsa_monitor.properties["alsa.reserve"] = false
default_access.properties["enable-flatpak-portal"] = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
CONF
  echo 'bluez_monitor.enabled = false' >"$work/wireplumber/bluetooth.lua.d/60-intervals.lua"
  printf 'autospawn = no\n' >"$work/client.conf"
  server_env=(HOME="$work" XDG_RUNTIME_DIR="$work/runtime" PULSE_RUNTIME_PATH="$work/runtime"
              PULSE_SERVER="unix:$work/runtime/native" PULSE_CLIENTCONFIG="$work/client.conf"
              DBUS_SESSION_BUS_ADDRESS=disabled: DISPLAY=)
  # The daemons alone find the unpacked libraries, modules and scripts.
  local daemon_env=("${server_env[@]}" PIPEWIRE_RUNTIME_DIR="$work/runtime" PIPEWIRE_CONFIG_DIR="$work/pipewire"
                    WIREPLUMBER_CONFIG_DIR="$work/wireplumber" WIREPLUMBER_DATA_DIR="$share/wireplumber"
                    LD_LIBRARY_PATH="$lib" SPA_PLUGIN_DIR="$lib/spa-0.2" PIPEWIRE_MODULE_DIR="$lib/pipewire-0.3"
                    WIREPLUMBER_MODULE_DIR="$lib/wireplumber-0.4")
  server_pids=()
  env "${daemon_env[@]}" "$root/usr/bin/pipewire" >"$work/pipewire.log" 2>&1 &
  server_pids+=($!); pids+=($!)
  for _ in $(seq 100); do [ -S "$work/runtime/pipewire-0" ] && break; sleep 0.05; done
  env "${daemon_env[@]}" "$root/usr/bin/wireplumber" >"$work/wireplumber.log" 2>&1 &
  server_pids+=($!); pids+=($!)
  env "${daemon_env[@]}" "$root/usr/bin/pipewire-pulse" >"$work/server.log" 2>&1 &
  server_pid=$!
  server_pids+=("$server_pid"); pids+=("$server_pid")
  for _ in $(seq 100); do
    [ "$(env "${server_env[@]}" pactl get-default-sink 2>/dev/null)" = measure ] && return 0
    sleep 0.1
  done
  echo "the private PipeWire server did not start:" >&2
  cat "$work/pipewire.log" "$work/wireplumber.log" "$work/server.log" >&2
  return 1
}
