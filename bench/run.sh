#!/bin/sh
# Runs every benchmark script of bench/ (bench/*.sh except this one) against the
# release build given as the first argument. Each script prints its own ratios.
build=${1:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
# The scripts work in directories of their own: hand them an absolute path.
build=$(cd "$build" && pwd) || { echo "bench: no build directory $1" >&2; exit 1; }
status=0
for b in "$here"/*.sh; do
  [ "$(basename "$b")" = run.sh ] && continue
  echo "== $(basename "$b" .sh)"
  sh "$b" "$build" || status=1
done
exit $status
