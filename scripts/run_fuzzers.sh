#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time from its committed seed corpus.
# A crash fails the run; the crashing input is copied into the seed corpus so that it stays
# a regression case (commit it after fixing the fault).
set -euo pipefail
build=$1; seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for target in music_reader key_decoder; do
  corpus="$root/tests/fuzz/corpus/$target"
  work=$(mktemp -d)
  cp -r "$corpus/." "$work/" 2>/dev/null || true
  mkdir -p "$root/tests/fuzz/crashes"
  echo "fuzz: $target for ${seconds}s"
  if ! "$build/tests/fuzz_$target" -max_total_time="$seconds" -max_len=512 -timeout=5 \
        -rss_limit_mb=1024 -print_final_stats=1 \
        -artifact_prefix="$root/tests/fuzz/crashes/${target}-" "$work" 2>"$work.log"; then
    tail -n 40 "$work.log" >&2
    for f in "$root"/tests/fuzz/crashes/"${target}"-*; do
      [ -e "$f" ] && cp "$f" "$corpus/regression-$(basename "$f")"
    done
    status=1
  else
    grep -E 'stat::number_of_executed_runs|Done' "$work.log" | tail -n 2 || true
  fi
  rm -rf "$work" "$work.log"
done
exit $status
