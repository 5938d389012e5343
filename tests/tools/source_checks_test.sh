#!/usr/bin/env bash
# The source checks on a small tree of their own: a file call above platform/ and a
# screen call in the mailbox engine are each named with file and line, a call only in a
# comment or in an interactive piece is not, and a clean tree passes.
set -uo pipefail
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

put() {   # put FILE TEXT: one source file of the tree
  mkdir -p "$tree/$(dirname "$1")"
  printf '%s\n' "$2" >"$tree/$1"
}

# expect NAME SCRIPT STATUS [TEXT...]: the check's exit status and what it must name
expect() {
  local name=$1 script=$2 want=$3 out status
  shift 3
  out=$(bash "$tools/$script" "$tree" 2>&1)
  status=$?
  [ "$status" -eq "$want" ] || fail "$name: $script exited $status, not $want: $out"
  local text
  for text in "$@"; do
    [[ $out == *"$text"* ]] || fail "$name: $script did not say '$text': $out"
  done
}

put ruvex/core/a.cpp 'int f() { return 0; }   // ::open( in a comment'
put ruvex/mailbox/bmutil/scan.cpp '// show_message( in a comment
int g() { return 1; }'
put ruvex/mailbox/bmutil/display.cpp 'void h() { show_message(s, c, "x"); }'
put faltex/x.cpp 'int k = 0;'
put korvane/y.h '#pragma once'
put ruvex/send/z.cpp 'int z;'
expect "clean tree" check-file-calls.sh 0
expect "clean tree" check-engine-calls.sh 0

put ruvex/core/a.cpp 'int f() {
    return ::open("x", 0);
}'
put korvane/y.h '#include <sys/mman.h>'
expect "file calls" check-file-calls.sh 1 "ruvex/core/a.cpp:2:" "korvane/y.h:1:"

put ruvex/mailbox/bmutil/scan.cpp 'int g() {
    exit_ruvex(1);
}'
put ruvex/send/z.cpp 'void z() { platform::gotoxy(1, 1); }'
expect "screen calls" check-engine-calls.sh 1 "ruvex/mailbox/bmutil/scan.cpp:2:" "ruvex/send/z.cpp:1:"

[ "$failures" -eq 0 ] && echo "source checks: all cases passed"
exit $((failures > 0))
