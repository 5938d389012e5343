#!/bin/bash
# Reading and writing back with the built ruvex on a real terminal (tmux): open a
# message in the built-in pager, page, search, leave; save it to a folder; delete
# another; quit with write-back. Then the folder and the mailbox are checked, the
# mailbox also with Python's mailbox module.
set -u

BIN="${RUVEX_BINARY_DIR:?}/ruvex/ruvex"
SRC="${RUVEX_SOURCE_DIR:?}"
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 0; }
[ -x "$BIN" ] || { echo "FAIL: no binary at $BIN"; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/ruvex-pager-XXXXXX")
sock="ruvex-pager-$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

home="$tmp/home"
mbox="$tmp/mail/tester."
mkdir -p "$home" "$tmp/mail" "$tmp/queue"
cp "$SRC/share/ruvex.msg" "$home/ruvex.msg"
{
  echo "smtp $tmp/mail"
  echo "queuedir $tmp/queue"
  echo "host ham.example"
  echo "uucphost uucp.example"
  echo "user tester"
  echo "fullname Tester"
  echo "start uucp"
  echo "uucpcall \"true \$\""
  echo "edit builtin+"
  echo "help 0"
} > "$home/ruvex.rc"

keys=$(grep -m1 '^83:' "$home/ruvex.msg" | cut -d: -f2-)
key() { printf '%s' "${keys:$(($1 - 1)):1}"; }
K_DELETE=$(key 1); K_SAVE=$(key 6); K_QUIT_WRITE=$(key 18)

message() {   # message FROM SUBJECT STATUS BODYLINES
  printf 'From %s Mon Mar  3 12:00:00 2025\n' "$1"
  printf 'From: %s\nSubject: %s\n' "$1" "$2"
  [ -n "$3" ] && printf 'Status: %s\n' "$3"
  printf '\n'
  for i in $(seq 1 "$4"); do
    if [ "$i" = 30 ]; then printf 'here is the needle\n'; else printf 'text line %d\n' "$i"; fi
  done
}
{
  message "alice@example.org" "Long one" "" 60
  message "bob@example.org" "Old news" RO 3
  message "carol@example.org" "Keep me" O 3
} > "$mbox"

fail=0
ok() { echo "ok: $1"; }
bad() { echo "FAIL: $1"; fail=1; }
pane() { tmux -L "$sock" capture-pane -p 2>/dev/null; }
row() { pane | sed -n "$1p"; }
wait_for() {   # wait_for TEXT SECONDS
  local tries=$(( $2 * 10 ))
  for _ in $(seq 1 "$tries"); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
send() { tmux -L "$sock" send-keys "$@"; sleep 0.4; }
tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 \
  "cd '$home' && env -u RUVEX -u MAILBOX -u COMSPEC HOME='$home' SHELL=/bin/sh RUVEX_TEST_FAST=1 ASAN_OPTIONS=detect_leaks=0 '$BIN'; echo \$? > '$tmp/exit'; sleep 600"

if wait_for "Ruvex 3.21" 10; then ok "main screen"; else bad "no main screen"; pane; exit 1; fi

send Enter                                          # message 1 in the pager
wait_for "More:" 5 && ok "pager stops after a page" || { bad "no pager prompt"; pane; }
row 1 | grep -q "Message 1  From: alice@example.org  Subject: Long one" && ok "title" || bad "title: $(row 1)"
row 24 | grep -q "^text line 17" && ok "22 lines on the page" || bad "row 24: $(row 24)"
send Enter
row 24 | grep -q "^text line 18" && ok "Enter gives one line" || bad "after Enter: $(row 24)"
send /
wait_for "Search:" 3 || bad "no search prompt"
send -l "NEE?LE"
send Enter
wait_for "Found:" 5 && ok "search stops at the match" || { bad "no search stop"; pane; }
row 24 | grep -q "here is the needle" && ok "match on the last text row" || bad "match row: $(row 24)"
send q
wait_for "Command:" 5 && ok "q leaves the pager" || { bad "not back at the index"; pane; }

send "$K_SAVE"                                      # save message 1 whole
wait_for "Save messages to folder" 3 || { bad "no save box"; pane; }
send Escape
send -l "$tmp/saved"
send Enter
wait_for "Saved to" 5 && ok "saved" || { bad "no save report"; pane; }
send "$K_DELETE"                                    # the save moved on to 2, a read one
send "$K_QUIT_WRITE"
for _ in $(seq 1 50); do [ -f "$tmp/exit" ] && break; sleep 0.2; done
code=$(cat "$tmp/exit" 2>/dev/null || echo none)
[ "$code" = 0 ] && ok "quit with write-back ends with 0" || { bad "exit code $code"; pane; }

# The folder holds message 1 whole, as the working copy had it.
expected_saved=$( { message "alice@example.org" "Long one" "" 60; } | sed '3a Status: U')
[ "$(cat "$tmp/saved")" = "$expected_saved" ] && ok "folder holds message 1" || { bad "folder content"; diff <(echo "$expected_saved") "$tmp/saved" | head; }

# The mailbox: 1 read, 2 gone, 3 unread with U; everything else as it was.
expected_box=$( { message "alice@example.org" "Long one" R 60; message "carol@example.org" "Keep me" U 3; } )
[ "$(cat "$mbox")" = "$expected_box" ] && ok "mailbox written back" || { bad "mailbox content"; diff <(echo "$expected_box") "$mbox" | head; }
subjects=$(python3 -c 'import mailbox,sys
for m in mailbox.mbox(sys.argv[1]): print(m["subject"], m["status"])' "$mbox")
[ "$subjects" = "$(printf 'Long one R\nKeep me U')" ] && ok "Python reads the messages" || bad "python: $subjects"
ls -A "$tmp/mail" | grep -v '^tester\.$' | grep -q . && bad "files left in the mail directory: $(ls -A "$tmp/mail")" || ok "nothing left beside the mailbox"

exit $fail
