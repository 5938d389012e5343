#!/bin/bash
# Reply and forward on a real terminal (tmux) under packet radio: a reply with quote
# to a message of a real mailbox (the job holds the attribution with the display name
# and the quoted lines, refers to the answered message, and Python's email module
# reads it), then a forward of three tagged messages: one address, three subjects,
# three jobs each with the forwarded header quoted, its status line left out.
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init reply
mbox="$tmp/mail/tester.txt"
write_rc "user tester" "fullname Tester" "help 0" "start ham" "edit vi"

K_FORWARD=$(key 3); K_REPLY_QUOTE=$(key 4); K_TAG=$(key 15); K_QUIT_NO_WRITE=$(key 19)

message() {   # message FROM SUBJECT [Message-Id]
  printf 'From x Mon Mar  3 12:00:00 2025\r\n'
  printf 'From: %s\r\nSubject: %s\r\nDate: Mon, 3 Mar 2025 12:00:00 +0000\r\n' "$1" "$2"
  [ -n "${3:-}" ] && printf 'Message-Id: %s\r\n' "$3"
  printf 'Status: RO\r\n\r\nBody of %s.\r\nSecond line.\r\n' "$2"
}
{
  message "Pat Smith <pat@far.example>" "Sked tonight" "<77@far.example>"
  message "bob@example.org" "Weather report"
  message "carol@example.org (Carol C)" "Free lunch"
  message "dave@example.org" "Meeting notes"
} > "$mbox"

start
wait_for "Command:" 10 && ok "main screen" || { bad "no main screen"; pane; exit 1; }

# --- reply with quote to message 1 ---
send "$K_REPLY_QUOTE"
wait_for "$(text MSG_REPLY_TO_PROMPT)" 5 && ok "reply address asked" || { bad "no reply address prompt"; pane; exit 1; }
pane | grep -qF "$(text MSG_REPLY_TO_PROMPT)pat@far.example" && ok "address from From:" || bad "address not proposed"
send Enter
wait_for "Re: Sked tonight" 5 && ok "subject proposed" || bad "no subject proposal"
send Enter
wait_for "$(text MSG_COMPOSE_INTRO | sed 's/%c/./')" 5 || { bad "no composer"; pane; exit 1; }
line "My answer."
line "."
wait_for "Command:" 10 && ok "back on the main screen" || { bad "no main screen after the reply"; pane; }
[ -f "$tmp/queue/1.txt" ] && ok "reply queued" || { bad "no job 1"; pane; exit 1; }
body=$(sed '1,/^\r$/d' "$tmp/queue/1.txt" | tr -d '\r')
expected="In <77@far.example>, Pat Smith wrote:
>Body of Sked tonight.
>Second line.
My answer."
[ "$body" = "$expected" ] && ok "attribution and quoted lines" || { bad "reply body"; diff <(echo "$expected") <(echo "$body"); }
printf '%s\n' "$expected" > "$tmp/expected"
python3 "$SRC/tests/ruvex/send/check_message.py" "$tmp/queue/1.txt" crlf "$tmp/expected" \
  To=pat@far.example 'Subject=Re: Sked tonight' Lines=4 'In-Reply-To=<77@far.example>' \
  'References=<77@far.example>' \
  && ok "reply parses as sent" || bad "reply does not parse as sent"
[ ! -e "$home/!QWERTY.\$\$\$" ] && ok "prepared reply text removed" || bad "prepared reply text left"

# --- forward of three tagged messages (2, 3, 4) ---
send Home
send Down; send "$K_TAG"; send "$K_TAG"; send "$K_TAG"
send "$K_FORWARD"
wait_for "$(text MSG_FORWARD_TO | sed "s/ *$//")" 5 && ok "forward address asked" || { bad "no forward prompt"; pane; exit 1; }
line "fw@dest.example"
# The subject prompts look alike but for the subject each offers: wait for that one.
n=2
for s in "Weather report" "Free lunch" "Meeting notes"; do
  wait_for "$s$(text MSG_FORWARD_SUFFIX)" 5 || { bad "no subject for message $n"; pane; }
  send Enter
  n=$((n + 1))
done
wait_for "$(text MSG_DONE)" 10 && ok "forward done" || { bad "no done text"; pane; }
for job in 2 3 4; do
  [ -f "$tmp/queue/$job.wrk" ] && ok "forward job $job" || bad "forward job $job missing"
done
[ ! -e "$tmp/queue/5.txt" ] && ok "three sent" || bad "a fourth job"
job=2
for s in "Weather report" "Free lunch" "Meeting notes"; do
  got=$(grep -a '^Subject: ' "$tmp/queue/$job.txt" | tr -d '\r' | cut -c10-)
  [ "$got" = "$s$(text MSG_FORWARD_SUFFIX)" ] && ok "job $job subject '$got'" || bad "job $job subject '$got'"
  job=$((job + 1))
done
body=$(sed '1,/^\r$/d' "$tmp/queue/3.txt" | tr -d '\r')
echo "$body" | head -1 | grep -qF -- "$(text MSG_FORWARD_SEPARATOR | sed 's/\\n$//')" && ok "text 9 first" || bad "forward body: $body"
echo "$body" | grep -qxF ">From: carol@example.org (Carol C)" && ok "header quoted" || bad "header not quoted"
echo "$body" | grep -qxF "Body of Free lunch." && ok "body unchanged" || bad "forwarded body"
python3 - "$tmp/queue/4.txt" <<'PY' && ok "forward parses" || bad "forward does not parse"
import email, sys
data = open(sys.argv[1], "rb").read().replace(b"\r\n", b"\n")
msg = email.message_from_bytes(data)
assert msg["To"] == "fw@dest.example", msg["To"]
body = msg.get_payload()
assert ">From x Mon Mar  3 12:00:00 2025\n>From: dave@example.org\n" in body, body
assert "\n\nBody of Meeting notes.\nSecond line.\n" in body, body
assert "Status:" not in body, body
PY
pane | sed -n '4,13p' | grep -qE '^T' && bad "tags left" || ok "tags gone"

send "$K_QUIT_NO_WRITE"
wait_exit >/dev/null || bad "did not end"
exit $fail
