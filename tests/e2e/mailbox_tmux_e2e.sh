#!/bin/bash
# The main screen of the built ruvex on a real terminal (tmux): open a small mailbox,
# move, tag, mark deleted, search, quit without writing back (the mailbox stays byte
# for byte the same); and mail appended by another process appears while it is idle.
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init mailbox
mbox="$tmp/mail/tester.txt"
write_rc "user tester" "fullname Tester" "help 0"

# The command letters, by their positions in the catalogue's command-key list.
K_DELETE=$(key 1); K_NEXT_UNREAD=$(key 12); K_TAG=$(key 15)
K_QUIT_NO_WRITE=$(key 19); K_DOS=$(key 21); K_SEARCH=$(key 26)

message() {   # message FROM SUBJECT STATUS
  printf 'From %s Mon Mar  3 12:00:00 2025\n' "$1"
  printf 'From: %s\nSubject: %s\nDate: Mon, 3 Mar 2025 12:00:00 +0000\n' "$1" "$2"
  [ -n "$3" ] && printf 'Status: %s\n' "$3"
  printf '\nBody of %s.\n\n' "$2"
}
{
  message "alice@example.org" "Hello there" RO
  message "Bob Builder <bob@example.org>" "Weather report" RO
  message "carol@example.org (Carol C)" "Free lunch" ""
  message "dave@example.org" "Meeting notes" RO
} > "$mbox"
cp "$mbox" "$tmp/mbox.orig"

# Row of the index that shows message number N (rows 4 to 13 on 25 rows).
row_of() { pane | sed -n '4,13p' | grep -E "^...[ ]*$1 " | head -1; }
status_of() {   # the three status letters of message N
  row_of "$1" | cut -c1-3
}

# --- open, move, tag, delete-mark, search, quit without write-back ---
start
if wait_for "Ruvex 3.21" 10; then ok "main screen"; else bad "no main screen"; pane; exit 1; fi
# The rest of the first screen may still be on its way.
wait_row 1 "4 messages" && ok "status line counts 4" || { bad "status line: $(row 1)"; }
wait_until 'row_of 2 | grep -q "Bob Builder"' && ok "sender name from angle form" || bad "row of 2: $(row_of 2)"
wait_until 'row_of 3 | grep -q "Carol C"' && ok "sender name from comment form" || bad "row of 3: $(row_of 3)"
wait_until '[ "$(status_of 3)" = "  N" ]' && ok "unread message shows N" || bad "status of 3: '$(status_of 3)'"
wait_for "Command:" && ok "prompt" || bad "no prompt"

send Down
send "$K_TAG"                                   # tags 2, selection on 3
wait_until '[ "$(status_of 2)" = "T  " ]' && ok "tag" || bad "tag: '$(status_of 2)'"
send Home
send "$K_SEARCH"
wait_for "Search" 3 || bad "no search box"
send -l "meet"
send Enter                                      # finds 4 from 1 on
send "$K_TAG"
wait_until '[ "$(status_of 4)" = "T  " ]' && ok "search found 4 and tag took it" || bad "search/tag: '$(status_of 4)'"
[ "$(status_of 1)" = "   " ] && ok "search left 1 alone" || bad "status of 1: '$(status_of 1)'"

send "$K_DELETE"                                # works on the tagged 2 and 4
wait_until '[ "$(status_of 2)" = " D " ]' && ok "delete marks 2" || bad "delete 2: '$(status_of 2)'"
wait_until '[ "$(status_of 4)" = " D " ]' && ok "delete marks 4" || bad "delete 4: '$(status_of 4)'"

send Home
send "$K_NEXT_UNREAD"                           # 3 is the unread one
send "$K_DELETE"                                # unread, delete-unread off: refused
wait_for "Message not read yet." 3 && ok "unread message is not deleted" || bad "no refusal text"
[ "$(status_of 3)" = "  N" ] && ok "3 stays" || bad "status of 3 after delete: '$(status_of 3)'"

send z
wait_for "Unknown command" 3 && ok "unknown key" || bad "no unknown-command text"

# The shell with an empty answer: its prompt names Ruvex on one line, the path and
# ">" on the next.
send "$K_DOS"
send Enter
if wait_for "(Ruvex active)" 5; then ok "shell prompt names Ruvex"; else bad "no Ruvex shell prompt"; pane; fi
wait_for "$home>" && ok "shell prompt shows the path" || bad "no path in the shell prompt"
send -l "exit"
send Enter
wait_for "Press Enter" 5 && ok "continue prompt after the shell" || bad "no continue prompt"
send Enter
wait_for "Command:" 5 && ok "main screen again" || bad "no main screen after the shell"

send "$K_QUIT_NO_WRITE"
code=$(wait_exit)
[ "$code" = 0 ] && ok "quit without write-back ends with 0" || { bad "exit code $code"; pane; }
cmp -s "$mbox" "$tmp/mbox.orig" && ok "mailbox unchanged" || bad "mailbox changed"

# --- new mail from another process appears while idle ---
start
wait_for "4 messages" 10 || { bad "no main screen for the new-mail run"; pane; exit 1; }
message "eve@example.org" "Late arrival" "" >> "$mbox"
if wait_for "Late arrival" 40; then ok "new mail appears"; else bad "new mail did not appear"; pane; fi
wait_row 1 "5 messages" && ok "status line counts 5" || bad "status line after new mail: $(row 1)"
send "$K_QUIT_NO_WRITE"
code=$(wait_exit)
[ "$code" = 0 ] && ok "second run ends with 0" || bad "second exit code $code"

exit $fail
