#!/bin/bash
# Change folder and the queue list of the built ruvex on an 80 x 25 terminal: the
# folder list on the message line, opening another mailbox, the write-back question
# when changes are pending, C switching the transport, and removing queued jobs.
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init folders
write_rc "user tester" "fullname Tester" "help 0"
K_FOLDER=$(key 11); K_FOLDER_TRANSPORT=$(key 20); K_QUEUE=$(key 9); K_DELETE=$(key 1)
message() {   # message FROM SUBJECT EOL
  printf "From %s Mon Mar  3 12:00:00 2025$3From: %s$3Subject: %s$3Status: RO$3$3Body.$3$3" "$1" "$1" "$2"
}
{ message a@example.org "Ham one" '\r\n'; message b@example.org "Ham two" '\r\n'; } > "$tmp/mail/tester.txt"
message c@example.org "Other folder" '\r\n' > "$tmp/mail/other.txt"
message d@example.org "Uucp box" '\n' > "$tmp/mail/tester"
for n in 5 7; do
  printf 'host%s\r\nsender%s@ham.example\r\nrcpt%s@far\r\n' $n $n $n > "$tmp/queue/$n.wrk"
  printf 'job text\r\n' > "$tmp/queue/$n.txt"
done
: > "$tmp/queue/7.lck"

start
wait_for "2 messages" 10 || { bad "no main screen"; pane; exit 1; }

send "$K_FOLDER"
send Enter
row 24 | grep -qF "$(text MSG_FOLDER_LIST)other tester" && ok "folder list on the message line" || bad "folder list: '$(row 24)'"
send "$K_FOLDER"
line "other"
wait_for "Other folder" 5 && row 1 | grep -qF "Mailbox other: 1 message" && ok "other mailbox opened" \
  || { bad "other mailbox: $(row 1)"; pane; }

send "$K_FOLDER"
line "tester"
wait_for "Ham two" 5 || bad "back to tester"
send "$K_DELETE"
send "$K_FOLDER"
line "other"
wait_for "$(text MSG_WRITE_BACK_CHANGES | sed "s/ *$//")" 5 && ok "write-back question" || { bad "no write-back question"; pane; }
send y
wait_for "Other folder" 5 && ok "written back, other opened" || { bad "after yes"; pane; }
grep -q "Ham one" "$tmp/mail/tester.txt" && bad "deleted message still in tester.txt" || ok "tester.txt written back"

send "$K_FOLDER_TRANSPORT"
line "tester"
wait_for "Uucp box" 5 && row 1 | grep -qF "$(text MSG_TRANSPORT_UUCP)" && ok "C: the UUCP mailbox tester." || { bad "C: $(row 1)"; pane; }

send "$K_QUEUE"
wait_for "$(text MSG_QUEUE_REMOVE_PROMPT)" 5 || { bad "no removal prompt"; pane; }
row 3 | grep -qE '^  5 +host5 +rcpt5@far +sender5@ham.example' && ok "job 5 unlocked" || bad "row 3: '$(row 3)'"
row 4 | grep -qE '^L 7 +host7' && ok "job 7 locked" || bad "row 4: '$(row 4)'"
line "7"
[ -f "$tmp/queue/7.wrk" ] && ok "locked job 7 kept" || bad "locked 7 removed"
send Space
line "../mail/tester"
[ -f "$tmp/mail/tester.txt" ] && ok "an answer with a path deletes nothing" || bad "a mailbox went away"
send Space
line "!7"
[ ! -e "$tmp/queue/7.wrk" ] && [ ! -e "$tmp/queue/7.txt" ] && [ ! -e "$tmp/queue/7.lck" ] \
  && ok "!7 removes the locked job" || bad "!7: $(ls "$tmp/queue")"
line ""
wait_for "Command:" 5 && ok "back on the main screen" || { bad "no main screen after the queue"; pane; }

send "$(key 19)"
code=$(wait_exit)
[ "$code" = 0 ] && ok "quit" || bad "exit code $code"
exit $fail
