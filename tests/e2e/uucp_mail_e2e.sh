#!/bin/bash
# Store and forward over real UUCP into a real mail system, on one machine: two Taylor
# UUCP systems, leaf and hub, each with its own configuration (uucico -I), the caller's
# port a pipe into the other's uucico in slave mode; the rmail that uuxqt runs is the
# one of a private Postfix instance (own configuration, queue, data and mail spool,
# loopback only), whose local delivery writes the mailbox. ruvex with the shipped
# settings sends from leaf, reads the delivered mail on hub and replies; the reply
# comes back the same way and ruvex on leaf shows it. Python's mailbox and email
# modules read both deliveries. The machine is left as found: the line this test adds
# to Postfix's default main.cf is taken out again and the instance is stopped.
set -u

skip() { echo "SKIP: $1"; exit 77; }
[ "$(id -u)" = 0 ] || skip "needs root: a Postfix instance and the UUCP spools of the uucp user"

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
tool() {   # tool NAME: the program's path, /usr/sbin included
  PATH="$PATH:/usr/sbin:/usr/lib/postfix/sbin" command -v "$1"
}
for t in uux uucico uuxqt postfix postconf; do
  tool "$t" >/dev/null || skip "$t is missing (make check installs uucp and postfix)"
done
UUCICO=$(tool uucico); POSTFIX=$(tool postfix); POSTCONF=$(tool postconf)
RMAIL=/usr/sbin/rmail
[ -x "$RMAIL" ] || skip "Postfix's $RMAIL is missing"
for u in uucp postfix nobody; do getent passwd "$u" >/dev/null || skip "no user $u"; done
getent group postdrop >/dev/null || skip "no group postdrop"
command -v flock >/dev/null || skip "flock is missing"

# The uucp and postfix users and the mail recipients must reach every directory of
# the test: it lives under /tmp, whatever TMPDIR says.
TMPDIR=/tmp e2e_init uucp-mail
chmod 755 "$tmp"

# --- the default main.cf of Postfix names the instance, for postdrop -----------------
# Postfix's setgid postdrop takes mail for another configuration directory only when
# the default main.cf lists it. One run of this test at a time changes that file (a
# lock on the directory), and it gets its old bytes back however the test ends.
def_dir=$("$POSTCONF" -h config_directory 2>/dev/null) || def_dir=/etc/postfix
[ -d "$def_dir" ] || skip "no Postfix configuration directory $def_dir"
exec 9<"$def_dir"
flock -w 120 9 || { echo "FAIL: another run holds $def_dir"; exit 1; }
main_cf="$def_dir/main.cf"
main_cf_saved=""
restore_main_cf() {
  if [ -n "$main_cf_saved" ]; then
    if [ "$main_cf_saved" = none ]; then rm -f "$main_cf"; else cat "$tmp/main.cf.saved" > "$main_cf"; fi
    main_cf_saved=""
  fi
}

pf="$tmp/postfix"
postfix_started=0
stop_postfix() {
  [ "$postfix_started" = 1 ] || return 0
  "$POSTFIX" -c "$pf/etc" stop >/dev/null 2>&1
  wait_until "! '$POSTFIX' -c '$pf/etc' status >/dev/null 2>&1" 20 ||
    { echo "postfix instance still running: aborting it"; "$POSTFIX" -c "$pf/etc" abort >/dev/null 2>&1; }
  postfix_started=0
}
# A uuxqt that a call started may still be ending when the test does: its lock goes
# with it, and only then do the spools go.
wait_uucp_idle() {
  wait_until "! ls '$tmp'/leaf/lock/LCK* '$tmp'/hub/lock/LCK* >/dev/null 2>&1" 20
}
show_logs() {
  for f in "$tmp"/leaf/log/Log "$tmp"/hub/log/Log "$pf"/maillog; do
    [ -f "$f" ] && { echo "--- $f"; tail -20 "$f"; }
  done
}
finish() {
  local code=$?
  [ "$code" != 0 ] && [ "$code" != 77 ] && show_logs
  stop_postfix
  restore_main_cf
  wait_uucp_idle
  e2e_cleanup
  exit "$code"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

if [ -f "$main_cf" ]; then
  cp -p "$main_cf" "$tmp/main.cf.saved"
  main_cf_saved=file
  others=$("$POSTCONF" -h alternate_config_directories 2>/dev/null)
else
  main_cf_saved=none   # a package installed without configuration: the file goes again
  others=""
fi
printf '\n# Added for a moment by ruvex'"'"'s UUCP mail test; removed when it ends.\nalternate_config_directories = %s\n' \
  "${others:+$others }$pf/etc" >> "$main_cf"

# --- the private Postfix instance -------------------------------------------------
spool="$pf/mail"
mkdir -p "$pf/etc" "$pf/queue" "$pf/data" "$spool"
chown postfix "$pf/data"
chmod 1777 "$spool"   # as /var/mail: local delivery creates each box as its owner
cat > "$pf/etc/main.cf" <<CF
compatibility_level = 3.6
queue_directory = $pf/queue
data_directory = $pf/data
mail_spool_directory = $spool
maillog_file = $pf/maillog
maillog_file_prefixes = $pf
myhostname = localhost.localdomain
mydestination = localhost, leaf.uucp, hub.uucp
inet_interfaces = loopback-only
inet_protocols = ipv4
mynetworks = 127.0.0.0/8
relayhost =
default_transport = error:delivers locally only
alias_maps =
alias_database =
forward_path =
mailbox_command =
home_mailbox =
biff = no
append_dot_mydomain = no
CF
# Only what local delivery needs: no listener on any port, nothing chrooted.
cat > "$pf/etc/master.cf" <<'CF'
pickup    unix  n       -       n       60      1       pickup
cleanup   unix  n       -       n       -       0       cleanup
qmgr      unix  n       -       n       300     1       qmgr
rewrite   unix  -       -       n       -       -       trivial-rewrite
bounce    unix  -       -       n       -       0       bounce
defer     unix  -       -       n       -       0       bounce
trace     unix  -       -       n       -       0       bounce
verify    unix  -       -       n       -       1       verify
flush     unix  n       -       n       1000?   0       flush
proxymap  unix  -       -       n       -       -       proxymap
showq     unix  n       -       n       -       -       showq
error     unix  -       -       n       -       -       error
retry     unix  -       -       n       -       -       error
discard   unix  -       -       n       -       -       discard
local     unix  -       n       n       -       -       local
anvil     unix  -       -       n       -       1       anvil
scache    unix  -       -       n       -       1       scache
postlog   unix-dgram n  -       n       -       1       postlogd
CF
postfix_started=1
"$POSTFIX" -c "$pf/etc" start >"$tmp/postfix.out" 2>&1 9<&-   # the lock stays with this script
wait_until "'$POSTFIX' -c '$pf/etc' status >/dev/null 2>&1" 20 ||
  { echo "FAIL: the private Postfix instance did not start"; cat "$tmp/postfix.out"; exit 1; }
ok "private Postfix instance running"

# --- two UUCP systems, each calling the other through a pipe ----------------------
uucp_system() {   # uucp_system NAME OTHER
  local d="$tmp/$1"
  mkdir -p "$d/spool" "$d/pub" "$d/lock" "$d/log" "$d/bin"
  cat > "$d/config" <<CF
nodename $1
spool $d/spool
pubdir $d/pub
lockdir $d/lock
logfile $d/log/Log
statfile $d/log/Stats
debugfile $d/log/Debug
sysfile $d/sys
portfile $d/port
CF
  cat > "$d/sys" <<CF
system $2
port to-$2
time any
chat ""
protocol t
commands rmail
command-path $d/bin
CF
  cat > "$d/port" <<CF
port to-$2
type pipe
command $UUCICO -I $tmp/$2/config
CF
  # uuxqt gives a command only the command-path as its PATH: this rmail names the
  # Postfix instance and runs the system's rmail, whose sendmail reads MAIL_CONFIG.
  cat > "$d/bin/rmail" <<CF
#!/bin/sh
MAIL_CONFIG=$pf/etc
export MAIL_CONFIG
exec $RMAIL "\$@"
CF
  chmod 755 "$d/bin/rmail"
  # The UUCP programs are setuid uucp: their spool, locks and logs are its own.
  chown -R uucp:uucp "$d/spool" "$d/lock" "$d/log"
}
uucp_system leaf hub
uucp_system hub leaf

# --- ruvex on each system: the shipped ruvex.rc with the site's own lines ----------
site_home() {   # site_home NAME USER FULLNAME PEER
  local h="$tmp/$1-home" key val
  mkdir -p "$h" "$tmp/$1-queue"
  cp "$SRC/share/ruvex.msg" "$h/ruvex.msg"
  cp "$SRC/share/ruvex.rc" "$h/ruvex.rc"
  for kv in "smtp=$spool" "user=$2" "fullname=\"$3\"" "uucphost=$1.uucp" "queuedir=$tmp/$1-queue" \
            "start=uucp" "uucpcall=\"uux -I $tmp/$1/config -r - '$4!rmail (%)' < \$\""; do
    key=${kv%%=*}; val=${kv#*=}
    grep -q "^$key " "$h/ruvex.rc" || { echo "FAIL: the shipped ruvex.rc has no $key line"; exit 1; }
    KEY="$key" VAL="$val" awk '$1 == ENVIRON["KEY"] { print ENVIRON["KEY"] " " ENVIRON["VAL"]; next } { print }' \
      "$h/ruvex.rc" > "$h/ruvex.rc.new" && mv "$h/ruvex.rc.new" "$h/ruvex.rc"
  done
}
leaf_home="$tmp/leaf-home"; site_home leaf root "Leaf Operator" hub
hub_home="$tmp/hub-home"; site_home hub nobody "Hub Operator" leaf
grep -qx 'uucp-ext \.' "$leaf_home/ruvex.rc" && ok "the shipped mailbox extension under UUCP is \".\"" ||
  bad "the shipped ruvex.rc changed its uucp-ext line"
home=$leaf_home   # for text and key

# Python judges a delivered mailbox: one message, no defects, the given headers and
# body. check_box FILE SUBJECT BODYFILE Name=Value...
check_box() {
  python3 - "$@" <<'PY'
import email, email.policy, mailbox, sys
path, subject, body_path, *checks = sys.argv[1:]
box = mailbox.mbox(path, create=False)
found = [m.as_bytes() for m in box if m["Subject"] == subject]
if len(found) != 1:
    sys.exit(f"{len(found)} messages with the subject {subject!r} in {path}")
raw = email.message_from_bytes(found[0], policy=email.policy.compat32)
msg = email.message_from_bytes(found[0], policy=email.policy.default)
defects = list(raw.defects) + list(msg.defects)
defects += [(name, d) for name, value in msg.items() for d in value.defects]
if defects:
    sys.exit(f"defects: {defects}")
for check in checks:
    name, value = check.split("=", 1)
    if raw.get_all(name) != [value]:
        sys.exit(f"{name}: {raw.get_all(name)!r}, not {value!r}")
body = msg.get_content()
want = open(body_path).read()
if body != want:
    sys.exit(f"body {body!r}, not {want!r}")
PY
}

# --- leaf: ruvex hands a message to uux -------------------------------------------
subject='Net check: "quotes", $HOME & a (paren)'
printf 'First line over UUCP.\nFrom the top: a line that begins with From.\n.\nLast line.\n' > "$tmp/body1"
out=$(cd "$leaf_home" && env -u RUVEX -u MAILBOX -u MAILDIR -u NODENAME -u SPOOLDIR HOME="$leaf_home" \
        TZ=UTC RUVEX_TEST_FAST=1 ASAN_OPTIONS=detect_leaks=0 "$BIN" nobody@hub.uucp "$subject" \
        < "$tmp/body1" 2>&1)
code=$?
[ "$code" = 0 ] && ok "ruvex sent (exit 0)" || { bad "ruvex exit $code: $out"; exit 1; }
case "$out" in *"$(text MSG_UUCP_COMMAND_FAILED | sed 's/%s.*//')"*) bad "the hand-over failed: $out" ;; esac
[ ! -e "$leaf_home/uucpmail" ] && [ ! -e "$leaf_home/uucpmail." ] &&
  ok "the UUCP message file is gone after uux took it" || bad "the UUCP message file was left behind"
ls "$tmp"/leaf/spool/hub/C./C.* >/dev/null 2>&1 && ok "uux queued a job for hub" ||
  { bad "no job in leaf's spool for hub"; exit 1; }
[ ! -e "$spool/nobody" ] && ok "nothing delivered before the call" || bad "mail delivered before any call"

# --- the call: leaf's uucico calls hub's, hub's uuxqt runs rmail -------------------
timeout 60 "$UUCICO" -I "$tmp/leaf/config" -S hub; code=$?
[ "$code" = 0 ] && ok "uucico called hub" || bad "uucico -S hub ended with $code"
if wait_until "grep -qF 'Subject: Net check' '$spool/nobody' 2>/dev/null" 30; then
  ok "the message reached hub's mailbox through uuxqt, rmail and Postfix"
else
  bad "no delivery to $spool/nobody"; exit 1
fi
# Postfix writes a body line that begins with "From " as ">From ".
sed 's/^From the top/>From the top/' "$tmp/body1" > "$tmp/body1.mbox"
check_box "$spool/nobody" "$subject" "$tmp/body1.mbox" \
  "From=root@leaf.uucp (Leaf Operator)" "To=nobody@hub.uucp" "Return-Path=<root@leaf.uucp>" \
  "Message-Id=<1@leaf.uucp>" "X-Mailer=Ruvex 3.21" &&
  ok "Python reads the delivered message whole, the envelope sender from the UUCP From line" ||
  bad "the delivered message does not read as sent"
grep -qF "(Postfix, from userid $(id -u uucp))" "$spool/nobody" &&
  ok "Postfix took it from a command of the uucp user (uuxqt's rmail)" || bad "not submitted by uucp"

# --- hub: ruvex with the shipped settings shows it and replies --------------------
home=$hub_home
start
wait_for "Command:" 20 || { bad "no main screen on hub"; pane; exit 1; }
wait_for "Net check" 10 && ok "hub's ruvex lists the delivered message" ||
  { bad "the message is not in hub's index"; pane; exit 1; }
send Enter
wait_for "Last line." 10 && ok "hub's ruvex shows the message" || { bad "message not shown"; pane; }
pane | grep -qF ">From the top" && ok "the escaped From line shows as delivered" || bad "body line missing"
send q
wait_for "Command:" 10 || { bad "not back at the index"; pane; exit 1; }
send "$(key 4)"                                    # reply with quoting
wait_for "$(text MSG_REPLY_TO_PROMPT)" 10 || { bad "no reply address prompt"; pane; exit 1; }
pane | grep -qF "$(text MSG_REPLY_TO_PROMPT)root@leaf.uucp" && ok "reply goes to root@leaf.uucp" || bad "reply address: $(pane | grep -F "$(text MSG_REPLY_TO_PROMPT)")"
send Enter
wait_for "Re: Net check" 10 || { bad "no reply subject"; pane; exit 1; }
send Enter
wait_for "$(text MSG_COMPOSE_INTRO | sed 's/%c/./')" 10 || { bad "no composer"; pane; exit 1; }
line "Answer from the hub."
line "."
if wait_until "ls '$tmp'/hub/spool/leaf/C./C.* >/dev/null 2>&1" 20; then
  ok "the reply is queued on hub for leaf"
else
  bad "no job in hub's spool for leaf"; pane; exit 1
fi
wait_for "Command:" 20 || { bad "no main screen after the reply"; pane; }
pane | grep -qF "$(text MSG_UUCP_COMMAND_FAILED | sed 's/%s.*//')" && bad "the hand-over of the reply failed: $(pane)"
send "$(key 19)"
wait_exit >/dev/null || bad "hub's ruvex did not end"

# --- the reply goes back: hub calls leaf ------------------------------------------
[ ! -e "$spool/root" ] && ok "nothing for leaf before the call back" || bad "mail for root before the call"
timeout 60 "$UUCICO" -I "$tmp/hub/config" -S leaf; code=$?
[ "$code" = 0 ] && ok "uucico called leaf" || bad "uucico -S leaf ended with $code"
wait_until "grep -qF 'Subject: Re: Net check' '$spool/root' 2>/dev/null" 30 &&
  ok "the reply reached leaf's mailbox" || { bad "no delivery to $spool/root"; exit 1; }
# The attribution names the sender by the comment of his From line; the quote takes
# the message as the mailbox holds it, without the empty line that ends each message
# Postfix delivers (the mailbox's, not the message's).
{
  printf "$(text MSG_ATTRIBUTION)\n" "<1@leaf.uucp>" "Leaf Operator"
  sed 's/^/>/' "$tmp/body1.mbox"
  echo "Answer from the hub."
} > "$tmp/body2"
check_box "$spool/root" "Re: $subject" "$tmp/body2" "From=nobody@hub.uucp (Hub Operator)" \
  "To=root@leaf.uucp" "Return-Path=<nobody@hub.uucp>" &&
  ok "Python reads the reply whole" || bad "the reply does not read as sent"

# --- leaf: ruvex with the shipped settings shows the reply ------------------------
home=$leaf_home
start
wait_for "Command:" 20 || { bad "no main screen on leaf"; pane; exit 1; }
wait_for "Re: Net check" 10 && ok "leaf's ruvex lists the reply" || { bad "the reply is not in leaf's index"; pane; exit 1; }
send Enter
wait_for "Answer from the hub." 10 && ok "leaf's ruvex shows the reply" || { bad "reply not shown"; pane; }
send q
wait_for "Command:" 10 || bad "not back at the index"
send "$(key 19)"
wait_exit >/dev/null || bad "leaf's ruvex did not end"

# --- uux refuses a system it does not know: ruvex says so and keeps the message ----
site_home lost root "Leaf Operator" nowhere
out=$(cd "$tmp/lost-home" && env -u RUVEX -u MAILBOX -u MAILDIR -u NODENAME -u SPOOLDIR HOME="$tmp/lost-home" \
        TZ=UTC RUVEX_TEST_FAST=1 ASAN_OPTIONS=detect_leaks=0 "$BIN" nobody@hub.uucp "Lost" \
        < "$tmp/body1" 2>&1)
case "$out" in
*"$(text MSG_UUCP_COMMAND_FAILED | sed 's/%s.*//')"*) ok "uux's refusal is reported" ;;
*) bad "no failure text for an unknown system: $out" ;;
esac
kept="$tmp/lost-home/uucpmail"
[ -f "$kept" ] && python3 "$SRC/tests/ruvex/send/check_message.py" "$kept" lf "$tmp/body1" \
  'unixfrom=root remote from lost.uucp' To=nobody@hub.uucp Subject=Lost &&
  ok "the message file stays, whole, for another try" || bad "no whole message file kept after the refusal"
exit $fail
