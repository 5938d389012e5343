#!/bin/bash
# Printing through a real CUPS scheduler: a private cupsd of this test (its own socket,
# configuration, spool and logs in a temporary directory; never the machine's own) with
# one raw printer whose backend captures each job. ruvex prints a tagged message and
# the current one; the printer receives exactly those messages and the print file is
# removed once the spooler has its copy. Without a default printer the spooler refuses
# and ruvex says so.
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init print
for tool in cupsd lpadmin lpstat lp; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (make check installs cups)"; exit 1; }
done

# --- the private scheduler ---
cups="$tmp/cups"
mkdir -p "$cups/conf" "$cups/spool" "$cups/tmp" "$cups/cache" "$cups/state" "$cups/log" \
  "$cups/bin/backend" "$cups/out"
chmod 755 "$tmp" "$cups"
chmod 777 "$cups/out"
for d in daemon filter notifier cgi-bin monitor driver; do
  [ -e "/usr/lib/cups/$d" ] && ln -s "/usr/lib/cups/$d" "$cups/bin/$d"
done
# The capture backend: no arguments lists its device; a job goes whole into the file
# named by the device URI, job number appended.
cat > "$cups/bin/backend/capture" <<'BACKEND'
#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Capture printer"'; exit 0; fi
out="${DEVICE_URI#capture:}.$1"
if [ -n "$6" ]; then cat "$6" > "$out.part"; else cat > "$out.part"; fi
mv "$out.part" "$out"
BACKEND
chmod 700 "$cups/bin/backend/capture"   # run as root by cupsd, like the system's own
cat > "$cups/conf/cupsd.conf" <<CONF
Listen $cups/cups.sock
LogLevel info
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF
cat > "$cups/conf/cups-files.conf" <<CONF
ServerRoot $cups/conf
RequestRoot $cups/spool
TempDir $cups/tmp
CacheDir $cups/cache
StateDir $cups/state
ServerBin $cups/bin
DataDir /usr/share/cups
ErrorLog $cups/log/error_log
AccessLog $cups/log/access_log
PageLog $cups/log/page_log
User lp
Group lp
SystemGroup root
CONF
# A copy of the scheduler: a confinement profile the host may attach to
# /usr/sbin/cupsd allows only the system's own configuration and spool paths.
cp "$(command -v cupsd)" "$cups/cupsd"
"$cups/cupsd" -f -c "$cups/conf/cupsd.conf" -s "$cups/conf/cups-files.conf" > "$cups/log/cupsd.out" 2>&1 &
cupsd_pid=$!
stop_cupsd() { kill "$cupsd_pid" 2>/dev/null; wait "$cupsd_pid" 2>/dev/null; e2e_cleanup; }
trap stop_cupsd EXIT
export CUPS_SERVER="$cups/cups.sock"
for _ in $(seq 1 100); do [ -S "$CUPS_SERVER" ] && break; sleep 0.1; done
LC_ALL=C lpstat -r | grep -qx "scheduler is running" || {
  echo "FAIL: the private cupsd did not start"; cat "$cups/log/error_log" 2>/dev/null; exit 1; }
lpadmin -p capture -E -v "capture:$cups/out/job" -m raw 2>/dev/null && lpadmin -d capture ||
  { echo "FAIL: cannot add the capture printer"; exit 1; }
ok "private cupsd with a capture printer"

# --- a mailbox of three read messages under UUCP (LF line ends, kept as they are) ---
write_rc "user tester" "fullname Tester" "start uucp" "help 0"
mbox="$tmp/mail/tester"
message() {   # message FROM SUBJECT
  printf 'From %s Mon Mar  3 12:00:00 2025\nFrom: %s\nSubject: %s\nStatus: RO\n\nBody of %s.\nSecond line.\n\n' \
    "$1" "$1" "$2" "$2"
}
{ message a@example.org One; message b@example.org Two; message c@example.org Three; } > "$mbox"
{ message a@example.org One; message c@example.org Three; } > "$tmp/expected-tagged"
message b@example.org Two > "$tmp/expected-current"

start_with_cups() {
  tmux_session "cd '$home' && CUPS_SERVER='$CUPS_SERVER' $(ruvex_command); echo \$? > '$tmp/exit'"
}
wait_job() {   # wait_job N: the capture file of the Nth job of this run
  for _ in $(seq 1 100); do
    f=$(ls "$cups/out"/job.* 2>/dev/null | sort -t. -k2 -n | sed -n "${1}p")
    [ -n "$f" ] && { echo "$f"; return 0; }
    sleep 0.1
  done
  return 1
}

start_with_cups
wait_for "3 messages" 10 || { bad "no main screen"; pane; exit 1; }
send "$(key 15)"          # tag 1, selection on 2
send Down                 # on 3
send "$(key 15)"          # tag 3; the selection stays on the last
send "$(key 24)"
if job=$(wait_job 1); then
  cmp -s "$job" "$tmp/expected-tagged" && ok "the printer received the tagged messages 1 and 3" \
    || { bad "tagged job differs"; diff "$job" "$tmp/expected-tagged" | head; }
else
  bad "no job reached the printer"; cat "$cups/log/error_log"
fi
ls "$tmp/queue"/PRN* >/dev/null 2>&1 && bad "a print file stayed in the queue after the spooler took it" \
  || ok "no print file stays once the spooler has its copy"
send Up                   # on 2, nothing tagged now
send "$(key 24)"
if job=$(wait_job 2); then
  cmp -s "$job" "$tmp/expected-current" && ok "untagged: the current message 2 was printed" \
    || { bad "current job differs"; diff "$job" "$tmp/expected-current" | head; }
else
  bad "no second job"
fi

# Without a default printer the spooler refuses; ruvex says why and keeps no print file.
lpadmin -x capture
before=$(ls "$tmp/queue" | grep -c '^PRN')
send "$(key 24)"
wait_for "No default destination" 5 && ok "the spooler's refusal is shown" || { bad "no refusal text"; pane; }
after=$(ls "$tmp/queue" | grep -c '^PRN')
[ "$after" = "$before" ] && ok "no print file kept for a refused job" || bad "print files $before -> $after"

send "$(key 19)"
code=$(wait_exit)
[ "$code" = 0 ] && ok "quit" || bad "exit code $code"
exit $fail
