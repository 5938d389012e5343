#!/bin/sh
# Write-back of a 200 MB mailbox with a few messages deleted against a cp of the same
# file in the same run, and the time to open the last message of that mailbox against
# the first (one seek each). Builds bench/writeback_driver.cpp against the libraries of
# the build directory given (default build/release). WRITEBACK_MB sets the size.
set -e
build=${1:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
mb=${WRITEBACK_MB:-200}
work=$(mktemp -d "${TMPDIR:-/tmp}/writeback.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

for lib in "$build/ruvex/libruvexlib.a" "$build/platform/libplatform.a"; do
    [ -f "$lib" ] || { echo "writeback: $lib missing (build the release preset first)" >&2; exit 1; }
done
g++ -std=c++20 -O2 -I"$src" "$here/writeback_driver.cpp" "$build/ruvex/libruvexlib.a" \
    "$build/platform/libplatform.a" $(pkg-config --libs ncursesw 2>/dev/null || echo -lncursesw) \
    -o "$work/driver"

python3 - "$work/mbox" "$mb" <<'PY'
import sys
path, mb = sys.argv[1], int(sys.argv[2])
body = "".join("Line %03d of a message body that is long enough to look like mail.\n" % i for i in range(50))
with open(path, "w") as f:
    n = 0
    while f.tell() < mb * 1000000:
        n += 1
        f.write("From user%d@example.org Mon Jan  3 12:30:00 1994\nFrom: user%d@example.org\n"
                "Subject: message %d\nDate: Mon, 03 Jan 1994 12:30:00 +0100\n%s\n%s"
                % (n, n, n, "Status: RO\n" if n % 2 else "", body))
PY

now() { date +%s.%N; }
cd "$work"
cp mbox warm && rm warm                       # the same cache state for both
t0=$(now); cp mbox mbox.cp; sync mbox.cp; t1=$(now)
rm mbox.cp
wb=$("$work/driver" "$work/mbox" "$src/share/ruvex.msg" writeback | awk '/^writeback/ {print $2}')
t2=$(now); sync mbox; t3=$(now)
"$work/driver" "$work/mbox" "$src/share/ruvex.msg" open > "$work/open"
awk -v c0="$t0" -v c1="$t1" -v wb="$wb" -v s0="$t2" -v s1="$t3" -v mb="$mb" 'BEGIN {
    cp = c1 - c0; w = wb + (s1 - s0)
    printf "write-back of %d MB: %.2f s, cp (with sync): %.2f s, ratio %.2f\n", mb, w, cp, w / cp
}'
awk '/^open/ { t[$2] = $3; order[++n] = $2 }
     END { printf "open message %s: %.2f ms, message %s: %.2f ms, ratio %.2f\n",
                  order[1], 1000 * t[order[1]], order[2], 1000 * t[order[2]], t[order[2]] / t[order[1]] }' "$work/open"
