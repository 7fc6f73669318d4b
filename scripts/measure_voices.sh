#!/usr/bin/env bash
# The voices' figures, without a sound server (the silent clock keeps the time):
#   1. each voice's held notes from intervals-play's files: onset against the note's first
#      sample, fundamental against the divisor's frequency, RMS against the square's
#      (build/bench/intervals_measure_voices);
#   2. launch to title of the plain start, and start to the first note with --voice piano from
#      each of Debian's two General MIDI SoundFonts (build/bench/intervals_bench, 15 runs each);
#   3. peak RSS (VmHWM) at the welcome screen, plain and with the piano, RUNS runs each
#      (default 5), in a pseudo-terminal made by script(1).
# With a second build folder (of an earlier version), 2 and 3 of its plain start too.
#
# usage: scripts/measure_voices.sh [BUILD_DIR [BEFORE_BUILD_DIR]]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
before=${2:+$(cd "$2" && pwd)}
runs=${RUNS:-5}
. "$here/welcome_rss.sh"
work=$(mktemp -d /tmp/intervals-voices-XXXXXX)
trap 'rm -rf "$work"' EXIT
small=/usr/share/sounds/sf2/TimGM6mb.sf2
large=/usr/share/sounds/sf2/FluidR3_GM.sf2
# No preferences file of the user's changes what is measured.
export XDG_CONFIG_HOME=$work/config

stats() {  # min / median / max of the numbers on stdin
  sort -n | awk '{ v[NR] = $1 } END { printf "min %s / median %s / max %s (%d runs)\n", v[1], v[int((NR + 1) / 2)], v[NR], NR }'
}

echo "1. held notes, a whole note at tempo 120 each:"
"$build/bench/intervals_measure_voices" --play "$build/intervals-play" | sed 's/^/   /'

launch() {  # BUILD FILTER
  "$1/bench/intervals_bench" --benchmark_filter="$2" 2>/dev/null |
    grep -E "_(min|median|max) " | awk '{ print "   " $1 "  " $2 " " $3 "  " $NF " " $(NF-1) }'
}
echo "2. launch to title, start to the first note (ms):"
launch "$build" 'LaunchToTitle/1|StartToFirstNote'
[ -n "$before" ] && { echo "   before:"; launch "$before" 'LaunchToTitle/1'; }

rss() {  # LABEL BINARY [ARGUMENT]...
  local label=$1 values=$work/rss.values
  shift
  : >"$values"
  for _ in $(seq "$runs"); do
    welcome_peak_rss "$work/rss.out" PULSE_SERVER=unix:"$work/no-server" -- "$@" >>"$values"
  done
  echo "   $label: $(stats <"$values")"
}
echo "3. peak RSS at the welcome (MB):"
rss "plain start" "$build/intervals"
[ -n "$before" ] && rss "plain start, before" "$before/intervals"
[ -r "$small" ] && rss "--voice piano, TimGM6mb" "$build/intervals" --voice piano --soundfont "$small"
[ -r "$large" ] && rss "--voice piano, FluidR3_GM" "$build/intervals" --voice piano --soundfont "$large"
exit 0
