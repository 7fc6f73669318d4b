#!/usr/bin/env bash
# Plants each fault of a list, one at a time, in a scratch copy of the tree, runs the suites that
# should notice it (by default the fast ones: unit, threads, lesson) and prints the faults that
# no test noticed.
#
#   scripts/mutants.sh [-k PATTERN] [-L LABELS] [LIST [SCRATCH]]
#                                       (defaults: tests/mutants.txt, build-mutants)
#
#   -k PATTERN  plant only the faults whose line matches PATTERN (an extended regular
#               expression, e.g. -k 'src/app/' or -k 'terminal|command_line'); a quick check of
#               one's own faults. LIST may also be a file of one's own.
#   -L LABELS   run the suites of these ctest labels (a regular expression such as 'unit|e2e')
#               for every fault, whatever the list says.
#
# LIST holds one fault a line, "FILE: TEXT ==> REPLACEMENT": in FILE (relative to the tree's
# root) the one occurrence of TEXT becomes REPLACEMENT. Both texts are taken exactly as written
# between the separators, except that "\n" stands for a line break and "\\" for a backslash;
# where an edge of a text is a blank, include a neighbouring character.
# TEXT must occur exactly once in FILE, so a list line that no longer fits the code is reported
# instead of silently testing nothing. A line starting with "~ " is a fault that no test can
# notice because it does not change what the program does (its comment says why): it is
# reported apart and does not count as a survivor. A line "#! labels: LABELS" makes the faults
# after it (up to the next such line) run the suites of LABELS instead of the fast ones: code
# that only the real programs reach (the terminal adapter's signals, the programs' shell) is
# seen by the e2e and audio suites. Other lines starting with "#" and empty lines are comments.
#
# A fault that makes a test hang is killed by the timeout: 60 seconds a test in the fast suites
# (which pass in a few seconds), 300 in the others (a whole lesson takes about 40). The unchanged
# tree must pass every set of suites a fault uses, checked once per set before its first fault.
# The scratch copy keeps its build between runs: only the files that differ from
# the working tree are copied, so each fault rebuilds only what depends on its file. The working
# tree is never written. Exit status: 0 when every fault was caught, 1 when some survived or a line did
# not fit, 2 when the unchanged tree does not pass or the command line is wrong.
set -euo pipefail

usage() { echo "usage: $0 [-k PATTERN] [-L LABELS] [LIST [SCRATCH]]" >&2; exit 2; }
only='' forced_labels=''
while getopts 'k:L:' option; do
  case $option in
    k) only=$OPTARG ;;
    L) forced_labels=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
(($# <= 2)) || usage
if [[ -n $only ]]; then
  # A pattern grep cannot read would match nothing, silently.
  status=0
  grep -Eq -- "$only" <<<'' 2>/dev/null || status=$?
  ((status != 2)) || { echo "mutants: -k: not a pattern: $only" >&2; exit 2; }
fi

root=$(cd "$(dirname "$0")/.." && pwd)
list=$(realpath "${1:-$root/tests/mutants.txt}")
scratch=$(realpath -m "${2:-$root/build-mutants}")
tree=$scratch/tree
build=$scratch/build
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
fast_labels='unit|threads|lesson'
log=$scratch/last.log
[[ -f $list ]] || { echo "mutants: no list $list" >&2; exit 2; }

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

# The suites of $labels: their executables' targets are built, their tests run.
labels=$fast_labels targets=''
build_targets() { cmake --build "$build" -j "$jobs" ${targets:+--target $targets} >"$log" 2>&1; }
run_suites() {
  local timeout=300
  [[ $labels == "$fast_labels" ]] && timeout=60
  (cd "$build" && ctest -j "$jobs" -L "$labels" --timeout "$timeout" --stop-on-failure) >>"$log" 2>&1
}

declare -A targets_of=()  # by labels: the executables of those suites, by their targets' names
# Makes $labels the suites of the faults that follow: the first time for a set, its targets are
# found and the unchanged tree (nothing is planted now) must build and pass them.
use_labels() {
  labels=$1
  if [[ -z ${targets_of[$labels]+set} ]]; then
    targets_of[$labels]=$(cd "$build" && ctest -N -V -L "$labels" | sed -n 's/^.*Test command: \([^ ]*\).*$/\1/p' |
      grep -v '\.sh$' | xargs -rn1 basename | sort -u | tr '\n' ' ' || true)
    if [[ -z ${targets_of[$labels]// /} ]]; then
      echo "mutants: no test carries the labels $labels" >&2
      exit 2
    fi
    targets=${targets_of[$labels]}
    echo "mutants: the unchanged tree against the suites $labels"
    if ! build_targets || ! run_suites; then
      echo "mutants: the unchanged tree does not build or pass the suites $labels; see $log" >&2
      exit 2
    fi
  fi
  targets=${targets_of[$labels]}
}

sync_tree
cmake -S "$tree" -B "$build" -DCMAKE_BUILD_TYPE=Release -DINTERVALS_WERROR=ON -DBUILD_TESTING=ON \
  -DINTERVALS_BENCH=OFF >"$log" 2>&1
echo "mutants: building the unchanged tree in $build"
if ! build_targets; then
  echo "mutants: the unchanged tree does not build; see $log" >&2
  exit 2
fi
list_labels=$fast_labels

killed=0 at_build=0 survived=() unfit=() equivalent=() line_no=0 total=0
while IFS= read -r line || [[ -n $line ]]; do
  line_no=$((line_no + 1))
  if [[ $line =~ ^'#!'[[:space:]]*labels:[[:space:]]*([^[:space:]]+)[[:space:]]*$ ]]; then
    list_labels=${BASH_REMATCH[1]}
    continue
  fi
  [[ -z ${line//[[:space:]]/} || $line == \#* ]] && continue
  [[ -n $only ]] && ! grep -Eq -- "$only" <<<"$line" && continue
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
  use_labels "${forced_labels:-$list_labels}"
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
  [[ $labels == "$fast_labels" ]] || echo "    (suites: $labels)"
done <"$list"

# Leave the scratch build matching the clean tree, so the next run starts from a true state.
restore
sync_tree
targets='' build_targets || true

echo
echo "mutants: $total faults planted, $killed killed ($at_build at build time), ${#survived[@]} survived," \
  "${#equivalent[@]} equivalent, ${#unfit[@]} lines that do not fit"
for s in "${survived[@]}"; do echo "  survived: $s"; done
for s in "${equivalent[@]}"; do echo "  equivalent: $s"; done
for s in "${unfit[@]}"; do echo "  does not fit: $s"; done
((${#survived[@]} == 0 && ${#unfit[@]} == 0))
