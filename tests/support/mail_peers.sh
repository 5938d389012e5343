#!/bin/sh
# The outside mail readers that judge a mailbox or folder the tests wrote:
#   mail_peers.sh python mbox|mmdf FILE  - the Subject of every message, one a line,
#                                          as Python's mailbox module reads the file
#   mail_peers.sh mutt FILE              - "Msgs:N" as mutt counts the file, or the
#                                          error mutt shows for it (a corrupt mailbox)
# A peer that is not installed prints "missing PEER" and exits 2.
kind=$1; shift
case "$kind" in
python)
  command -v python3 >/dev/null || { echo "missing python3"; exit 2; }
  exec python3 -c '
import mailbox, sys
box = mailbox.MMDF(sys.argv[2], create=False) if sys.argv[1] == "mmdf" else mailbox.mbox(sys.argv[2], create=False)
for m in box:
    print(m["subject"])
' "$1" "$2" ;;
mutt)
  command -v mutt >/dev/null || { echo "missing mutt"; exit 2; }
  command -v script >/dev/null || { echo "missing script"; exit 2; }
  ts=$(mktemp) || exit 2
  dir=$(dirname "$1")
  # mutt reads on a terminal: script gives it one; -R keeps the file as it is.
  TERM=xterm HOME="$dir" timeout 30 script -qec \
    "mutt -n -F /dev/null -e 'set folder=\"$dir\" spoolfile=\"$1\" quit=yes' -R -f '$1' -e 'push <quit>'" \
    "$ts" >/dev/null 2>&1 </dev/null
  tr '\r' '\n' < "$ts" | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' |
    grep -ao 'Msgs:[0-9]*\|[A-Za-z ]*corrupt[A-Za-z !]*\|is not a mailbox[A-Za-z .]*' | tail -1
  rm -f "$ts" ;;
*) echo "usage: $0 python mbox|mmdf FILE | mutt FILE" >&2; exit 2 ;;
esac
