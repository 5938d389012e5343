#!/bin/sh
# Forward of a 10 MB message and a reply with quote to it, each into the packet-radio
# queue, against a cp of the message in the same run. Runs the reply_driver
# (bench/reply_driver.cpp) of the build directory given (default build/release).
# REPLY_MB sets the size.
set -e
build=${1:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
# The driver runs in a directory of its own: the build directory as an absolute path.
build=$(cd "$build" && pwd) || { echo "reply: no build directory $1" >&2; exit 1; }
src=$(cd "$here/.." && pwd)
mb=${REPLY_MB:-10}
work=$(mktemp -d "${TMPDIR:-/tmp}/reply-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

driver="$build/bench/reply_driver"
[ -x "$driver" ] || { echo "reply: $driver missing (build the release preset first)" >&2; exit 1; }

python3 - "$work/mbox" "$mb" <<'PY'
import sys
path, mb = sys.argv[1], int(sys.argv[2])
line = "Line of a long report, about as wide as the lines of ordinary mail.\r\n"
with open(path, "w", newline="") as f:
    f.write("From pat@far Mon Jan  3 12:30:00 1994\r\nFrom: Pat <pat@far>\r\n"
            "Subject: report\r\nMessage-Id: <1@far>\r\nStatus: RO\r\n\r\n")
    while f.tell() < mb * 1000000:
        f.write(line)
    f.write("From b@x Mon Jan  3 12:31:00 1994\r\nFrom: b@x\r\nSubject: small\r\n\r\nx\r\n")
PY

now() { date +%s.%N; }
mkdir -p "$work/queue" "$work/run"
cd "$work"
cp mbox warm && rm warm
best_cp=""
for run in 1 2 3; do
    t0=$(now); cp mbox mbox.cp; t1=$(now); rm mbox.cp
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
    best_cp=$(awk -v a="$best_cp" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
done
"$driver" "$work/mbox" "$src/share/ruvex.msg" "$work/queue" "$work/run" > "$work/times"
jobs=$(ls "$work/queue" | grep -c '^[0-9]*\.wrk$' || true)
[ "$jobs" -eq 2 ] || { echo "reply: $jobs jobs queued, expected 2" >&2; exit 1; }
awk -v cp="$best_cp" -v mb="$mb" '
    { t[$1] = $2 }
    END {
        printf "reply: cp of the %d MB message %.3f s\n", mb, cp
        printf "reply: forward %.3f s (ratio %.1f), reply with quote %.3f s (ratio %.1f)\n",
               t["forward"], t["forward"] / cp, t["reply"], t["reply"] / cp
        printf "TABLE\tforward of a %d MB message into the queue\t%.3f s\tcp %.3f s\t%.1f\t-\n",
               mb, t["forward"], cp, t["forward"] / cp
        printf "TABLE\treply with quote to a %d MB message\t%.3f s\tcp %.3f s\t%.1f\t-\n",
               mb, t["reply"], cp, t["reply"] / cp
    }' "$work/times"
