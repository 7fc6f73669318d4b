#!/usr/bin/env bash
# Plants each fault of a list, one at a time, in a scratch copy of the tree, runs the fast
# suites (unit, threads, lesson) and prints the faults that no test noticed.
#
#   scripts/mutants.sh [LIST [SCRATCH]]    (defaults: tests/mutants.txt, build-mutants)
#
# LIST holds one fault a line, "FILE: TEXT ==> REPLACEMENT": in FILE (relative to the tree's
# root) the one occurrence of TEXT becomes REPLACEMENT. Both texts are taken exactly as written
# between the separators, except that "\n" stands for a line break and "\\" for a backslash;
# where an edge of a text is a blank, include a neighbouring character.
# TEXT must occur exactly once in FILE, so a list line that no longer fits the code is reported
# instead of silently testing nothing. A line starting with "~ " is a fault that no test can
# notice because it does not change what the program does (its comment says why): it is
# reported apart and does not count as a survivor. Lines starting with "#" and empty lines are
# comments.
#
# A fault that makes a test hang is killed by the 60-second timeout (the fast suites pass in a
# few seconds). The scratch copy keeps its build between runs: only the files that differ from
# the working tree are copied, so each fault rebuilds only what depends on its file. The working
# tree is never written. Exit status: 0 when every fault was caught, 1 when some survived or a line did
# not fit, 2 when the unchanged tree does not pass.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
list=$(realpath "${1:-$root/tests/mutants.txt}")
scratch=$(realpath -m "${2:-$root/build-mutants}")
tree=$scratch/tree
build=$scratch/build
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
labels='unit|threads|lesson'
log=$scratch/last.log

mkdir -p "$tree" "$build"

# Makes the scratch tree equal to the working tree (tracked and untracked, not ignored files).
# Only changed files are written, so their new times are what triggers the rebuild; files the
# working tree no longer has are removed (the build globs for sources).
sync_tree() {
  local f wanted
  wanted=$(mktemp)
  (cd "$root" && git ls-files -z -co --exclude-standard) |
    while IFS= read -r -d '' f; do if [[ -f $root/$f ]]; then printf '%s\0' "$f"; fi; done |
    LC_ALL=C sort -zu >"$wanted"
  while IFS= read -r -d '' f; do
    if ! cmp -s "$root/$f" "$tree/$f"; then
      mkdir -p "$(dirname "$tree/$f")"
      cp "$root/$f" "$tree/$f"
    fi
  done <"$wanted"
  (cd "$tree" && find . -type f -printf '%P\0' | LC_ALL=C sort -z | LC_ALL=C comm -z -23 - "$wanted" | xargs -0r rm -f --)
  rm -f "$wanted"
}

# Replaces the one occurrence of $2 in file $1 by $3; exit status 3 (file untouched) when $2
# occurs other than exactly once.
plant() {
  perl -e '
    my ($file, $from, $to) = @ARGV;
    for ($from, $to) { s/\\(\\|n)/$1 eq "n" ? "\n" : "\\"/ge; }
    open(my $in, "<", $file) or die "$file: $!\n";
    local $/; my $text = <$in>; close($in);
    my ($count, $at) = (0, -1);
    for (my $i = index($text, $from); $i >= 0; $i = index($text, $from, $i + 1)) { $count++; $at = $i; }
    if ($count != 1) { print STDERR "found $count times\n"; exit 3; }
    substr($text, $at, length($from)) = $to;
    open(my $out, ">", $file) or die "$file: $!\n"; print $out $text; close($out);
  ' "$@"
}

planted=""
restore() {
  if [[ -n $planted ]]; then
    cp "$root/$planted" "$tree/$planted"
    planted=""
  fi
}
trap restore EXIT INT TERM

build_targets() { cmake --build "$build" -j "$jobs" ${targets:+--target $targets} >"$log" 2>&1; }
run_suites() { (cd "$build" && ctest -j "$jobs" -L "$labels" --timeout 60 --stop-on-failure) >>"$log" 2>&1; }

sync_tree
cmake -S "$tree" -B "$build" -DCMAKE_BUILD_TYPE=Release -DINTERVALS_WERROR=ON -DBUILD_TESTING=ON \
  -DINTERVALS_BENCH=OFF >"$log" 2>&1
targets=""
echo "mutants: building the unchanged tree in $build"
if ! build_targets || ! run_suites; then
  echo "mutants: the unchanged tree does not build or pass its fast suites; see $log" >&2
  exit 2
fi
# The fast suites' executables, by their targets' names.
targets=$(cd "$build" && ctest -N -V -L "$labels" | sed -n 's/^.*Test command: \([^ ]*\).*$/\1/p' |
  grep -v '\.sh$' | xargs -n1 basename | sort -u | tr '\n' ' ')

killed=0 at_build=0 survived=() unfit=() equivalent=() line_no=0 total=0
while IFS= read -r line || [[ -n $line ]]; do
  line_no=$((line_no + 1))
  [[ -z ${line//[[:space:]]/} || $line == \#* ]] && continue
  expect_survive=0
  if [[ $line == "~ "* ]]; then
    expect_survive=1
    line=${line#"~ "}
  fi
  file=${line%%: *}
  rest=${line#*: }
  from=${rest%% ==> *}
  to=${rest#* ==> }
  if [[ $file == "$line" || $from == "$rest" || $to == *" ==> "* ]]; then
    unfit+=("line $line_no: not FILE: TEXT ==> REPLACEMENT")
    continue
  fi
  total=$((total + 1))
  if [[ ! -f $tree/$file ]] || ! why=$(plant "$tree/$file" "$from" "$to" 2>&1); then
    unfit+=("line $line_no: $file: \"$from\" ${why:-no such file}")
    continue
  fi
  planted=$file
  if ! build_targets; then
    verdict="killed at build time"
    killed=$((killed + 1)) at_build=$((at_build + 1))
  elif ! run_suites; then
    verdict="killed by $(sed -n '/tests FAILED:/{n;s/^[[:space:]]*[0-9]* - //;s/ (Failed)$//;p;q}' "$log")"
    killed=$((killed + 1))
  elif ((expect_survive)); then
    verdict="survived (equivalent)"
    equivalent+=("line $line_no: $file: $from ==> $to")
  else
    verdict="SURVIVED"
    survived+=("line $line_no: $file: $from ==> $to")
  fi
  restore
  printf '%s\n    %s: %s ==> %s\n' "$verdict" "$file" "$from" "$to"
done <"$list"

# Leave the scratch build matching the clean tree, so the next run starts from a true state.
restore
sync_tree
build_targets || true

echo
echo "mutants: $total faults planted, $killed killed ($at_build at build time), ${#survived[@]} survived," \
  "${#equivalent[@]} equivalent, ${#unfit[@]} lines that do not fit"
for s in "${survived[@]}"; do echo "  survived: $s"; done
for s in "${equivalent[@]}"; do echo "  equivalent: $s"; done
for s in "${unfit[@]}"; do echo "  does not fit: $s"; done
((${#survived[@]} == 0 && ${#unfit[@]} == 0))
