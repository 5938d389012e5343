#!/bin/bash
# Replies to the address forms real mail carries, on a real terminal (tmux) under
# packet radio: a display name in quotes holding "<", a comment holding "<", a From
# folded before its angle address, a Reply-To of two addresses, a group. Each reply
# proposes every address and queues one job for each, which Python's email module
# reads with that address and with In-Reply-To the answered Message-Id; the index
# shows a folded Subject whole.
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init reply-addresses
mbox="$tmp/mail/tester.txt"
write_rc "user tester" "fullname Tester" "help 0" "start ham"

K_REPLY_QUOTE=$(key 4); K_QUIT_NO_WRITE=$(key 19)

message() {   # message N HEADER-LINES...
  local n=$1; shift
  printf 'From x Mon Mar  3 12:00:00 2025\r\n'
  printf '%s\r\n' "$@"
  printf 'Subject: Row %s\r\nMessage-Id: <row%s@example.org>\r\nStatus: RO\r\n\r\nBody %s.\r\n\r\n' "$n" "$n" "$n"
}
{
  message 1 'From: "odd <name>" <real@example.org>'
  message 2 'From: plain@example.org (Mr <Smith>)'
  message 3 'From: A Display Name Long Enough To Be Folded' ' <longname@example.org>'
  message 4 'From: x@example.org' 'Reply-To: a@example.org, b@example.org'
  message 5 'From: Team: a@x.org, b@y.org;'
  printf 'From x Mon Mar  3 12:00:00 2025\r\nFrom: f@example.org\r\nSubject: folded\r\n !\r\nStatus: RO\r\n\r\nBody.\r\n'
} > "$mbox"

start
wait_for "Command:" 10 && ok "main screen" || { bad "no main screen"; pane; exit 1; }
pane | grep -qF "folded !" && ok "the folded Subject shows whole in the index" || bad "folded Subject: $(pane | grep -F folded)"

proposals=("real@example.org" "plain@example.org" "longname@example.org"
           "a@example.org, b@example.org" "a@x.org, b@y.org")
names=("odd <name>" "Mr <Smith>" "A Display Name Long Enough To Be Folded" "a@example.org" "a@x.org")
for n in 1 2 3 4 5; do
  send "$K_REPLY_QUOTE"
  wait_for "$(text MSG_REPLY_TO_PROMPT)" 5 || { bad "row $n: no reply address prompt"; pane; exit 1; }
  pane | grep -qF "$(text MSG_REPLY_TO_PROMPT)${proposals[$((n - 1))]}" && ok "row $n: every address proposed" ||
    bad "row $n: proposal $(pane | grep -F "$(text MSG_REPLY_TO_PROMPT)")"
  send Enter
  wait_for "Re: Row $n" 5 || bad "row $n: no subject proposal"
  send Enter
  wait_for "$(text MSG_COMPOSE_INTRO | sed 's/%c/./')" 5 || { bad "row $n: no composer"; pane; exit 1; }
  line "Answer $n."
  line "."
  wait_for "Command:" 10 || { bad "row $n: no main screen after the reply"; pane; }
done

# One job per address, in order; each read by Python.
job=0
check_row() {   # check_row N ADDRESS...
  local n=$1; shift
  for address in "$@"; do
    job=$((job + 1))
    printf "$(text MSG_ATTRIBUTION)\n>Body %s.\nAnswer %s.\n" "<row$n@example.org>" "${names[$((n - 1))]}" "$n" "$n" > "$tmp/expected"
    python3 "$SRC/tests/ruvex/send/check_message.py" "$tmp/queue/$job.txt" crlf "$tmp/expected" \
      "addresses:To=$address" "In-Reply-To=<row$n@example.org>" "References=<row$n@example.org>" \
      "Subject=Re: Row $n" && ok "row $n: job $job to $address reads as sent" || bad "row $n: job $job"
  done
}
check_row 1 real@example.org
check_row 2 plain@example.org
check_row 3 longname@example.org
check_row 4 a@example.org b@example.org
check_row 5 a@x.org b@y.org
[ ! -e "$tmp/queue/$((job + 1)).txt" ] && ok "no other job" || bad "a job too many"

send "$K_QUIT_NO_WRITE"
wait_exit >/dev/null || bad "did not end"
exit $fail
