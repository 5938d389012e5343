#!/bin/sh
# Stand-in for the UUCP hand-over: records each argument in its own file
# ($RECORD_DIR/arg.1, arg.2, ...), their count, and a copy of the first one's file.
n=0
for a in "$@"; do
    n=$((n + 1))
    printf '%s' "$a" > "$RECORD_DIR/arg.$n"
done
printf '%s' "$n" > "$RECORD_DIR/count"
[ -f "$1" ] && cp "$1" "$RECORD_DIR/message"
exit "${RECORD_STATUS:-0}"
