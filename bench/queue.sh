#!/bin/sh
# Benchmark of queueing: ruvex in command-line mode sends one message to
# QUEUE_BENCH_RECIPIENTS recipients (default 100) under packet radio, writing a job
# text file and a work file per recipient; compared in the same run with cp of as
# many small files (two per recipient) in one process. Best of three runs each; the
# run to one recipient is also timed, so the cost per job is seen without start-up.
# Usage: sh bench/queue.sh [build-dir]
build=${1:-build/release}
ruvex=$build/ruvex/ruvex
recipients=${QUEUE_BENCH_RECIPIENTS:-100}
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)

if [ ! -x "$ruvex" ]; then
  echo "queue: no binary at $ruvex" >&2
  exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/queue-bench-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT INT TERM

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b - a }'; }
best() { awk 'NR == 1 || $1 < m { m = $1 } END { printf "%.4f", m }'; }

mkdir -p "$work/home" "$work/mail" "$work/run" "$work/small"
cp "$src/share/ruvex.msg" "$work/home/"
cat > "$work/home/ruvex.rc" <<RC
smtp $work/mail
host hamgate
uucphost uunode
user joe
fullname "Joe Bloggs"
edit vi
uucpcall true
RC
list=$(awk -v n="$recipients" 'BEGIN { for (i = 1; i <= n; i++) printf "op%d@node%d ", i, i % 7 }')
awk 'BEGIN { for (i = 1; i <= 40; i++) print "Line " i " of the weekly net report, seventy characters or so wide." }' \
  > "$work/body"

# The small files for cp: one the size of a job text, one the size of a work file.
i=1
while [ $i -le "$recipients" ]; do
  head -c 3000 /dev/zero | tr '\0' 'x' > "$work/small/$i.txt"
  printf 'node1\r\njoe@hamgate\r\nop1@node1\r\n' > "$work/small/$i.wrk"
  i=$((i + 1))
done

unset MAILDIR MAILBOX EDITOR NAME NODENAME HAMNODENAME RUVEX
: > "$work/t_ruvex"
: > "$work/t_cp"
: > "$work/t_one"
send() {   # $1: queue directory, $2: recipient list
  (cd "$work/run" && HOME="$work/home" SPOOLDIR="$1" "$ruvex" "$2" "Net report" \
     < "$work/body" > /dev/null 2>&1)
}
for run in 1 2 3; do
  rm -rf "$work/queue" "$work/one" "$work/copy"
  mkdir -p "$work/queue" "$work/one" "$work/copy"
  t0=$(now)
  send "$work/one" op1@node1 || { echo "queue: ruvex failed" >&2; exit 1; }
  t1=$(now)
  send "$work/queue" "$list" || { echo "queue: ruvex failed" >&2; exit 1; }
  t2=$(now)
  cp "$work/small/"* "$work/copy/"
  t3=$(now)
  elapsed "$t0" "$t1" >> "$work/t_one"; echo >> "$work/t_one"
  elapsed "$t1" "$t2" >> "$work/t_ruvex"; echo >> "$work/t_ruvex"
  elapsed "$t2" "$t3" >> "$work/t_cp"; echo >> "$work/t_cp"
done

jobs=$(ls "$work/queue" | grep -c '^[0-9]*\.wrk$')
if [ "$jobs" -ne "$recipients" ]; then
  echo "queue: $jobs jobs queued, expected $recipients" >&2
  exit 1
fi
tr=$(best < "$work/t_ruvex")
tc=$(best < "$work/t_cp")
t1=$(best < "$work/t_one")
awk -v r="$tr" -v c="$tc" -v o="$t1" -v n="$recipients" 'BEGIN {
  printf "queue: %d recipients: ruvex %.4f s (one recipient %.4f s; %.3f ms per further job)\n",
         n, r, o, 1000 * (r - o) / (n - 1)
  printf "queue: cp of %d small files %.4f s; ratio ruvex / cp %.1f, without start-up %.1f\n",
         2 * n, c, (c > 0 ? r / c : 0), (c > 0 ? (r - o) / c : 0) }'
