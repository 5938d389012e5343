#!/bin/bash
# The full screen on a real terminal (tmux) when things happen to it: a resize (the
# screen follows; below 80 x 24 ruvex says so and waits), L after a stray write to the
# terminal, Backspace across an answer that wrapped onto the next row, control
# characters of a message in the pager, the texts that end ruvex (readable after
# the full screen has gone; a full disk has a script of its own,
# folder_full_disk_tmux_e2e.sh), a system error on the message line, and the start-up
# faults: a mailbox that cannot be read, a start directory without room for a work
# file, a terminal that cannot place the cursor.
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init screen
mbox="$tmp/mail/tester.txt"
write_rc "user tester" "fullname Tester"
prompt=$(text MSG_COMMAND_PROMPT | sed 's/ *$//')
K_COMPOSE=$(key 7); K_SAVE=$(key 6); K_REDRAW=$(key 14); K_QUIT=$(key 19)

message() {   # message FROM SUBJECT BODY (printf format)
  printf 'From %s Mon Mar  3 12:00:00 2025\nFrom: %s\nSubject: %s\n\n' "$1" "$1" "$2"
  printf "$3"
}
fresh_mailbox() {
  {
    message alice@example.org "Controls" 'visible\rHIDDEN\nab\bc rings\a here\n\tone tab\n'
    message bob@example.org "Second" 'nothing special\n'
  } > "$mbox"
}
# tty: the terminal of the pane, for writes behind ruvex's back.
tty_of_pane() { tmux -L "$sock" display -p '#{pane_tty}'; }
resize() { tmux -L "$sock" resize-window -x "$1" -y "$2"; }

# ---- L: a full repaint, whatever was written to the terminal behind ruvex's back ---
fresh_mailbox
start
wait_for "$prompt" 10 || { bad "no main screen"; pane; exit 1; }
printf '\033[5;1HSTRAY-WRITE-STRAY-WRITE' > "$(tty_of_pane)"
wait_for "STRAY-WRITE" 3 || bad "the stray write did not show"
send "$K_REDRAW"
wait_gone "STRAY-WRITE" 3 && ok "L repaints the whole terminal" || { bad "L left the stray write"; pane; }

# ---- resize: the screen follows; too small: the text, then the screen again -------
resize 100 40
wait_row 37 "^$prompt" && ok "prompt on row 37 of 40 after growing" || { bad "prompt not on row 37"; pane; }
row 1 | grep -q "Ruvex 3.21" && ok "status line on row 1" || bad "status line: $(row 1)"
small=$(text MSG_TERMINAL_TOO_SMALL_WAIT | sed 's/^.*%d: //')
resize 70 20
wait_for "$small" 5 && ok "too small: says so" || { bad "no too-small text"; pane; }
tmux -L "$sock" send-keys Down                 # a key while too small waits for later
resize 80 25
wait_row 22 "^$prompt" && ok "prompt on row 22 again" || { bad "prompt not back on row 22"; pane; }
wait_gone "$small" 2 && ok "too-small text gone" || bad "too-small text left on the screen"

# ---- the pager shows control characters as glyphs, tabs still expand ---------------
send Home
send Enter
wait_for "HIDDEN" 5 || { bad "no pager"; pane; }
pane | grep -qF "visible♪HIDDEN" && ok "CR shown as its glyph" || { bad "CR drove the terminal"; pane | grep -F HIDDEN; }
pane | grep -qF "ab◘c rings• here" && ok "BS and BEL shown as glyphs" || { bad "BS or BEL drove the terminal"; pane | grep -F rings; }
pane | grep -qxF "        one tab" && ok "tab expanded" || bad "tab not expanded: $(pane | grep -F 'one tab')"
# The pager follows a resize too: its prompt on the new last row after the next key.
resize 100 40
send Enter
wait_row 40 "^$(text MSG_PAGER_END | sed 's/ *$//')" && ok "pager prompt on row 40 after growing" || { bad "pager prompt not on row 40"; pane; }
resize 80 25
send Enter
wait_row 25 "^$(text MSG_PAGER_END | sed 's/ *$//')" && ok "pager prompt on row 25 again" || { bad "pager prompt not on row 25"; pane; }
send q
wait_for "$prompt" 5 || { bad "pager not left"; pane; }

# ---- Backspace across a wrapped answer: the screen shows what the answer holds -----
to_prompt=$(text MSG_TO_PROMPT | sed 's/ *$//')
send "$K_COMPOSE"
wait_for "$to_prompt" 3 || { bad "no recipient prompt"; pane; }
answer=$(printf 'abcdefghij%.0s' $(seq 1 8))abcdefghi    # 79 characters, the most: wraps
tmux -L "$sock" send-keys -l "$answer"
wait_for "$to_prompt ${answer:0:76}" 3 || { bad "the answer did not fill its row"; pane; }
at=$(pane | grep -nF "$to_prompt " | head -1 | cut -d: -f1)
wait_row $((at + 1)) "^${answer:76:3}\$" 3 || { bad "the answer did not wrap"; pane; }
for _ in $(seq 1 10); do tmux -L "$sock" send-keys BSpace; done
kept=${answer:0:69}
shown_ok() { row "$at" | grep -qxF -- "$to_prompt $kept" && [ -z "$(row $((at + 1)))" ]; }
for _ in $(seq 1 30); do shown_ok && break; sleep 0.1; done
shown_ok && ok "Backspace across the wrap: screen and answer agree" || { bad "the echo and the answer differ"; pane; }
tmux -L "$sock" send-keys Enter Enter          # To, then no Cc
tmux -L "$sock" send-keys -l "Wrapped"
tmux -L "$sock" send-keys Enter
wait_for "$(text MSG_COMPOSE_INTRO | sed 's/%c.*//')" 5 || { bad "no body prompt"; pane; }
line "body"
line "."
for _ in $(seq 1 50); do [ -f "$tmp/queue/1.wrk" ] && break; sleep 0.1; done
[ "$(sed -n 3p "$tmp/queue/1.wrk" 2>/dev/null | tr -d '\r')" = "$kept" ] && ok "the answer sent is the one shown" \
  || bad "recipient sent: $(sed -n 3p "$tmp/queue/1.wrk" 2>&1)"
wait_for "$prompt" 5
send "$K_QUIT"
code=$(wait_exit)
[ "$code" = 0 ] && ok "quit with 0" || bad "exit code $code"

# ---- a system error text goes to the message line ----------------------------------
# (with the real waits: the text stands there for its 3 seconds)
rm -rf "$tmp/queue"
: > "$tmp/queue"                                   # a file where the queue should be
tmux_session "cd '$home' && $(ruvex_command | sed 's/RUVEX_TEST_FAST=1/RUVEX_TEST_SLOW=1/'); echo \$? > '$tmp/exit'"
wait_for "$prompt" 10 || { bad "no main screen (queue run)"; pane; exit 1; }
send "$K_COMPOSE"
line "carol@far.example"
line ""
line "To a file"
wait_for "$(text MSG_COMPOSE_INTRO | sed 's/%c.*//')" 5 || { bad "no body prompt (queue run)"; pane; }
line "body"
line "."
wait_row 24 "queue/1.txt: Not a directory" && ok "system error on the message line" \
  || { bad "system error not on the message line"; pane; }
[ "$(pane | grep -c 'Not a directory')" = 1 ] && ok "and only there" || { bad "system error elsewhere too"; pane; }
send "$K_QUIT"
wait_exit >/dev/null
rm -f "$tmp/queue"
mkdir -p "$tmp/queue"

# ---- texts that end ruvex stay readable after the full screen ----------------------
# (A save to a folder on a full disk is in folder_full_disk_tmux_e2e.sh: it needs root.)
# A hand-over command longer than 256 characters: text 62, exit 1.
write_rc "user tester" "fullname Tester" "start uucp" "uucpcall \"true $(printf 'x%.0s' $(seq 1 250)) \$\""
: > "$tmp/mail/tester"
start
wait_for "$prompt" 10 || { bad "no main screen (uucp run)"; pane; exit 1; }
send "$K_COMPOSE"
line "dave@far.example"
line ""
line "Too long"
wait_for "$(text MSG_COMPOSE_INTRO | sed 's/%c.*//')" 5 || { bad "no body prompt (uucp run)"; pane; }
line "body"
line "."
code=$(wait_exit)
[ "$code" = 1 ] && ok "a too-long hand-over ends with 1" || bad "exit code $code after a too-long hand-over"
wait_for "$(text MSG_UUCP_COMMAND_TOO_LONG | sed 's/\\n$//')" 3 && ok "text 62 readable after the end" || { bad "text 62 lost"; pane; }
write_rc "user tester" "fullname Tester"

# ---- start-up faults --------------------------------------------------------------
# A directory with the mailbox's name, and a mailbox that cannot be opened: said so,
# with the reason, never offered for creation.
create=$(text MSG_CREATE_MAILBOX | sed 's/%s.*//')
rm -f "$mbox"
mkdir "$mbox"
start
code=$(wait_exit)
[ "$code" = 1 ] && ok "a directory as mailbox ends with 1" || bad "exit code $code for a directory as mailbox"
wait_joined "$(printf "$(text MSG_MAILBOX_UNREADABLE)" "$mbox" "Is a directory")" 3 && ok "a directory as mailbox: said so" || { bad "no unreadable text"; pane; }
pane | grep -qF "$create" && bad "a directory offered for creation" || ok "not offered for creation"
rmdir "$mbox"
ln -s "$mbox" "$mbox"                             # opening it never ends: ELOOP
start
code=$(wait_exit)
[ "$code" = 1 ] && ok "an unopenable mailbox ends with 1" || bad "exit code $code for an unopenable mailbox"
wait_joined "$(printf "$(text MSG_MAILBOX_UNREADABLE)" "$mbox" "Too many levels of symbolic links")" 3 && ok "the reason is named" \
  || { bad "no reason for the unopenable mailbox"; pane; }
rm -f "$mbox"
fresh_mailbox

# A start directory where no work file can be made (/proc takes no new file, even
# from root): the directory and the reason, once.
run_dir=/proc start
code=$(wait_exit)
[ "$code" = 1 ] && ok "no work file: exit 1" || bad "exit code $code without a work file"
wait_for "$(printf "$(text MSG_WORK_FILE_NOT_CREATED_IN)" /proc "")" 3 && ok "the directory is named" || { bad "no directory in the text"; pane; }
[ "$(pane | grep -cF "$(text MSG_WORK_FILE_NOT_CREATED)")" = 0 ] && [ "$(pane | grep -cF "$(printf "$(text MSG_WORK_FILE_NOT_CREATED_IN)" /proc "")")" = 1 ] \
  && ok "said once" || { bad "said more than once"; pane; }

# TERM=dumb: the terminal cannot show the full screen.
tmux_session "cd '$home' && TERM=dumb $(ruvex_command); echo \$? > '$tmp/exit'"
code=$(wait_exit)
[ "$code" = 1 ] && ok "TERM=dumb ends with 1" || { bad "exit code $code under TERM=dumb"; pane; }
wait_for "$(printf "$(text MSG_TERMINAL_NO_CURSOR)" dumb)" 3 && ok "TERM=dumb: said so" || { bad "no text under TERM=dumb"; pane; }

exit $fail
