#!/bin/sh
# Idle CPU of keyboard polling: builds bench/idle_poll.cpp with the platform sources,
# runs it for 10 s in a detached tmux session (a real terminal, nobody typing) and
# prints the share of one core it used and how long 32000 empty polls take.
# Usage: idle_cpu.sh [build-dir] (the build directory is not needed; kept for run.sh).
set -e
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
seconds=${IDLE_SECONDS:-10}
work=$(mktemp -d "${TMPDIR:-/tmp}/idle_cpu.XXXXXX")
sock="idle_cpu_$$"
cleanup() {
    tmux -L "$sock" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

if ! command -v tmux >/dev/null 2>&1; then
    echo "idle_cpu: tmux is not installed" >&2
    exit 1
fi
g++ -std=c++20 -O2 -I"$src" "$here/idle_poll.cpp" "$src"/platform/*.cpp \
    $(pkg-config --libs ncursesw 2>/dev/null || echo -lncursesw) -o "$work/idle_poll"

tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 \
    "TERM=xterm-256color '$work/idle_poll' $seconds '$work/result'; tmux -L $sock wait-for -S idle_done"
tmux -L "$sock" wait-for idle_done

if [ ! -s "$work/result" ]; then
    echo "idle_cpu: the polling program did not report" >&2
    exit 1
fi
read polls cpu wall < "$work/result"
awk -v p="$polls" -v c="$cpu" -v w="$wall" 'BEGIN {
    printf "idle polling: %.2f%% of one core (%.3f s CPU in %.2f s), %d polls, 32000 polls take %.1f s\n",
        100 * c / w, c, w, p, 32000 * w / p
}'
