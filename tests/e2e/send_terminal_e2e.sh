#!/bin/bash
# Command-line mode at a real terminal (tmux): `ruvex 'list' 'Subject'` with the body
# typed line by line, escape commands among the lines (help, unknown, doubled escape,
# read a file, print, outside editor), an overflowing line, the signature once and a
# lone "." at the end; then a second run abandoned with ".q". The queued jobs are
# checked byte for byte and with Python's email module.
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init send-tty
run_dir="$tmp/run"
mkdir -p "$run_dir"
printf '#!/bin/sh\necho "added by the editor" >> "$1"\n' > "$tmp/ed.sh"
chmod +x "$tmp/ed.sh"
printf -- '-- \n73 de Joe' > "$home/joe.sig"     # no line end after the last line
printf 'read in\r\n' > "$tmp/run/inc.txt"
cat > "$home/ruvex.rc" <<RC
smtp $tmp/mail
host hamgate
uucphost uunode
user joe
fullname "Joe Bloggs"
queuedir $tmp/queue
zone UTC
start ham
edit $tmp/ed.sh
RC

# ---- a typed body with escape commands ------------------------------------------
start 'a@hosta b' 'Typed at the terminal'
wait_for "$(text MSG_COMPOSE_INTRO | sed 's/%c/./')" 10 && ok "introduction shown" || { bad "no introduction"; pane; exit 1; }
long=$(printf 'word%02d ' $(seq 1 12)); long="${long% }."   # 84 characters
line "first line"
line ".?"
wait_for "this help" 10 && ok "help lines" || bad "no help lines"
line ".x"
wait_for "Unknown command" 10 && ok "unknown command text" || bad "no text for .x"
line "..dotted"
line ".r inc.txt"
wait_for "Reading inc.txt" 10 && ok "file read in" || bad "no read-in text"
line "$long"
line "after the long line"
# The 80 characters and the overflow stand on rows of their own.
wait_for "after the long line" 10 || bad "typed line not echoed"
pane | grep -qxF -- "${long:0:80}" && ok "full row stays readable" || { bad "first 80 characters overwritten"; pane; }
pane | grep -qxF -- "${long:80}" && ok "overflow on the next row" || bad "overflow row"
line ".p"
wait_for "read in" 10 || bad "print shows nothing"
line ".e"
wait_for "$(text MSG_BACK_FROM_EDITOR)" 10 && ok "back from the editor" || { bad "editor did not return"; pane; }
line "typed after the editor"
line "."
wait_exit >/dev/null && ok "ended" || { bad "did not end"; pane; exit 1; }
[ "$(cat "$tmp/exit")" = 0 ] && ok "exit code 0" || bad "exit code $(cat "$tmp/exit")"
wait_for "$(text MSG_DONE)" 10 && ok "sent text shown" || bad "text 73 missing"

expected_body="first line
.dotted
read in
${long:0:80}
${long:80}
after the long line
-- 
73 de Joe
added by the editor
typed after the editor"
for n in 1 2; do
  [ -f "$tmp/queue/$n.txt" ] && [ -f "$tmp/queue/$n.wrk" ] && ok "job $n queued" || bad "job $n missing"
done
[ ! -e "$tmp/queue/3.txt" ] || bad "a third job"
body=$(sed '1,/^\r$/d' "$tmp/queue/1.txt" | tr -d '\r')
[ "$body" = "$expected_body" ] && ok "body as typed" || { bad "body differs"; diff <(echo "$expected_body") <(echo "$body"); }
printf '%s\n' "$expected_body" > "$tmp/expected"
python3 "$SRC/tests/ruvex/send/check_message.py" "$tmp/queue/2.txt" crlf "$tmp/expected" To=b Cc=a@hosta \
  'Subject=Typed at the terminal' Lines=10 'From=joe@hamgate (Joe Bloggs)' \
  && ok "job 2 parses as sent" || bad "job 2 does not parse as sent"
[ ! -e "$tmp/run/mailtext" ] && [ ! -e "$tmp/run/mailtext." ] && ok "body file removed" || bad "body file left behind"

# ---- abandoned with .q: the text says so, nothing is queued ------------------------
start 'c@hostc'
wait_for "$(text MSG_COMPOSE_INTRO | sed 's/%c/./')" 10 || { bad "no introduction (second run)"; pane; exit 1; }
line "never sent"
line ".q"
wait_for "$(text MSG_ABANDONED)" 10 && ok "abandon text shown" || { bad "abandon text missing"; pane; }
wait_exit >/dev/null || bad "second run did not end"
[ ! -e "$tmp/queue/3.txt" ] && ok "nothing queued" || bad "a job after .q"
[ "$(tr -d '\r' < "$tmp/queue/seqf")" = 2 ] && ok "no number used" || bad "sequence file: $(cat "$tmp/queue/seqf")"

exit $fail
