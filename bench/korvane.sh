#!/bin/sh
# Benchmark of korvane: joins a posting of about KORVANE_BENCH_MB megabytes (default
# 500) of uuencoded parts in CR LF mail messages, even parts first, and compares its
# time with reading the input twice with cat in the same run, and with cat reading it
# twice and writing one copy (the least I/O of a join); reports its peak memory.
# Usage: sh bench/korvane.sh [build-dir]
build=${1:-build/release}
korvane=$build/korvane/korvane
mb=${KORVANE_BENCH_MB:-500}
parts=${KORVANE_BENCH_PARTS:-200}

if [ ! -x "$korvane" ]; then
  echo "korvane: no binary at $korvane" >&2
  exit 1
fi
for tool in uuencode awk /usr/bin/time; do
  command -v "$tool" >/dev/null 2>&1 || { echo "korvane: needs $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-bench-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT INT TERM

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# uuencoding makes 61 characters of 45 bytes; the headers add little.
bytes=$((mb * 1024 * 1024 / 62 * 45))
lines=$((bytes / 45 + 3))
per_part=$(( (lines + parts - 1) / parts ))
head -c "$bytes" /dev/urandom | uuencode bench.bin | awk -v per="$per_part" -v total="$parts" \
  -v odd="$work/odd" -v even="$work/even" '
  (NR - 1) % per == 0 {
    n = int((NR - 1) / per) + 1
    out = (n % 2) ? odd : even
    printf "From: poster@example.org\r\nSubject: bench.bin - Part %d/%d\r\n\r\n", n, total > out
  }
  { printf "%s\r\n", $0 > out }
  NR % per == 0 { printf "\r\n-- \r\nposter\r\n\r\n" > out }'
cat "$work/even" "$work/odd" > "$work/post.txt"
rm -f "$work/even" "$work/odd"
size=$(wc -c < "$work/post.txt")

cat "$work/post.txt" > /dev/null  # warm the cache for both contenders
t0=$(now)
cat "$work/post.txt" > /dev/null
cat "$work/post.txt" > /dev/null
t1=$(now)
cat "$work/post.txt" > /dev/null
cat "$work/post.txt" > "$work/copy.txt"
t2=$(now)
rm -f "$work/copy.txt"
/usr/bin/time -f "%M" -o "$work/rss" "$korvane" "$work/post.txt" > "$work/log"
status=$?
t3=$(now)
if [ "$status" -ne 0 ] || ! grep -q "wrote .* lines for part $parts" "$work/log"; then
  echo "korvane: run failed (status $status)" >&2
  tail -3 "$work/log" >&2
  exit 1
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
cat_time=$(elapsed "$t0" "$t1")
copy_time=$(elapsed "$t1" "$t2")
korvane_time=$(elapsed "$t2" "$t3")
echo "input: $size bytes in $parts parts"
echo "korvane: ${korvane_time}s"
echo "cat twice: ${cat_time}s  ratio: $(ratio "$korvane_time" "$cat_time") (goal <= about 2)"
echo "cat twice, once into a copy: ${copy_time}s  ratio: $(ratio "$korvane_time" "$copy_time")"
echo "korvane peak memory: $(cat "$work/rss") KB"
