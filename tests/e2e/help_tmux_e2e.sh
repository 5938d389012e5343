#!/bin/bash
# The help screen (? and F1) and the information screen (i) of the built ruvex on an
# 80 x 25 terminal: their rows as laid out, leaving only by Enter or the space bar, and
# the main screen drawn again afterwards.
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init help
write_rc "user tester" "fullname Tester" "help 0"
printf 'From a@example.org Mon Mar  3 12:00:00 2025\nFrom: a@example.org\nSubject: Only one\n\nBody.\n' \
  > "$tmp/mail/tester.txt"
K_INFO=$(key 23)

plain() { text "$1" | sed 's/\\002//g'; }
trim() { sed 's/^ *//; s/ *$//'; }

start
wait_for "Command:" 10 || { bad "no main screen"; pane; exit 1; }

for open_key in "?" F1; do
  send "$open_key"
  wait_for "$(plain 146)" 5 || { bad "$open_key: no help screen"; pane; continue; }
  for pair in 1:146 3:147 4:148 7:176 12:155 13:177 14:207 22:247; do
    r=${pair%%:*}; n=${pair#*:}
    wait_until '[ "$(row "$r" | trim)" = "$(plain "$n" | trim)" ]' && ok "$open_key: row $r text $n" \
      || bad "$open_key: row $r is '$(row "$r")', want text $n"
  done
  for pair in 16:156 20:160; do
    r=${pair%%:*}; n=${pair#*:}
    wait_until '[ "$(row "$r" | trim)" = "$(plain "$n")" ]' && ok "$open_key: row $r centred text $n" \
      || bad "$open_key: row $r is '$(row "$r")'"
  done
  wait_until 'row 25 | grep -qF "$(text MSG_PRESS_TO_GO_ON)"' && ok "$open_key: continue prompt on row 25" || bad "no continue prompt: $(row 25)"
  send x
  send Escape
  pane | grep -qF "$(plain 146)" && ok "$open_key: x and Escape leave the help on display" \
    || bad "$open_key: help left by another key"
  if [ "$open_key" = "?" ]; then send Enter; else send Space; fi
  wait_for "Command:" 5 && row 1 | grep -qF "Mailbox tester" && ok "$open_key: main screen redrawn" \
    || { bad "$open_key: no main screen after the help"; pane; }
done

send "$K_INFO"
# The status line of the main screen names the version too: the information screen
# is there when its own rows are.
wait_until '[ "$(row 2)" = "                           Ruvex 3.21" ]' && ok "banner on row 2 at column 28" || bad "row 2: '$(row 2)'"
wait_until '[ "$(row 9 | trim)" = "$(text MSG_NOTICE_1)" ]' && ok "notice from row 9" || bad "row 9: '$(row 9)'"
wait_until '[ "$(row 20 | trim)" = "$(text MSG_NOTICE_9)" ]' && ok "notice to row 20" || bad "row 20: '$(row 20)'"
send q
pane | grep -qF "$(text MSG_NOTICE_1)" && ok "q leaves the information screen on display" || bad "information screen left by q"
send Space
wait_for "Command:" 5 && ok "main screen after the information screen" || { bad "no main screen"; pane; }
wait_for "Only one" && ok "index drawn again" || bad "no index after the information screen"

send "$(key 19)"
code=$(wait_exit)
[ "$code" = 0 ] && ok "quit" || bad "exit code $code"
exit $fail
