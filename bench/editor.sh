#!/bin/sh
# Benchmarks of the built-in editor. A 10 MB text file (lines of 20 to 90 characters)
# loaded into the editor and saved unchanged (a synced new file renamed over the old),
# against a cp of it synced as well, pairs in the same process, BENCH_RUNS pairs
# (default 5), with the load and the save shown apart. And the cells stored on the
# screen for one typed character in the middle of a page and for one cursor key,
# against a full repaint of the screen. Runs the editor_driver
# (bench/editor_driver.cpp) of the build directory given; editor_keys.py times the
# same on a real terminal.
set -e
build=${1:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/editor-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

driver="$build/bench/editor_driver"
[ -x "$driver" ] || { echo "editor: $driver missing (build the release preset first)" >&2; exit 1; }

awk 'BEGIN { srand(7); total = 0
  while (total < 10 * 1024 * 1024) {
    n = 20 + int(rand() * 71); line = ""
    while (length(line) < n) line = line "word" int(rand() * 1000) " "
    line = substr(line, 1, n); print line; total += n + 1 } }' > "$work/text"
cp "$work/text" "$work/text.orig"
runs=${BENCH_RUNS:-5}
"$driver" "$src/share/ruvex.msg" file "$work/text" "$runs" > "$work/times"
cmp -s "$work/text" "$work/text.orig" || { echo "editor: the unchanged save changed the file" >&2; exit 1; }
size=$(wc -c < "$work/text")
lines=$(wc -l < "$work/text")
stat() { sort -n | awk '{ v[NR] = $1 } END { printf "%.4f %.4f", v[1], v[int((NR + 1) / 2)] }'; }
set -- $(awk '{ print $1 }' "$work/times" | stat) $(awk '{ print $2 }' "$work/times" | stat) \
  $(awk '{ print $3 }' "$work/times" | stat) $(awk '{ print $4 }' "$work/times" | stat)
awk -v cmin="$1" -v cmed="$2" -v emin="$3" -v emed="$4" -v lmed="$6" -v smed="$8" -v s="$size" -v l="$lines" 'BEGIN {
  printf "editor: %d bytes, %d lines: load and save %.1f ms (load %.1f, save %.1f), cp + fsync %.1f ms (medians); ratio %.1f\n", s, l, 1000 * emed, 1000 * lmed, 1000 * smed, 1000 * cmed, emed / cmed
  printf "TABLE\teditor: load + unchanged save of 10 MB vs cp + fsync\t%.4f / %.4f s\tcp + fsync %.4f / %.4f s\t%.1f (%.1f)\t<= 1.5x, same bytes\n", emin, emed, cmin, cmed, emed / cmed, emin / cmin }'

set -- $("$driver" "$src/share/ruvex.msg" cells)
echo "editor: cells stored for a typed character $1, a cursor key $2, Down $3; a full repaint $4"
printf 'TABLE\teditor: cells per typed character vs repaint\t%s cells\trepaint %s cells\t%s\tthe row\n' "$1" "$4" \
  "$(awk -v a="$1" -v b="$4" 'BEGIN { printf "%.3f", a / b }')"
printf 'TABLE\teditor: cells per cursor key vs repaint\t%s cells\trepaint %s cells\t%s\tstatus digits\n' "$2" "$4" \
  "$(awk -v a="$2" -v b="$4" 'BEGIN { printf "%.3f", a / b }')"
