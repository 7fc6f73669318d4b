#!/usr/bin/env bash
# Dependencies run one way, file by file. Every source file under src/ sits in one layer of this
# order, and includes only headers of its own layer or one below:
#
#   0 ground    control/run_time_error, arithmetic_faults, timer_event, tick_gate, rounding,
#               waiter, steps, end_of_program
#   1 music     music/*
#   2 console   console/*
#   3 system    control/system.hpp (the run's state the lesson calls)
#   4 lesson    lesson/*, practice/* (a mode beside the lesson)
#   5 program   control/program/*
#   6 real      control/real/* (the real platform), cli/* (command lines), main.cpp,
#               intervals_play.cpp
#
# The adapters sit on their subsystem's layer but are included only by their own folder and by
# the real platform: music/audio/ (layer 1), console/terminal/ (layer 2), practice/*/ (layer 4).
# The layers 0 to 5 are pure: no platform header. A file in no layer, or an include against the
# order, fails and is named.
set -u
src=${1:?usage: check_pure_cores.sh SRC_DIR}
platform='#include *<(termios\.h|unistd\.h|fcntl\.h|signal\.h|csignal|poll\.h|pthread\.h|thread|mutex|condition_variable|chrono|ctime|sndfile\.h|pulse/[a-z_-]+\.h|alsa/[a-z_]+\.h|vterm\.h|sys/[a-z_]+\.h|pty\.h|iostream|fstream|cstdio)>'
names=(ground music console system lesson program real)

# Prints "rank adapter" for a path relative to src/; adapter is the adapter's folder or "-".
layer_of() {
  case $1 in
    control/run_time_error.hpp | control/arithmetic_faults.[ch]pp | control/timer_event.[ch]pp | \
      control/rounding.hpp | control/waiter.hpp | control/steps.hpp | control/end_of_program.hpp | \
      control/tick_gate.hpp)
      echo "0 -" ;;
    music/audio/*) echo "1 music/audio" ;;
    music/*/*) echo "" ;;
    music/*) echo "1 -" ;;
    console/terminal/*) echo "2 console/terminal" ;;
    console/*/*) echo "" ;;
    console/*) echo "2 -" ;;
    control/system.hpp) echo "3 -" ;;
    lesson/*/*) echo "" ;;
    lesson/*) echo "4 -" ;;
    practice/*/*/*) echo "" ;;
    practice/*/*) echo "4 ${1%/*}" ;;
    practice/*) echo "4 -" ;;
    control/program/*) echo "5 -" ;;
    control/real/* | cli/* | main.cpp | intervals_play.cpp) echo "6 -" ;;
    *) echo "" ;;
  esac
}

status=0
complain() {
  echo "$1"
  status=1
}

cd "$src" || exit 2
while IFS= read -r file; do
  file=${file#./}
  read -r rank adapter <<<"$(layer_of "$file")"
  if [ -z "${rank:-}" ]; then
    complain "$file: in no layer of the order (add it to scripts/check_pure_cores.sh)"
    continue
  fi
  if [ "$rank" -le 5 ] && [ "$adapter" = - ]; then
    while IFS= read -r hit; do
      complain "$file:$hit: platform header in a pure layer"
    done < <(grep -nE "$platform" "$file")
  fi
  while IFS=: read -r line included; do
    read -r their_rank their_adapter <<<"$(layer_of "$included")"
    if [ -z "${their_rank:-}" ]; then
      [ -e "$included" ] && complain "$file:$line: includes $included, which is in no layer"
      continue  # not a project header
    fi
    if [ "$their_rank" -gt "$rank" ]; then
      complain "$file:$line: includes $included (${names[$their_rank]}) from below it (${names[$rank]})"
    elif [ "$their_adapter" != - ] && [ "$their_adapter" != "$adapter" ] && [ "$rank" -lt 6 ]; then
      complain "$file:$line: includes the adapter header $included; only the real platform may"
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
done < <(find . -type f \( -name '*.cpp' -o -name '*.hpp' \) | sort)

if [ "$status" -eq 0 ]; then
  echo "dependencies run one way: ground -> music -> console -> system -> lesson/practice -> program -> real"
fi
exit "$status"
