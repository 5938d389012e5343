#!/bin/sh
# Benchmark of the mailbox scan: a full scan of a mailbox of SCAN_BENCH_MB megabytes
# (default 200) against a cp, a cat and a dd of the same file in the same run, the
# peak memory of the scanning process, and an incremental scan of 1 KB appended
# afterwards. The scan runs in the scan driver of the mailbox tests (ScanDump) of the
# given build; SCAN_BENCH_RUNS (default 3) runs, the best time of each counts.
# Usage: sh bench/scan.sh [build-dir]
build=${1:-build/release}
mb=${SCAN_BENCH_MB:-200}
maxlet=${SCAN_BENCH_MAXLET:-1000000}
driver=$build/tests/ruvex_mailbox_tests

if [ ! -x "$driver" ]; then
  cmake --build "$build" --target ruvex_mailbox_tests >/dev/null 2>&1
fi
if [ ! -x "$driver" ]; then
  echo "scan: no scan driver at $driver" >&2
  exit 1
fi
for tool in python3 awk truncate /usr/bin/time; do
  command -v "$tool" >/dev/null 2>&1 || { echo "scan: needs $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/scan-bench-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT INT TERM

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# Messages of varied size (a few hundred bytes to some tens of kilobytes), with the
# usual header lines, some status lines and some long body lines.
python3 - "$work/mbox" "$mb" "$work/append" <<'EOF'
import random, sys
path, mb, append = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rng = random.Random(7)
words = "alpha beta gamma delta mail radio packet node station relay queue link frame".split()
def message(i):
    lines = ["From user%d@host.example Mon Jan  3 12:30:00 1994" % i,
             "Received: from relay%d by node; Mon, 3 Jan 1994 12:29:00 +0100" % (i % 13),
             "\tvia link %d" % i,
             "From: User %d <user%d@host.example>" % (i, i),
             "To: me@here.example",
             "Date: Mon, %02d Jan 1994 12:%02d:00 +0100" % (1 + i % 28, i % 60),
             "Subject: %s %d" % (" ".join(rng.choice(words) for _ in range(rng.randint(1, 9))), i),
             "Message-Id: <%d@host.example>" % i]
    if i % 3 == 0:
        lines.append("Status: RO")
    if i % 5 == 0:
        lines += ["MIME-Version: 1.0", "Content-Type: text/plain", "Content-Transfer-Encoding: 8bit"]
    lines.append("")
    for _ in range(rng.choice((3, 10, 20, 40, 60))):
        n = rng.choice((0, 5, 12, 12, 12, 40)) if rng.random() > 0.01 else 3000
        lines.append(" ".join(rng.choice(words) for _ in range(n)))
    return ("\n".join(lines) + "\n\n").encode()
pool = [message(i) for i in range(2000)]
target, size, i = mb * 1024 * 1024, 0, 0
with open(path, "wb") as f:
    while size < target:
        m = pool[i % len(pool)]
        f.write(m)
        size += len(m)
        i += 1
with open(append, "wb") as f:
    f.write(b"From new@host.example Tue Jan  4 09:05:00 1994\nFrom: new@host.example\n"
            b"Subject: appended\n\n" + b"x" * 900 + b"\n")
EOF
[ -s "$work/mbox" ] || { echo "scan: could not build the mailbox" >&2; exit 1; }
size=$(wc -c < "$work/mbox")

cat "$work/mbox" >/dev/null   # every run reads from the page cache

# The references: cp and cat of coreutils 9 copy inside the kernel (copy_file_range:
# one copy of the data); dd with 64 KB blocks reads and writes through user space
# (two copies, as a scan that must look at every byte makes). Each run measures all of
# them and the scan one after another, so that the load of a shared machine falls on
# all alike; the best time of each counts.
runs=${SCAN_BENCH_RUNS:-3}
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
timed() {
  t0=$(now); eval "$1"; t1=$(now)
  rm -f "$work/copy"
  elapsed "$t0" "$t1"
}
best_cp= best_cat= best_dd= full= out=
run=0
while [ "$run" -lt "$runs" ]; do
  run=$((run + 1))
  best_cp=$(best "$best_cp" "$(timed "cp '$work/mbox' '$work/copy'")")
  best_cat=$(best "$best_cat" "$(timed "cat '$work/mbox' > '$work/copy'")")
  best_dd=$(best "$best_dd" "$(timed "dd if='$work/mbox' of='$work/copy' bs=64k status=none")")
  # The driver works in a directory of its own under the current one (the bench's).
  this=$(cd "$work" && RUVEX_SCAN_MAILBOX="$work/mbox" RUVEX_SCAN_APPEND="$work/append" \
    RUVEX_SCAN_MAXLET="$maxlet" RUVEX_TEST_FAST=1 \
    /usr/bin/time -v "$driver" --gtest_filter=ScanDump.FromEnvironment 2>&1)
  # The appended message goes again for the next run.
  truncate -s "$size" "$work/mbox"
  t=$(echo "$this" | awk '/^full scan:/ { print $(NF-1) }')
  if [ -z "$t" ]; then
    echo "$this" | tail -20
    echo "scan: the driver did not report its times" >&2
    exit 1
  fi
  [ -z "$out" ] && out=$this
  full=$(best "$full" "$t")
done
messages=$(echo "$out" | awk '/^full scan:/ { print $3 }')
inc=$(echo "$out" | awk '/^incremental scan:/ { print $(NF-1) }')
rss=$(echo "$out" | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }')

ratio() { awk -v s="$1" -v c="$2" 'BEGIN { printf "%.2f", (c > 0 ? s / c : 0) }'; }
echo "mailbox: ${mb} MB, $messages messages, maxlet $maxlet, best of $runs runs"
echo "cp:               ${best_cp} s"
echo "cat > copy:       ${best_cat} s"
echo "dd bs=64k:        ${best_dd} s"
echo "full scan:        ${full} s"
echo "ratio scan/cp:    $(ratio "$full" "$best_cp") (goal <= ~1.5)"
echo "ratio scan/cat:   $(ratio "$full" "$best_cat")"
echo "ratio scan/dd:    $(ratio "$full" "$best_dd")"
awk -v r="$rss" 'BEGIN { printf "peak memory:      %.1f MB (index of the maxlet records plus buffers)\n", r / 1024 }'
awk -v t="$inc" 'BEGIN { printf "incremental scan: %.3f ms for 1 KB appended\n", t * 1000 }'
