#!/bin/sh
# Benchmark of the mailbox scan: a full scan of a mailbox of SCAN_BENCH_MB megabytes
# (default 200) against a cp of the same file in the same run, the peak memory of the
# scanning process, and an incremental scan of 1 KB appended afterwards. The scan runs
# in the scan driver of the mailbox tests (ScanDump) of the given build.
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
for tool in python3 awk /usr/bin/time; do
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

cat "$work/mbox" >/dev/null   # both runs read from the page cache
best_cp=
for run in 1 2; do
  t0=$(now); cp "$work/mbox" "$work/copy"; t1=$(now)
  t=$(elapsed "$t0" "$t1")
  rm -f "$work/copy"
  best_cp=$(awk -v a="$best_cp" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
done

# cp (and cat) copy inside the kernel (copy_file_range); dd with 64 KB blocks reads
# and writes through user space as the scan must.
t0=$(now); dd if="$work/mbox" of="$work/copy" bs=64k status=none; t1=$(now)
dd_t=$(elapsed "$t0" "$t1")
rm -f "$work/copy"

out=$(cd "$work" && RUVEX_SCAN_MAILBOX="$work/mbox" RUVEX_SCAN_APPEND="$work/append" \
  RUVEX_SCAN_MAXLET="$maxlet" RUVEX_TEST_FAST=1 \
  /usr/bin/time -v "$driver" --gtest_filter=ScanDump.FromEnvironment 2>&1)
full=$(echo "$out" | awk '/^full scan:/ { print $(NF-1) }')
messages=$(echo "$out" | awk '/^full scan:/ { print $3 }')
inc=$(echo "$out" | awk '/^incremental scan:/ { print $(NF-1) }')
rss=$(echo "$out" | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }')
if [ -z "$full" ] || [ -z "$inc" ]; then
  echo "$out" | tail -20
  echo "scan: the driver did not report its times" >&2
  exit 1
fi

echo "mailbox: ${mb} MB, $messages messages, maxlet $maxlet"
echo "cp:               ${best_cp} s"
echo "full scan:        ${full} s"
echo "dd bs=64k:        ${dd_t} s"
awk -v s="$full" -v c="$best_cp" 'BEGIN { printf "ratio scan/cp:    %.2f (goal <= ~1.5)\n", (c > 0 ? s / c : 0) }'
awk -v s="$full" -v c="$dd_t" 'BEGIN { printf "ratio scan/dd:    %.2f\n", (c > 0 ? s / c : 0) }'
awk -v r="$rss" 'BEGIN { printf "peak memory:      %.1f MB (index of the maxlet records plus buffers)\n", r / 1024 }'
awk -v t="$inc" 'BEGIN { printf "incremental scan: %.3f ms for 1 KB appended\n", t * 1000 }'
