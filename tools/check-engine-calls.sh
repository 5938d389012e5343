#!/usr/bin/env bash
# The mailbox and send engine neither draws nor ends the program: outside the
# interactive pieces (the pager, the composer's dialogue, the editor, the queue list)
# the sources of ruvex/mailbox/ and ruvex/send/ (comments left out) call no screen,
# key or line-input function and not exit_ruvex; they return an Outcome that the
# commands show.
# Usage: tools/check-engine-calls.sh [SOURCE_DIR]   (default: the tree this script is in)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/source-walk.sh"
cd "${1:-$here/..}"

# The interactive pieces, which talk to the user themselves.
interactive=$(cat <<'LIST'
ruvex/mailbox/bmutil/display.cpp
ruvex/send/notepad/*
ruvex/send/queue_list.cpp
ruvex/send/send/compose.cpp
ruvex/send/send/report.cpp
ruvex/send/send/mime.cpp
LIST
)

# The screen, key and line-input calls of ruvex_base (tcutil.h, maxgets.h) and of
# platform/'s console and screen, and the way out.
ui='exit_ruvex|show_message|show_centered|put_text|put_colored|say_colored|clear_to_end'
ui+='|wait_for_continue|wait_for_key|wait_for_key_or_resize|read_key|get_line|wait_seconds'
ui+='|normal_cursor|insert_cursor|ring_bell'
console='gotoxy|clreol|clrscr|con_write|cputs|cprintf|putch|textattr|textcolor|window|getch'
call_re="(^|[^[:alnum:]_.>:])($ui)[[:space:]]*\\(|platform::($console)[[:space:]]*\\(|\\bscreen_valid\\b"

listed() {   # is $1 matched by a pattern of the list $2?
  local pattern
  while IFS= read -r pattern; do
    [ -n "$pattern" ] || continue
    # shellcheck disable=SC2053
    [[ $1 == $pattern ]] && return 0
  done <<<"$2"
  return 1
}

is_interactive() { listed "$1" "$interactive"; }

status=0
walk_sources check-engine-calls is_interactive -e "$call_re" -- ruvex/mailbox ruvex/send || status=1
if [ "$status" -ne 0 ]; then
  echo "check-engine-calls: return an Outcome (ruvex/core/outcome.h) and let the command in core/tcmain/ show it" >&2
fi
exit "$status"
