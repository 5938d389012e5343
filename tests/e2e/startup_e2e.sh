#!/bin/bash
# Start-up of the built ruvex on a real terminal (tmux): the banner and a start
# warning appear, the program reaches its screen and ends with exit code 0; and a
# configuration without `user` ends with its fatal text and exit code 255.
set -u

BIN="${RUVEX_BINARY_DIR:?}/ruvex/ruvex"
SRC="${RUVEX_SOURCE_DIR:?}"
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 0; }
[ -x "$BIN" ] || { echo "FAIL: no binary at $BIN"; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/ruvex-startup-XXXXXX")
sock="ruvex-startup-$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

home="$tmp/home"
mkdir -p "$home" "$tmp/mail" "$tmp/queue"
# The shipped catalogue with a few texts replaced by markers (a later line wins);
# position 19 of the command keys, quit without writing back, is Q.
cp "$SRC/share/ruvex.msg" "$home/ruvex.msg"
cat >> "$home/ruvex.msg" <<'EOF'
83:dwfRrsmblucnMLtTFqQC!Sipa/A
109:"<NO-USER>\r\n"
114:"<NO-FULLNAME>\r\n"
EOF
: > "$tmp/mail/tester.txt"

write_rc() {
  {
    echo "smtp $tmp/mail"
    echo "queuedir $tmp/queue"
    echo "host ham.example"
    echo "uucphost uucp.example"
    echo "uucpcall \"true \$\""
    echo "edit builtin+"
    "$@"
  } > "$home/ruvex.rc"
}

fail=0
check() {   # check WHAT TEXT HAYSTACK
  if printf '%s' "$3" | grep -qF -- "$2"; then
    echo "ok: $1"
  else
    echo "FAIL: $1: '$2' not found in:"
    printf '%s\n' "$3"
    fail=1
  fi
}

# --- interactive start: banner, warning, screen, quit ---
write_rc echo "user tester"
export ASAN_OPTIONS="detect_leaks=0"
tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 \
  "cd '$home' && env -u RUVEX -u MAILBOX HOME='$home' RUVEX_TEST_FAST=1 ASAN_OPTIONS=detect_leaks=0 '$BIN'; echo \$? > '$tmp/exit'; sleep 600"

for _ in $(seq 1 100); do
  [ -f "$tmp/exit" ] && break
  # Once the main screen is up, quit without writing back.
  if tmux -L "$sock" capture-pane -p 2>/dev/null | grep -q "Ruvex 3.21"; then
    tmux -L "$sock" send-keys Q 2>/dev/null
  fi
  sleep 0.2
done
pane=$(tmux -L "$sock" capture-pane -p 2>/dev/null)
if [ -f "$tmp/exit" ]; then
  code=$(cat "$tmp/exit")
  if [ "$code" = 0 ]; then echo "ok: interactive run ended with 0"; else echo "FAIL: interactive exit code $code"; fail=1; fi
else
  echo "FAIL: ruvex did not end"; fail=1
fi
check "banner" "                           Ruvex 3.21" "$pane"
check "fullname warning" "<NO-FULLNAME>" "$pane"
tmux -L "$sock" kill-server 2>/dev/null

# --- two shell commands: each continue prompt keeps its own line ---
cat >> "$home/ruvex.msg" <<'EOF2'
106:"<CONTINUE>"
132:"<PROMPT> "
EOF2
rm -f "$tmp/exit"
tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 \
  "cd '$home' && env -u RUVEX -u MAILBOX HOME='$home' RUVEX_TEST_FAST=1 ASAN_OPTIONS=detect_leaks=0 '$BIN'; echo \$? > '$tmp/exit'; sleep 600"
wait_for() {   # wait_for TEXT: up to 10 s until the pane shows TEXT
  for _ in $(seq 1 50); do
    tmux -L "$sock" capture-pane -p 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.2
  done
  return 1
}
wait_for "<PROMPT>"
tmux -L "$sock" send-keys -l '!'
wait_for "DOS command"
tmux -L "$sock" send-keys -l 'echo first-run'
tmux -L "$sock" send-keys Enter
wait_for "<CONTINUE>"
tmux -L "$sock" send-keys Space
wait_for "<PROMPT>"
tmux -L "$sock" send-keys -l '!'
wait_for "DOS command"
tmux -L "$sock" send-keys -l 'echo second-run'
tmux -L "$sock" send-keys Enter
wait_for "second-run"
wait_for "<CONTINUE>"
pane=$(tmux -L "$sock" capture-pane -p 2>/dev/null)
prompts=$(printf '%s\n' "$pane" | grep -cx -- "<CONTINUE>")
if [ "$prompts" = 2 ]; then echo "ok: both continue prompts kept"; else
  echo "FAIL: $prompts whole continue prompt lines in:"; printf '%s\n' "$pane"; fail=1; fi
check "first command's output" "first-run" "$pane"
tmux -L "$sock" send-keys Space
wait_for "<PROMPT>"
tmux -L "$sock" send-keys Q
for _ in $(seq 1 50); do [ -f "$tmp/exit" ] && break; sleep 0.2; done
code=$(cat "$tmp/exit" 2>/dev/null || echo none)
if [ "$code" = 0 ]; then echo "ok: quit after shell commands with 0"; else echo "FAIL: exit code $code after shell commands"; fail=1; fi
tmux -L "$sock" kill-server 2>/dev/null

# --- the terminal hangs up: ruvex ends through its exit procedure ---
rm -f "$tmp/exit" "$tmp/pid"
tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 \
  "cd '$home' && { env -u RUVEX -u MAILBOX HOME='$home' RUVEX_TEST_FAST=1 ASAN_OPTIONS=detect_leaks=0 '$BIN' </dev/tty & echo \$! > '$tmp/pid'; wait \$!; echo \$? > '$tmp/exit'; }; sleep 600"
wait_for "<PROMPT>"
if ls "$home"/RUVEX* >/dev/null 2>&1; then echo "ok: working copy while running"; else echo "FAIL: no working copy"; fail=1; fi
kill -HUP "$(cat "$tmp/pid")"
for _ in $(seq 1 50); do [ -f "$tmp/exit" ] && break; sleep 0.2; done
code=$(cat "$tmp/exit" 2>/dev/null || echo none)
if [ "$code" = 1 ]; then echo "ok: hang-up ends with 1"; else echo "FAIL: exit code $code after a hang-up"; fail=1; fi
if ls "$home"/RUVEX* >/dev/null 2>&1; then echo "FAIL: work file left after a hang-up"; fail=1; else echo "ok: work files deleted after a hang-up"; fi
tmux -L "$sock" kill-server 2>/dev/null

# --- fatal: no user ---
write_rc echo "fullname Tester"
out=$(cd "$home" && env -i HOME="$home" PATH=/usr/bin:/bin RUVEX_TEST_FAST=1 ASAN_OPTIONS=detect_leaks=0 "$BIN" </dev/null 2>&1)
code=$?
if [ "$code" = 255 ]; then echo "ok: fatal exit code 255"; else echo "FAIL: fatal exit code $code"; fail=1; fi
check "fatal text" "<NO-USER>" "$out"
case "$out" in *"Ruvex 3.21"*) echo "FAIL: banner without a terminal"; fail=1 ;; esac

# --- fatal in a terminal: banner, then the text, exit 255 ---
rm -f "$tmp/exit"
tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 \
  "cd '$home' && env -u RUVEX -u MAILBOX HOME='$home' RUVEX_TEST_FAST=1 ASAN_OPTIONS=detect_leaks=0 '$BIN'; echo \$? > '$tmp/exit'; sleep 600"
for _ in $(seq 1 50); do [ -f "$tmp/exit" ] && break; sleep 0.2; done
pane=$(tmux -L "$sock" capture-pane -p 2>/dev/null)
code=$(cat "$tmp/exit" 2>/dev/null || echo none)
if [ "$code" = 255 ]; then echo "ok: fatal exit code 255 in a terminal"; else echo "FAIL: fatal exit code $code in a terminal"; fail=1; fi
check "banner before the fatal text" "Ruvex 3.21" "$pane"
check "fatal text in a terminal" "<NO-USER>" "$pane"

exit $fail
