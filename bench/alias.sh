#!/bin/sh
# Benchmark of alias expansion: ruvex in command-line mode sends one message to a
# list of 10 names against an alias file of 10,000 definitions (the file is read
# from its start for every name; one name is unknown, so its read runs to the end).
# The same send to the expanded addresses without an alias file is timed in the same
# run, so the difference is the expansion; cp of the alias file 10 times is the reference. Best of three runs.
# Usage: sh bench/alias.sh [build-dir]
build=${1:-build/release}
build=$(cd "$build" 2>/dev/null && pwd) || { echo "alias: no build directory $1" >&2; exit 1; }
ruvex=$build/ruvex/ruvex
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)

if [ ! -x "$ruvex" ]; then
  echo "alias: no binary at $ruvex" >&2
  exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/alias-bench-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT INT TERM

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b - a }'; }
best() { awk 'NR == 1 || $1 < m { m = $1 } END { printf "%.4f", m }'; }

mkdir -p "$work/home" "$work/plain" "$work/mail" "$work/run" "$work/copy"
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
cp "$work/home/ruvex.msg" "$work/home/ruvex.rc" "$work/plain/"
awk 'BEGIN {
  print "# ten thousand definitions, every tenth with a continuation line"
  for (i = 1; i <= 10000; i++) {
    printf "member%05d op%d@node%d\r\n", i, i, i % 7
    if (i % 10 == 0) printf "   extra%d@node%d\r\n", i, i % 5
  }
}' > "$work/home/alias"
# Nine names spread over the file (the last near its end) and one unknown name.
list="MEMBER01000 member02000 member03000 member04000 member05000 member06000"
list="$list member07000 member08000 member09999 nobody@else"
# The same addresses written out, for the send without an alias file.
expanded=$(awk 'BEGIN {
  for (n = 1000; n <= 8000; n += 1000) printf "op%d@node%d extra%d@node%d ", n, n % 7, n, n % 5
  printf "op9999@node%d nobody@else", 9999 % 7 }')
echo "one line" > "$work/body"

unset MAILDIR MAILBOX EDITOR NAME NODENAME HAMNODENAME RUVEX
: > "$work/t_alias"
: > "$work/t_plain"
: > "$work/t_cp"
send() {   # $1: home directory, $2: queue directory, $3: recipient list
  (cd "$work/run" && HOME="$1" SPOOLDIR="$2" "$ruvex" "$3" "Bench" \
     < "$work/body" > "$work/out" 2>&1)
}
for run in 1 2 3; do
  rm -rf "$work/q1" "$work/q2"
  mkdir -p "$work/q1" "$work/q2"
  t0=$(now)
  send "$work/home" "$work/q1" "$list" || { echo "alias: ruvex failed" >&2; cat "$work/out" >&2; exit 1; }
  t1=$(now)
  send "$work/plain" "$work/q2" "$expanded" || { echo "alias: ruvex failed" >&2; cat "$work/out" >&2; exit 1; }
  t2=$(now)
  for i in 1 2 3 4 5 6 7 8 9 10; do cp "$work/home/alias" "$work/copy/$i"; done
  t3=$(now)
  elapsed "$t0" "$t1" >> "$work/t_alias"; echo >> "$work/t_alias"
  elapsed "$t1" "$t2" >> "$work/t_plain"; echo >> "$work/t_plain"
  elapsed "$t2" "$t3" >> "$work/t_cp"; echo >> "$work/t_cp"
done

# Nine aliases with one continuation each on the tenth definitions, one unknown name:
# 9 + 8 continuation addresses (member09999 has none) + 1 = 18 jobs.
jobs=$(ls "$work/q1" | grep -c '^[0-9]*\.wrk$')
if [ "$jobs" -ne 18 ]; then
  echo "alias: $jobs jobs queued, expected 18" >&2
  exit 1
fi
ta=$(best < "$work/t_alias")
tp=$(best < "$work/t_plain")
tc=$(best < "$work/t_cp")
size=$(wc -c < "$work/home/alias")
awk -v a="$ta" -v p="$tp" -v c="$tc" -v s="$size" 'BEGIN {
  printf "alias: 10 names, 10000 definitions (%d bytes): send %.4f s, without alias file %.4f s\n", s, a, p
  printf "alias: expansion about %.1f ms\n", 1000 * (a - p)
  printf "alias: cp of the alias file 10 times %.4f s; ratio send / cp %.1f\n", c, (c > 0 ? a / c : 0) }'
