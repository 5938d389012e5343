#!/bin/bash
# An idle ruvex on a real terminal (tmux): it sleeps rather than polls (its CPU time
# over 10 s of idling stays under a tenth of a second), it shows mail appended by
# another process within 3 s (the countdown alone would take about 10 s), and a key
# typed after the idle time is answered at once.
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init idle
mbox="$tmp/mail/tester.txt"
write_rc "user tester" "fullname Tester" "help 0"
K_QUIT_NO_WRITE=$(key 19)

message() {   # message FROM SUBJECT
  printf 'From %s Mon Mar  3 12:00:00 2025\nFrom: %s\nSubject: %s\n' "$1" "$1" "$2"
  printf 'Date: Mon, 3 Mar 2025 12:00:00 +0000\nStatus: RO\n\nBody of %s.\n\n' "$2"
}
{ message alice@example.org "First one"; message bob@example.org "Second one"; } > "$mbox"

# The process id of ruvex: the child of the pane's shell whose name is ruvex.
ruvex_pid() {
  local shell stat
  shell=$(tmux -L "$sock" display-message -p '#{pane_pid}')
  for stat in /proc/[0-9]*/stat; do
    read -r line < "$stat" 2>/dev/null || continue
    case "$line" in
      *" (ruvex) "?" $shell "*) echo "${stat//[^0-9]/}"; return 0 ;;
    esac
  done
  return 1
}
# User and system time of a process so far, in clock ticks.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

start
if wait_for "2 messages" 10; then ok "main screen"; else bad "no main screen"; pane; exit 1; fi
pid=$(ruvex_pid) || { bad "ruvex process not found"; exit 1; }

# --- idle costs (next to) nothing ---
sleep 1
t0=$(cpu_ticks "$pid")
sleep 10
t1=$(cpu_ticks "$pid")
hz=$(getconf CLK_TCK)
used=$(awk -v a="$t0" -v b="$t1" -v hz="$hz" 'BEGIN { printf "%.3f", (b - a) / hz }')
if awk -v u="$used" 'BEGIN { exit !(u < 0.1) }'; then
  ok "CPU time over 10 s idle: $used s"
else
  bad "ruvex used $used s of CPU in 10 s of idling: it busy-waits"
fi

# --- a key after the idle time is answered at once ---
send Down
row 1 | grep -q "2 messages" && ok "still the main screen" || bad "status line: $(row 1)"
pane | sed -n '4,13p' | grep -q "Second one" || bad "index lost"

# --- mail appended while idle shows within 3 s ---
message eve@example.org "Late arrival" >> "$mbox"
if wait_for "Late arrival" 3; then ok "new mail shown within 3 s"; else bad "new mail not shown within 3 s"; pane; fi
wait_row 1 "3 messages" && ok "status line counts 3" || bad "status line after new mail: $(row 1)"
wait_for "$(text MSG_NEW_MAIL)" && ok "new-mail text on the message line" || bad "no new-mail text: $(row 24)"

# --- and again: the watch holds after the rescan ---
message frank@example.org "Even later" >> "$mbox"
if wait_for "Even later" 3; then ok "second new mail shown within 3 s"; else bad "second new mail not shown"; pane; fi

send "$K_QUIT_NO_WRITE"
code=$(wait_exit)
[ "$code" = 0 ] && ok "quit ends with 0" || bad "exit code $code"
exit $fail
