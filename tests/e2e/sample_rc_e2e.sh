#!/bin/bash
# The shipped sample ruvex.rc works as written: the built ruvex runs each command line
# of it (the UUCP hand-over, and the outside pager and MIME viewer with their comment
# mark taken away). uux is the real one, spooling into a UUCP directory of the test's
# own; less is the real pager; xdg-open is a stand-in that keeps the file it is given,
# since a test has no desktop to open it on.
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init sample
sample="$SRC/share/ruvex.rc"
real_uux=$(command -v uux) || { echo "FAIL: uux is not installed (Debian package uucp)"; exit 1; }
command -v less >/dev/null || { echo "FAIL: less is not installed"; exit 1; }

# The command lines under test must be in the sample, or this test checks nothing.
for keyword in uucpcall pager multimedia; do
  grep -Eq "^#?$keyword " "$sample" || { echo "FAIL: the sample has no $keyword line"; exit 1; }
done

# make_rc START [SED...]: the sample as the test home's ruvex.rc, with the test's
# directories and user, the commented pager and viewer lines active, and START.
make_rc() {
  local start=$1
  shift
  sed -e "s|^smtp .*|smtp $tmp/mail|" -e "s|^queuedir .*|queuedir $tmp/queue|" \
      -e "s|^user .*|user tester|" -e "s|^start .*|start $start|" \
      -e 's/^#\(pager\|multimedia\) /\1 /' "$@" "$sample" > "$home/ruvex.rc"
}

# ---- uucpcall: the real uux queues the message for the remote rmail ---------------
# uux is set-user-id uucp: it must reach the test's spool.
chmod a+rx "$tmp"
uucp="$tmp/uucp"
mkdir -p "$uucp/spool" "$uucp/pub" "$tmp/bin" "$tmp/run"
cat > "$uucp/config" <<EOF
nodename testnode
spool $uucp/spool
pubdir $uucp/pub
logfile $uucp/log
statfile $uucp/stats
debugfile $uucp/debug
sysfile $uucp/sys
portfile $uucp/port
EOF
printf 'system station\ntime any\n' > "$uucp/sys"
: > "$uucp/port"
chmod -R a+rwX "$uucp"
# The sample's "uux" on PATH: the real one, told where the test's configuration is.
printf '#!/bin/sh\nexec %s -I %s "$@"\n' "$real_uux" "$uucp/config" > "$tmp/bin/uux"
printf '#!/bin/sh\ncp "$1" %s/viewed\necho "$#" > %s/viewed.count\n' "$tmp" "$tmp" > "$tmp/bin/xdg-open"
chmod +x "$tmp/bin/uux" "$tmp/bin/xdg-open"
export PATH="$tmp/bin:$PATH"

make_rc uucp
out=$(cd "$tmp/run" && printf 'Sent with the sample.\n' |
      env -u RUVEX -u MAILBOX HOME="$home" TZ=UTC RUVEX_TEST_FAST=1 "$BIN" 'bob@far.example' 'Sample check' 2>&1)
status=$?
[ "$status" = 0 ] && ok "command-line send under UUCP ends with 0" || bad "exit $status: $out"
failed=$(text MSG_UUCP_COMMAND_FAILED | sed 's/%s.*//')
case "$out" in *"$failed"*) bad "the hand-over failed: $out" ;; *) ok "the hand-over reports no failure" ;; esac
[ ! -e "$tmp/run/uucpmail" ] && [ ! -e "$tmp/run/uucpmail." ] && ok "the UUCP message file is removed" \
  || bad "uucpmail left behind"
execute=$(cat "$uucp"/spool/station/C./* 2>/dev/null)
case "$execute" in
  *" rmail bob@far.example") ok "uux queued rmail for the recipient" ;;
  *) bad "uux execute file: ${execute:-none}"; ls -R "$uucp/spool"; cat "$uucp/log" 2>/dev/null ;;
esac
data=$(ls "$uucp"/spool/station/D./* 2>/dev/null | head -1)
printf 'Sent with the sample.\n' > "$tmp/expected"
if [ -n "$data" ] && python3 "$SRC/tests/ruvex/send/check_message.py" "$data" lf "$tmp/expected" \
     'unixfrom=tester remote from station.uucp' To=bob@far.example 'Subject=Sample check'; then
  ok "uux holds the message as sent"
else
  bad "uux data file: ${data:-none}"
fi

# ---- the UUCP mailbox: "tester." of the sample is the file rmail delivers to -----
# uucp-ext "." names the mailbox "tester." as on DOS, where that is the file "tester".
printf 'From carol@example.org Mon Mar  3 12:00:00 2025\nFrom: carol@example.org\nSubject: Delivered by rmail\n\nhello\n' \
  > "$tmp/mail/tester"
make_rc uucp
start
wait_for "Delivered by rmail" 10 && ok "under UUCP the sample opens <smtp>/<user>" || { bad "the delivered mail is not shown"; pane; }
send "$(key 19)"
code=$(wait_exit)
[ "$code" = 0 ] && ok "quit ends with 0" || bad "exit code $code"
[ ! -e "$tmp/mail/tester." ] && ok "no mailbox tester. made beside it" || bad "tester. was made"

# ---- pager and multimedia: less shows the message, the viewer gets its file --------
mbox="$tmp/mail/tester.txt"
{
  printf 'From alice@example.org Mon Mar  3 12:00:00 2025\nFrom: alice@example.org\nSubject: Paged\n\n'
  for i in $(seq 1 5); do printf 'paged line %d\n' "$i"; done
  printf 'From dora@example.org Mon Mar  3 12:00:00 2025\nFrom: dora@example.org\nSubject: Picture\n'
  printf 'MIME-Version: 1.0\nContent-Type: image/png\n\npicture data\n'
} > "$mbox"
prompt=$(text MSG_COMMAND_PROMPT | sed "s/ *$//")
make_rc ham -e 's/^enablemime 0/enablemime 1/'
start
wait_for "Ruvex 3.21" 10 || { bad "no main screen"; pane; exit 1; }
row 4 | grep -Eq "^ *N +1 " || bad "message 1 is not shown unread: $(row 4)"
send Enter
wait_for "paged line 5" 5 && ok "less shows the message" || { bad "less shows no message"; pane; }
send q
wait_for "$prompt" 5 || { bad "not back at the index after less"; pane; }
wait_until '! row 4 | grep -Eq "^ *N +1 "' && ok "message 1 read" || bad "message 1 still unread after less"

send Down
send Enter
wait_for "$(text MSG_MIME_TITLE)" 5 || { bad "no MIME box"; pane; }
send Enter                                   # the default, 3: the viewer
wait_for "$prompt" 5 || { bad "not back at the index after the viewer"; pane; }
grep -q "^picture data" "$tmp/viewed" 2>/dev/null && [ "$(cat "$tmp/viewed.count")" = 1 ] \
  && ok "xdg-open got the message's file" || bad "viewer: $(cat "$tmp/viewed.count" 2>&1)"

send "$(key 19)"
code=$(wait_exit)
[ "$code" = 0 ] && ok "quit ends with 0" || bad "exit code $code"
exit $fail
