#!/bin/bash
# A file-size limit (ulimit -f) below the working copy: the write that passes it is a
# write error like a full disk, not the end of ruvex. The scan says so, the index
# holds what fitted, quitting leaves the mailbox as it was, and the terminal is back
# in its normal mode afterwards. Once for a mailbox scanned on one thread and once for
# one scanned in parts.
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init file-limit
mbox="$tmp/mail/tester"
write_rc "user tester" "fullname Tester" "help 0" "maxlet 100000" "start uucp"
K_QUIT_NO_WRITE=$(key 19)
work_error=$(text MSG_WORK_FILE_ERROR)

# make_mailbox MB: a UUCP mailbox of about MB megabytes.
make_mailbox() {
  python3 - "$mbox" "$1" <<'PY'
import sys
path, mb = sys.argv[1], int(sys.argv[2])
with open(path, "w") as f:
    n = size = 0
    while size < mb * 1024 * 1024:
        n += 1
        text = ("From user%d@host.example Mon Jan  3 12:30:00 1994\nFrom: user%d@host.example\n"
                "Subject: message %d\n\n" % (n, n, n)) + "a line of the body of the message\n" * 40 + "\n"
        f.write(text)
        size += len(text)
PY
}

for mb in 4 40; do
  make_mailbox "$mb"
  cp "$mbox" "$tmp/mbox.orig"
  rm -f "$tmp/stty"
  # ulimit -f counts blocks of 1024 bytes: 1 MB for the working copy.
  tmux_session "cd '$home' && stty sane && (ulimit -f 1024; $(ruvex_command)); echo \$? > '$tmp/exit'; stty -a > '$tmp/stty'"
  if wait_for "$work_error" 30; then ok "$mb MB: the scan says the work file cannot be written"; else bad "$mb MB: no message"; pane; fi
  wait_row 1 "Mailbox tester" 10 || { bad "$mb MB: no main screen"; pane; }
  send "$K_QUIT_NO_WRITE"
  code=$(wait_exit)
  [ "$code" = 0 ] && ok "$mb MB: ruvex ends normally" || bad "$mb MB: exit code $code (153: killed by SIGXFSZ)"
  wait_until "[ -s '$tmp/stty' ]" 10
  if grep -qE '(^| )icanon( |$)' "$tmp/stty" && grep -qE '(^| )echo( |$)' "$tmp/stty"; then
    ok "$mb MB: the terminal is restored"
  else
    bad "$mb MB: the terminal is left raw: $(head -c 600 "$tmp/stty")"
  fi
  cmp -s "$mbox" "$tmp/mbox.orig" && ok "$mb MB: the mailbox is untouched" || bad "$mb MB: the mailbox changed"
  left=$(ls "$home" | grep '^RUVEX')
  [ -z "$left" ] && ok "$mb MB: no work file left" || bad "$mb MB: work files left: $left"
done
exit $fail
