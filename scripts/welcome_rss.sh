# Sourced by the measuring scripts: the tutor's peak RSS (VmHWM, in MB) once the welcome screen
# is shown (about 5 s after the title), in a pseudo-terminal made by script(1).
#
#   welcome_peak_rss LOG [NAME=VALUE]... -- BINARY [ARGUMENT]...
#
# The NAME=VALUE settings are the tutor's environment; LOG receives what it draws.
welcome_peak_rss() {
  local log=$1 binary tutor= settings=()
  shift
  while [ "$1" != -- ]; do settings+=("$1"); shift; done
  shift
  binary=$1
  shift
  (sleep 9 | env "${settings[@]}" script -qfc "$binary $*" /dev/null >"$log" 2>&1) &
  local outer=$!
  for _ in $(seq 200); do
    tutor=$(pgrep -n -f "^$binary( |\$)" || true)
    [ -n "$tutor" ] && break
    sleep 0.02
  done
  for _ in $(seq 300); do grep -q "WELCOME TO THE WORLD" "$log" 2>/dev/null && break; sleep 0.05; done
  sleep 0.5
  [ -n "$tutor" ] && awk '/VmHWM/ { printf "%.1f\n", $2 / 1024 }' "/proc/$tutor/status"
  [ -n "$tutor" ] && kill "$tutor" 2>/dev/null
  wait "$outer" 2>/dev/null || true
}
