#!/bin/sh
# Runs every benchmark of bench/ (the *.py scripts and the *.sh scripts but this one)
# against the release build given as the first argument, shows what each prints, and
# ends with one table: the lines a benchmark marks "TABLE" (work, ruvex, reference,
# ratio, goal and, where there is one, the peer programs, separated by tabs); a script
# without such lines gives its ratio lines.
# BENCH_RUNS sets the pairs per figure (default 5), BENCH_LARGE=1 adds the 1 GB mailbox,
# BENCH_HUGE=1 the 5 GB one.
build=${1:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
# The scripts work in directories of their own: hand them an absolute path.
build=$(cd "$build" && pwd) || { echo "bench: no build directory $1" >&2; exit 1; }
out=$(mktemp "${TMPDIR:-/tmp}/bench-table-XXXXXX") || exit 1
trap 'rm -f "$out" "$out.one"' EXIT INT TERM
status=0
for b in "$here"/*.py "$here"/*.sh; do
  name=$(basename "$b")
  case "$name" in run.sh|benchlib.py|driver.py) continue ;; esac
  echo "== ${name%.*}"
  case "$name" in
    *.py) python3 "$b" "$build" > "$out.one" 2>&1 || status=1 ;;
    *) sh "$b" "$build" > "$out.one" 2>&1 || status=1 ;;
  esac
  grep -v '^TABLE	' "$out.one"
  if grep -q '^TABLE	' "$out.one"; then
    grep '^TABLE	' "$out.one" | cut -f2- >> "$out"
  else
    grep -i 'ratio' "$out.one" | sed 's/$/	-	-	-	-/' >> "$out"
  fi
done
echo
echo "== table (times: min / median of the pairs; ratio: of the medians, of the mins in brackets)"
awk -F'\t' 'BEGIN { printf "%-58s | %-30s | %-34s | %-12s | %-20s | %s\n", "work", "ruvex", "reference", "ratio", "goal", "peers"
                    print "-----------------------------------------------------------+--------------------------------+------------------------------------+--------------+----------------------+-----------" }
            { printf "%-58s | %-30s | %-34s | %-12s | %-20s | %s\n", $1, $2, $3, $4, $5, ($6 == "" ? "-" : $6) }' "$out"
exit $status
