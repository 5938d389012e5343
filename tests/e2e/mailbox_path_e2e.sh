#!/bin/bash
# ruvex -f PATH on a real terminal: a mailbox whose name is longer than the eight
# characters of `user`, in a directory that is not the mail directory, opened under
# packet radio (CR LF) and under UUCP (LF), marks written back to that file and no
# other; a malformed command line ends with the usage and status 1, and command-line
# mode still sends to a recipient list.
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init mailbox-path
K_DELETE=$(key 1); K_QUIT_WRITE=$(key 18)
mkdir -p "$tmp/var/mail"
long="$tmp/var/mail/christopher"

messages() {   # messages LINE-END: two read messages with that line end
  for who in alice bob; do
    printf "From $who@example.org Mon Mar  3 12:00:00 2025$1"
    printf "From: $who@example.org$1Subject: Note from $who$1Status: RO$1$1Body of $who.$1$1"
  done
}

for transport in ham uucp; do
  if [ "$transport" = ham ]; then end='\r\n'; else end='\n'; fi
  write_rc "user tester" "fullname Tester" "start $transport"
  messages "$end" > "$long"
  start -f "$long"
  if wait_for "Note from bob" 10; then ok "$transport: -f opens $long"; else bad "$transport: no index"; pane; continue; fi
  wait_row 1 "christopher" && ok "$transport: status line names christopher" || bad "$transport: status line: $(row 1)"
  wait_row 1 "2 messages" && ok "$transport: two messages" || bad "$transport: status line: $(row 1)"
  send "$K_DELETE"
  send "$K_QUIT_WRITE"
  code=$(wait_exit)
  [ "$code" = 0 ] && ok "$transport: quit writes back and ends with 0" || bad "$transport: exit $code"
  grep -c "^From " "$long" | grep -qx 1 && ok "$transport: the deleted message is gone from $long" \
    || { bad "$transport: $long after write-back:"; cat -A "$long"; }
  if [ "$transport" = ham ]; then
    grep -q $'\r$' "$long" && ok "ham: CR LF line ends kept" || bad "ham: line ends lost"
  else
    grep -q $'\r' "$long" && bad "uucp: CR written into an LF mailbox" || ok "uucp: LF line ends kept"
  fi
  [ -z "$(ls "$tmp/mail")" ] && ok "$transport: nothing created in the mail directory" || bad "$transport: mail directory holds $(ls "$tmp/mail")"
done

# A malformed command line: the usage, status 1, nothing sent.
write_rc "user tester" "fullname Tester"
for args in "-f" "-x" "-f $long extra"; do
  # shellcheck disable=SC2086
  out=$(cd "$home" && eval "$(ruvex_command $args)" < /dev/null 2>&1); code=$?
  [ "$code" = 1 ] && printf '%s' "$out" | grep -q "Usage: ruvex" && ok "'ruvex $args': usage and status 1" \
    || bad "'ruvex $args': status $code, said: $out"
done
[ -z "$(ls "$tmp/queue")" ] && ok "no job queued by a malformed command line" || bad "queue: $(ls "$tmp/queue")"

# Command-line mode is untouched: a recipient list and a subject queue a job.
out=$(cd "$home" && printf 'Hello.\n' | eval "$(ruvex_command 'ann@far.example, bob@near.example' 'Two')" 2>&1); code=$?
[ "$code" = 0 ] && [ "$(ls "$tmp/queue" | grep -c '\.wrk$')" = 2 ] && ok "command-line mode queues one job per recipient" \
  || bad "command-line mode: status $code, queue: $(ls "$tmp/queue"), said: $out"

exit "$fail"
