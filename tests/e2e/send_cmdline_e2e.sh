#!/bin/bash
# Command-line mode through a pipe: `echo text | ruvex 'list' 'Subject'` queues one
# packet-radio job per recipient (or hands each copy to the uucpcall command under
# UUCP), prints the end text and exits 0, or 1 when the message could not be
# queued, a recipient that looks like an option was refused or an address was
# malformed; a display name with its angle address is one recipient. Python's email
# module reads every copy.
set -u
src=${RUVEX_SOURCE_DIR:?}
check="$src/tests/ruvex/send/check_message.py"
recorder="$src/tests/ruvex/send/stand-ins/record-args.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvex-send-e2e-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

unset MAILDIR MAILBOX EDITOR NAME NODENAME HAMNODENAME SPOOLDIR RUVEX
export RUVEX_TEST_FAST=1   # no start-up waits
home="$work/home"
mkdir -p "$home" "$work/mail" "$work/queue" "$work/run" "$work/record"
cp "$src/share/ruvex.msg" "$home/ruvex.msg"
sent=$(sed -n 's/^73:"\(.*\)"$/\1/p' "$home/ruvex.msg")
[ -n "$sent" ] || sent=$(sed -n 's/^73://p' "$home/ruvex.msg")

write_rc() {   # $1: start value, $2: uucpcall
    cat > "$home/ruvex.rc" <<RC
smtp $work/mail
host hamgate
uucphost uunode
user joe
fullname "Joe Bloggs"
queuedir $work/queue
zone UTC
start $1
uucpcall "$2"
RC
}

# ---- packet radio: three jobs ------------------------------------------------------
write_rc ham "true"
out=$(cd "$work/run" && printf 'Hello from the pipe.\n.dot line is text\n' |
      HOME="$home" TZ=UTC ruvex 'a@hosta b c@hostc' 'Net report' 2>"$work/err")
status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/err")"
case "$out" in *"$sent"*) ;; *) fail "text 73 not printed: $out" ;; esac
for n in 1 2 3; do
    [ -f "$work/queue/$n.txt" ] || fail "job text $n.txt missing"
    [ -f "$work/queue/$n.wrk" ] || fail "work file $n.wrk missing"
done
[ ! -e "$work/queue/4.txt" ] || fail "a fourth job"
[ "$(cat "$work/queue/seqf")" = $'3\r' ] || fail "sequence file: $(od -c "$work/queue/seqf")"
[ "$(cat "$work/queue/2.wrk")" = $'hamgate\r\njoe@hamgate\r\nb\r' ] || fail "work file 2: $(od -c "$work/queue/2.wrk")"
[ "$(head -1 "$work/queue/3.wrk")" = $'hostc\r' ] || fail "work file 3 host"
[ ! -e "$work/run/mailtext" ] && [ ! -e "$work/run/mailtext." ] || fail "body file left behind"
printf 'Hello from the pipe.\n.dot line is text\n' > "$work/expected"
python3 "$check" "$work/queue/1.txt" crlf "$work/expected" To=a@hosta 'addresses:Cc=b,c@hostc' \
    'Subject=Net report' 'From=joe@hamgate (Joe Bloggs)' 'Message-Id=<1@hamgate>' Lines=2 \
    'X-Mailer=Ruvex 3.21' || fail "job 1 does not parse as sent"
python3 "$check" "$work/queue/3.txt" crlf "$work/expected" To=c@hostc 'addresses:Cc=a@hosta,b' \
    'Message-Id=<3@hamgate>' || fail "job 3 does not parse as sent"

# ---- no subject: the default one -------------------------------------------------
out=$(cd "$work/run" && echo body | HOME="$home" ruvex 'd@hostd' 2>"$work/err")
[ $? -eq 0 ] || fail "exit status without subject"
nosubject=$(sed -n 's/^72:"\(.*\)"$/\1/p' "$home/ruvex.msg")
[ -n "$nosubject" ] || fail "text 72 not found in the catalogue"
grep -qxF "Subject: $nosubject"$'\r' "$work/queue/4.txt" || fail "job 4 lacks the default subject: $(grep -a '^Subject' "$work/queue/4.txt")"

# ---- UUCP: each copy handed to the uucpcall command ------------------------------
write_rc uucp "$recorder \$ % &"
out=$(cd "$work/run" && echo 'over uucp' | HOME="$home" RECORD_DIR="$work/record" ruvex 'x!y' 'It; works $(id)' 2>"$work/err")
[ $? -eq 0 ] || fail "UUCP exit status: $(cat "$work/err")"
case "$out" in *"$sent"*) ;; *) fail "UUCP: text 73 not printed" ;; esac
[ "$(cat "$work/record/count")" = 3 ] || fail "UUCP: $(cat "$work/record/count") arguments"
[ "$(cat "$work/record/arg.2")" = 'x!y' ] || fail "UUCP recipient argument"
[ "$(cat "$work/record/arg.3")" = 'It; works $(id)' ] || fail "UUCP subject argument: $(cat "$work/record/arg.3")"
echo 'over uucp' > "$work/expected"
python3 "$check" "$work/record/message" lf "$work/expected" 'unixfrom=joe remote from uunode' \
    'To=x!y' 'Subject=It; works $(id)' 'Message-Id=<5@uunode>' || fail "UUCP message does not parse"
[ ! -e "$work/run/uucpmail" ] && [ ! -e "$work/run/uucpmail." ] || fail "UUCP message file left behind"

# ---- recipients that look like options: refused, the real address still served ----
refusal=$(sed -n 's/^303:"\(.*\)"$/\1/p' "$home/ruvex.msg" | sed 's/\\"/"/g')
[ -n "$refusal" ] || fail "text 303 not found in the catalogue"
rm -rf "$work/record" && mkdir -p "$work/record"
out=$(cd "$work/run" && echo 'body' | HOME="$home" RECORD_DIR="$work/record" ruvex 'p@q -oQ/tmp/x' 'Opt' 2>"$work/err")
[ $? -eq 1 ] || fail "a refused recipient must make the send exit 1"
case "$out" in *"$(printf "$refusal" -oQ/tmp/x)"*) ;; *) fail "no refusal text for -oQ/tmp/x: $out" ;; esac
[ "$(cat "$work/record/count")" = 3 ] && [ "$(cat "$work/record/arg.2")" = 'p@q' ] ||
    fail "the real address was not handed over alone: $(cat "$work/record/arg.2" 2>/dev/null)"
grep -q -- '-oQ' "$work/record/message" && fail "the refused recipient is named in the message"
rm -rf "$work/record" && mkdir -p "$work/record"
out=$(cd "$work/run" && echo 'body' | HOME="$home" RECORD_DIR="$work/record" ruvex ' --help' 'Opt' 2>"$work/err")
[ $? -eq 1 ] || fail "a list of only refused recipients must exit 1"
[ ! -e "$work/record/count" ] || fail "something was handed over for --help"
write_rc ham "true"
jobs_before=$(ls "$work/queue" | grep -c '\.wrk$')
out=$(cd "$work/run" && echo 'body' | HOME="$home" ruvex 'r@s --rsh=evil' 'Opt' 2>"$work/err")
[ $? -eq 1 ] || fail "packet radio: a refused recipient must make the send exit 1"
[ $(($(ls "$work/queue" | grep -c '\.wrk$') - jobs_before)) -eq 1 ] || fail "packet radio: not exactly one job"
grep -rlq -- '--rsh' "$work/queue" && fail "packet radio: the refused recipient is in the queue"

# ---- a display name with its angle address is one recipient; a malformed one refused ----
write_rc ham "true"
last=$(tr -d '\r' < "$work/queue/seqf")
out=$(cd "$work/run" && echo 'body' | HOME="$home" ruvex 'Fw Dest <fw@dest.org>, other@x.org' 'Names' 2>"$work/err")
[ $? -eq 0 ] || fail "display name: exit status: $(cat "$work/err")"
one=$((last + 1)); two=$((last + 2))
[ "$(cat "$work/queue/$one.wrk")" = $'dest.org\r\njoe@hamgate\r\nfw@dest.org\r' ] ||
    fail "display name: work file $one: $(od -c "$work/queue/$one.wrk" | head -3)"
[ "$(tail -1 "$work/queue/$two.wrk")" = $'other@x.org\r' ] || fail "display name: work file $two"
[ ! -e "$work/queue/$((last + 3)).txt" ] || fail "display name: a third job"
echo body > "$work/expected"
python3 "$check" "$work/queue/$one.txt" crlf "$work/expected" 'To=Fw Dest <fw@dest.org>' \
    'addresses:To=fw@dest.org' 'addresses:Cc=other@x.org' || fail "display name: job $one does not parse"
malformed=$(sed -n 's/^360:"\(.*\)"$/\1/p' "$home/ruvex.msg")
[ -n "$malformed" ] || fail "text 360 not found in the catalogue"
out=$(cd "$work/run" && echo 'body' | HOME="$home" ruvex 'ok@x.org, Fw Dest <fw@dest.org' 'Bad' 2>"$work/err")
[ $? -eq 1 ] || fail "a malformed address must make the send exit 1"
case "$out" in *"$(printf "$malformed" 'Fw Dest <fw@dest.org')"*) ;; *) fail "no text naming the malformed address: $out" ;; esac
[ ! -e "$work/queue/$((last + 3)).txt" ] || fail "a job queued for a malformed list"

# ---- UTF-8 text under "charset utf-8": declared, and read back as it was ----------
write_rc ham "true"
printf 'charset utf-8\nfullname "Jörg Müller"\n' >> "$home/ruvex.rc"
last=$(tr -d '\r' < "$work/queue/seqf")
printf 'Grüße aus Köln, 5 €.\n漢字\n' > "$work/expected"
out=$(cd "$work/run" && HOME="$home" ruvex 'u@x.org' 'Grüße aus Köln' < "$work/expected" 2>"$work/err")
[ $? -eq 0 ] || fail "utf-8: exit status: $(cat "$work/err")"
job="$work/queue/$((last + 1)).txt"
python3 "$check" "$job" crlf - 'MIME-Version=1.0' 'Content-Type=text/plain; charset=utf-8' \
    'Content-Transfer-Encoding=8bit' "text=$work/expected" 'decoded:Subject=Grüße aus Köln' \
    'decoded:From=Jörg Müller <joe@hamgate>' || fail "utf-8: job does not read back"
LC_ALL=C grep -q $'[\x80-\xff]' <(sed '/^\r$/q' "$job") && fail "utf-8: 8-bit bytes in the header"

# ---- a message that cannot be queued: the calling script sees the failure --------
write_rc ham "true"
sed -i "s|^queuedir .*|queuedir $work/no-such-queue|" "$home/ruvex.rc"
out=$(cd "$work/run" && echo body | HOME="$home" ruvex 'e@hoste' 'Lost?' 2>"$work/err")
[ $? -eq 1 ] || fail "a send that queued nothing must exit 1"
case "$out" in *"$sent"*) ;; *) fail "failed send: text 73 not printed: $out" ;; esac

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "send_cmdline: all passed"
