#!/usr/bin/env bash
# The dependency check against copies of the sources with one include added against the order
# (or along it): each case must fail naming the file, or pass.
set -u
check=${1:?usage: check_order_test.sh CHECK_SCRIPT SRC_DIR}
src=${2:?usage: check_order_test.sh CHECK_SCRIPT SRC_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect pass|fail FILE LINE: FILE (relative to src) gets LINE appended in a fresh copy.
expect() {
  local want=$1 file=$2 line=$3
  rm -rf "$work/src" && cp -r "$src" "$work/src" && mkdir -p "$(dirname "$work/src/$file")"
  echo "$line" >>"$work/src/$file"
  local out got=pass
  out=$("$check" "$work/src" 2>&1) || got=fail
  if [ "$got" != "$want" ]; then
    echo "FAILED: $file += $line: expected $want, got $got"; echo "$out"; failures=$((failures + 1))
  elif [ "$want" = fail ] && ! grep -qF "$file" <<<"$out"; then
    echo "FAILED: $file += $line: the complaint does not name the file"; echo "$out"; failures=$((failures + 1))
  fi
}

expect pass lesson/title.cpp ''
expect fail music/music.cpp '#include "console/console.hpp"'
expect fail control/timer_event.cpp '#include "music/music.hpp"'
expect fail console/console.cpp '#include "lesson/system.hpp"'
expect fail lesson/title.cpp '#include "program/platform.hpp"'
expect fail lesson/frame.cpp '#include "practice/practice.hpp"'
expect fail lesson/drill.cpp '#include "app/real_platform.hpp"'
expect fail program/program.cpp '#include "app/command_line.hpp"'
expect fail console/console.cpp '#include "console/terminal/terminal.hpp"'
expect fail program/program.cpp '#include "music/audio/audio_output.hpp"'
expect fail console/terminal/terminal.cpp '#include "music/audio/wake_signal.hpp"'
expect fail lesson/drill.cpp '#include <unistd.h>'
expect fail lesson/system.hpp '#include <thread>'
expect fail practice/stats.cpp 'auto t = std::chrono::system_clock::now();'
expect pass practice/stats.cpp '#include <chrono>'
expect fail extra/new_part.cpp '#include "music/music.hpp"'
expect fail music/audio/deeper/part.cpp '#include "music/music.hpp"'
expect pass practice/practice.cpp '#include "lesson/catalogue.hpp"'
expect pass practice/store/answers_file.cpp '#include <fstream>'
expect fail lesson/drill.cpp '#include "practice/store/answers_file.hpp"'
expect fail practice/practice.cpp '#include "practice/store/answers_file.hpp"'
expect pass app/real_program.cpp '#include "practice/store/answers_file.hpp"'
expect pass console/terminal/terminal.cpp '#include <termios.h>'

[ "$failures" -eq 0 ] && echo "every case as expected"
exit "$failures"
