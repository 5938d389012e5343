#!/bin/bash
# A mailbox large enough to be scanned in parts on several threads (40 MB, about 20,000
# messages, a third without a status line) on a real terminal: the index counts every
# message; the first is marked deleted, the second and one near the end (both unread,
# in the first part and in a later one) read in the pager, and the mailbox written
# back. Python's mailbox module then finds those two read and every message but the
# first as it was: separator line, header and body (status lines aside, which the
# write-back sets).
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init large-mailbox
mbox="$tmp/mail/tester"   # the UUCP mailbox: LF line ends, kept by the write-back
write_rc "user tester" "fullname Tester" "help 0" "maxlet 100000" "start uucp"
K_DELETE=$(key 1); K_QUIT_WRITE=$(key 18); K_SEARCH=$(key 26)

count=$(python3 - "$mbox" <<'PY'
import random, sys
rng = random.Random(11)
words = "alpha beta gamma delta mail radio packet node station relay".split()
n = size = 0
with open(sys.argv[1], "w") as f:
    while size < 40 * 1024 * 1024:
        n += 1
        text = ("From user%d@host.example Mon Jan  3 12:30:00 1994\n"
                "From: User %d <user%d@host.example>\nSubject: message %d\nMessage-Id: <%d@host.example>\n"
                % (n, n, n, n, n))
        if n % 3:
            text += "Status: RO\n"
        text += "\n" + "\n".join(" ".join(rng.choice(words) for _ in range(10))
                                 for _ in range(rng.randint(5, 50))) + "\n\n"
        f.write(text)
        size += len(text)
print(n)
PY
)
cp "$mbox" "$tmp/mbox.orig"

start
if wait_row 1 "$count messages" 30; then ok "the index counts all $count messages"; else bad "status line: $(row 1)"; pane; exit 1; fi
send "$K_DELETE"   # message 1; the selection moves on to 2
send Enter
wait_for "Message 2 from" 10 || bad "no pager: $(row 1)"
send q
late=$((count - count % 3))   # unread (no status line), and no other subject holds its number
send "$K_SEARCH"
wait_for "Search" 3 || bad "no search box"
send -l "message $late"
send Enter
send Enter
wait_for "Message $late from" 10 || bad "no pager for $late: $(row 1)"
send q
send "$K_QUIT_WRITE"
code=$(wait_exit)
[ "$code" = 0 ] && ok "quit writes back and ends with 0" || bad "exit $code"

if python3 - "$tmp/mbox.orig" "$mbox" "$late" <<'PY'
import mailbox, sys

def messages(path):
    out = []
    for m in mailbox.mbox(path):
        del m["Status"]
        out.append((m["Message-Id"], m.get_from(), m.as_bytes()))
    return out

wanted = {"<2@host.example>", "<%s@host.example>" % sys.argv[3]}
read = {m["Message-Id"]: m["Status"] or "" for m in mailbox.mbox(sys.argv[2]) if m["Message-Id"] in wanted}
if set(read) != wanted or not all("R" in status for status in read.values()):
    print("the messages read, after the write-back: %s" % read)
    sys.exit(1)
before, after = messages(sys.argv[1]), messages(sys.argv[2])
gone = {m[0] for m in before} - {m[0] for m in after}
kept = [m for m in before if m[0] not in gone]
if len(after) != len(before) - 1 or len(gone) != 1 or kept != after:
    print("before %d, after %d, gone %s, kept the same: %s" % (len(before), len(after), sorted(gone), kept == after))
    sys.exit(1)
PY
then ok "one message gone, every other one as it was"; else bad "the mailbox after the write-back differs"; fi

exit "$fail"
