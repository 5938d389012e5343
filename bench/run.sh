#!/bin/sh
# Runs every benchmark script of bench/ (bench/*.sh except this one) against the
# release build given as the first argument. Each script prints its own ratios.
build=${1:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for b in "$here"/*.sh; do
  [ "$(basename "$b")" = run.sh ] && continue
  echo "== $(basename "$b" .sh)"
  sh "$b" "$build" || status=1
done
exit $status
