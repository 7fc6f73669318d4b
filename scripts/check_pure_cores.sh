#!/usr/bin/env bash
# The subsystems' cores (the .cpp/.hpp files directly in src/console, src/music, src/control and
# src/lesson, and program start and end in src/control/program) must not include platform headers; only the adapters in their subfolders may.
set -u
src=$1
bad='#include *<(termios\.h|unistd\.h|fcntl\.h|signal\.h|csignal|poll\.h|pthread\.h|thread|mutex|condition_variable|chrono|ctime|portaudio\.h|sndfile\.h|vterm\.h|sys/[a-z_]+\.h|pty\.h|iostream|fstream|cstdio)>'
hits=$(grep -nE "$bad" "$src"/console/*.[ch]pp "$src"/music/*.[ch]pp "$src"/control/*.[ch]pp "$src"/lesson/*.[ch]pp "$src"/control/program/*.[ch]pp 2>/dev/null)
if [ -n "$hits" ]; then
  echo "platform headers in a pure core:"; echo "$hits"; exit 1
fi
echo "cores are pure"
