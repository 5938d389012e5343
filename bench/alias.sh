#!/bin/sh
# Benchmark of alias expansion: a list of 10 names expanded against an alias file of
# 10,000 definitions, the file read from its start for every name (one name is
# unknown, so its read runs to the end). Compared in the same run with one cat of
# the alias file 10 times over, the same amount of reading. Best of five runs of 20
# expansions each. Runs the alias_driver (bench/alias_driver.cpp) of the build
# directory given (default build/release).
set -e
build=${1:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/alias-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

driver="$build/bench/alias_driver"
[ -x "$driver" ] || { echo "alias: $driver missing (build the release preset first)" >&2; exit 1; }

mkdir -p "$work/home" "$work/copy"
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

now() { date +%s.%N; }
: > "$work/t_expand"
: > "$work/t_cp"
for run in 1 2 3 4 5; do
  "$driver" "$work/home" "$src/share/ruvex.msg" "$list" 20 > "$work/out"
  awk '{ print $2 }' "$work/out" >> "$work/t_expand"
  t0=$(now)
  a="$work/home/alias"
  cat "$a" "$a" "$a" "$a" "$a" "$a" "$a" "$a" "$a" "$a" > "$work/copy/all"
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }' >> "$work/t_cp"
done
# Nine aliases, eight with a continuation, and the unknown name: 18 words.
words=$(awk '{ print $3 }' "$work/out")
[ "$words" -eq 18 ] || { echo "alias: $words addresses after expansion, expected 18" >&2; exit 1; }
best() { awk 'NR == 1 || $1 < m { m = $1 } END { printf "%.6f", m }' "$1"; }
te=$(best "$work/t_expand")
tc=$(best "$work/t_cp")
size=$(wc -c < "$work/home/alias")
awk -v e="$te" -v c="$tc" -v s="$size" 'BEGIN {
  printf "alias: 10 names against 10000 definitions (%d bytes): %.1f ms per expansion\n", s, 1000 * e
  printf "alias: cat of the alias file 10 times over %.1f ms; ratio expansion / cat %.1f\n", 1000 * c, (c > 0 ? e / c : 0)
  printf "TABLE\talias expansion, 10 names, 10000 definitions\t%.1f ms\tcat x10 %.1f ms\t%.1f\t-\n", 1000 * e, 1000 * c, (c > 0 ? e / c : 0) }'
