#!/bin/bash
# Start-up of the built ruvex on a real terminal (tmux): the banner and a start
# warning appear, the program reaches its screen and ends with exit code 0; and a
# configuration without `user` ends with its fatal text and exit code 255; what the
# start-up scan reports stays readable on the first screen.
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init startup
# The shipped catalogue with a few texts replaced by markers (a later line wins);
# position 19 of the command keys, quit without writing back, is Q.
cat >> "$home/ruvex.msg" <<'EOF'
83:dwfRrsmblucnMLtTFqQC!Sipa/A
109:"<NO-USER>\r\n"
114:"<NO-FULLNAME>\r\n"
EOF
: > "$tmp/mail/tester.txt"

check() {   # check WHAT TEXT HAYSTACK
  if printf '%s' "$3" | grep -qF -- "$2"; then
    ok "$1"
  else
    bad "$1: '$2' not found in:"
    printf '%s\n' "$3"
  fi
}

# --- interactive start: banner, warning, screen, quit ---
write_rc "user tester"
export ASAN_OPTIONS="detect_leaks=0"
start

for _ in $(seq 1 100); do
  [ -f "$tmp/exit" ] && break
  # Once the main screen is up, quit without writing back.
  if pane | grep -q "Ruvex 3.21"; then
    tmux -L "$sock" send-keys Q 2>/dev/null
  fi
  sleep 0.2
done
shown=$(pane)
if [ -f "$tmp/exit" ]; then
  code=$(cat "$tmp/exit")
  if [ "$code" = 0 ]; then ok "interactive run ended with 0"; else bad "interactive exit code $code"; fi
else
  bad "ruvex did not end"
fi
check "banner" "                           Ruvex 3.21" "$shown"
check "fullname warning" "<NO-FULLNAME>" "$shown"

# --- two shell commands: each starts on a clear terminal, its continue prompt on a
# line of its own below the output ---
cat >> "$home/ruvex.msg" <<'EOF2'
106:"<CONTINUE>"
132:"<PROMPT> "
EOF2
dos_command() {   # dos_command LINE: at the prompt, the DOS command key and LINE
  wait_for "<PROMPT>"
  tmux -L "$sock" send-keys -l '!'
  wait_for "DOS command"
  tmux -L "$sock" send-keys -l "$1"
  tmux -L "$sock" send-keys Enter
}
start
dos_command 'echo first-run'
wait_for "<CONTINUE>"
tmux -L "$sock" send-keys Space
dos_command 'echo second-run'
wait_for "second-run"
wait_for "<CONTINUE>"
shown=$(pane)
prompts=$(printf '%s\n' "$shown" | grep -cx -- "<CONTINUE>")
if [ "$prompts" = 1 ]; then ok "continue prompt on its own line"; else
  bad "$prompts whole continue prompt lines in:"; printf '%s\n' "$shown"; fi
case "$shown" in
  *first-run*) bad "the second command did not start on a clear terminal:"; printf '%s\n' "$shown" ;;
  *) ok "second command on a clear terminal" ;;
esac
tmux -L "$sock" send-keys Space
wait_for "<PROMPT>"
tmux -L "$sock" send-keys Q
code=$(wait_exit)
if [ "$code" = 0 ]; then ok "quit after shell commands with 0"; else bad "exit code $code after shell commands"; fi

# --- the terminal hangs up: ruvex ends through its exit procedure ---
rm -f "$tmp/pid"
tmux_session "cd '$home' && { $(ruvex_command) </dev/tty & echo \$! > '$tmp/pid'; wait \$!; echo \$? > '$tmp/exit'; }"
wait_for "<PROMPT>"
if ls "$home"/RUVEX* >/dev/null 2>&1; then ok "working copy while running"; else bad "no working copy"; fi
kill -HUP "$(cat "$tmp/pid")"
code=$(wait_exit)
if [ "$code" = 1 ]; then ok "hang-up ends with 1"; else bad "exit code $code after a hang-up"; fi
if ls "$home"/RUVEX* >/dev/null 2>&1; then bad "work file left after a hang-up"; else ok "work files deleted after a hang-up"; fi

# --- what the start-up scan reports (index full) is readable on the first screen ---
write_rc "user tester" "maxlet 1"
for subject in one two; do
  printf 'From a@b Mon Mar  3 12:00:00 2025\r\nFrom: a@b\r\nSubject: %s\r\n\r\nbody\r\n' "$subject"
done > "$tmp/mail/tester.txt"
full=$(text MSG_INDEX_FULL | sed 's/%d.*//')
start
wait_for "<PROMPT>"
check "index-full text on the first screen" "$full" "$(pane)"
tmux -L "$sock" send-keys Q
code=$(wait_exit)
if [ "$code" = 0 ]; then ok "quit after a full index with 0"; else bad "exit code $code after a full index"; fi
: > "$tmp/mail/tester.txt"
write_rc "user tester"

# --- fatal: no user ---
write_rc "fullname Tester"
out=$(cd "$home" && env -i HOME="$home" PATH=/usr/bin:/bin RUVEX_TEST_FAST=1 ASAN_OPTIONS=detect_leaks=0 "$BIN" </dev/null 2>&1)
code=$?
if [ "$code" = 255 ]; then ok "fatal exit code 255"; else bad "fatal exit code $code"; fi
check "fatal text" "<NO-USER>" "$out"
case "$out" in *"Ruvex 3.21"*) bad "banner without a terminal" ;; esac

# --- fatal in a terminal: banner, then the text, exit 255 ---
start
code=$(wait_exit)
shown=$(pane)
if [ "$code" = 255 ]; then ok "fatal exit code 255 in a terminal"; else bad "fatal exit code $code in a terminal"; fi
check "banner before the fatal text" "Ruvex 3.21" "$shown"
check "fatal text in a terminal" "<NO-USER>" "$shown"

exit $fail
