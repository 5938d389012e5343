#!/bin/bash
# An MMDF mailbox on a real terminal (tmux): each message stands between its own
# markers, and the index lists the messages only; the marker that closes the last one
# is no entry of its own. A message appended while ruvex is idle joins them, and a
# write-back leaves a box that Python's mailbox module reads message for message.
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init mmdf
mbox="$tmp/mail/tester"
write_rc "user tester" "fullname Tester" "help 0" "start uucp" "SOH-UUCP mmdf" "delete-unread 1"

message() {   # message FROM SUBJECT
  printf '\001\001\001\001\n'
  printf 'From: %s\nSubject: %s\nDate: Mon, 3 Mar 2025 12:00:00 +0000\n\nBody of %s.\n' "$1" "$2" "$2"
  printf '\001\001\001\001\n'
}
{ message alice@example.org "First"; message bob@example.org "Second"; } > "$mbox"

start
if wait_for "Ruvex 3.21" 10; then ok "main screen"; else bad "no main screen"; pane; exit 1; fi
wait_row 1 "2 messages" && ok "status line counts 2" || bad "status line: $(row 1)"
unknown=$(text MSG_UNKNOWN_SENDER)
pane | grep -qF "$unknown" && bad "a marker shows as an entry: $(pane | grep -F "$unknown")" || ok "no entry for the closing marker"
row 5 | grep -qF "Second" && ok "the last message in the last row" || bad "row 5: $(row 5)"

message carol@example.org "Third" >> "$mbox"
wait_row 1 "3 messages" 20 && ok "appended message joins the index" || bad "after new mail: $(row 1)"
row 6 | grep -qF "Third" && ok "the new message in its row" || bad "row 6: $(row 6)"
pane | grep -qF "$unknown" && bad "a marker shows as an entry after new mail" || ok "still no marker entry"

send "$(key 1)"   # delete the first
wait_until "row 4 | grep -q '^.D'" 5 && ok "first message marked deleted" || bad "row 4: $(row 4)"
send "$(key 18)"  # quit with write-back
wait_exit >/dev/null || { bad "ruvex did not end"; pane; }
python3 - "$mbox" <<'PY' && ok "Python reads the two kept messages" || bad "Python: $(cat "$mbox" | od -c | head -20)"
import mailbox, sys
subjects = [m["Subject"] for m in mailbox.MMDF(sys.argv[1])]
sys.exit(0 if subjects == ["Second", "Third"] else print(subjects) or 1)
PY
exit $fail
