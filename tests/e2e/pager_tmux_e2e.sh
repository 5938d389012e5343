#!/bin/bash
# Reading and writing back with the built ruvex on a real terminal (tmux): open a
# message in the built-in pager, page, search, leave; save it to a folder; delete
# another; quit with write-back. Then the folder and the mailbox are checked, the
# mailbox also with Python's mailbox module. A second run shows the MIME choice box
# (its lines in order), hands a message to the viewer and another to the outside
# pager (less when installed), and quits without writing back.
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init pager
mbox="$tmp/mail/tester"
write_rc "user tester" "fullname Tester" "start uucp" "help 0"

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

start
if wait_for "Ruvex 3.21" 10; then ok "main screen"; else bad "no main screen"; pane; exit 1; fi

send Enter                                          # message 1 in the pager
wait_for "More:" 5 && ok "pager stops after a page" || { bad "no pager prompt"; pane; }
row 1 | grep -q "Message 1 from alice@example.org: Long one" && ok "title" || bad "title: $(row 1)"
wait_row 24 "^text line 17" && ok "22 lines on the page" || bad "row 24: $(row 24)"
send Enter
wait_row 24 "^text line 18" && ok "Enter gives one line" || bad "after Enter: $(row 24)"
send /
wait_for "Search:" 3 || bad "no search prompt"
send -l "NEE?LE"
send Enter
wait_for "Found:" 5 && ok "search stops at the match" || { bad "no search stop"; pane; }
wait_row 24 "here is the needle" && ok "match on the last text row" || bad "match row: $(row 24)"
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
code=$(wait_exit)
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
ls -A "$tmp/mail" | grep -v '^tester$' | grep -q . && bad "files left in the mail directory: $(ls -A "$tmp/mail")" || ok "nothing left beside the mailbox"

# ---- second run: the MIME choice box, the viewer and the outside pager ----
if command -v less >/dev/null; then pager="less \$"; else pager="cp \$ $tmp/paged"; fi
{
  echo "weedout Received:"
  echo "enablemime"
  echo "multimedia \"cp \$ $tmp/viewed\""
  echo "pager \"$pager\""
} >> "$home/ruvex.rc"
{
  printf 'From dora@example.org Mon Mar  3 12:00:00 2025\nFrom: dora@example.org\nSubject: Picture\n'
  printf 'MIME-Version: 1.0\nContent-Transfer-Encoding: 8bit\n\npicture data\n'
  printf 'From erin@example.org Mon Mar  3 12:00:00 2025\nReceived: from relay.example\n\tby mx.example\n'
  printf 'From: erin@example.org\nSubject: Plain\n\n'
  for i in $(seq 1 60); do printf 'plain line %d\n' "$i"; done
} > "$mbox"
cp "$mbox" "$tmp/box-before"
K_QUIT_NO_WRITE=$(key 19)
work_files() { ls "$home" | grep -c '^RUVE'; }

start
wait_for "Ruvex 3.21" 10 || { bad "second run: no main screen"; pane; exit 1; }

# The box lines as the catalogue gives them, in their order; the field follows the
# last one and starts with 3, as a viewer is set.
expected_box=$(python3 - "$home/ruvex.msg" "cp \$ $tmp/viewed" <<'PY'
import sys
texts = {}
for line in open(sys.argv[1], encoding="latin-1"):
    number, _, text = line.rstrip("\n").partition(":")
    if number.isdigit():
        texts[int(number)] = text[1:text.rindex('"')] if text.startswith('"') else text.split(" ")[0]
t = lambda n, *a: texts[n] % a if a else texts[n]
print("[ %s ]" % t(210))
for line in [t(211), t(212, t(97)), t(213), t(214, " 8bit"), t(215), t(216, 3), t(217), t(218),
             t(219), t(220, sys.argv[2]), t(221), t(222, 3) + "3"]:
    print(line.rstrip())
PY
)
box_lines() {   # the title, then each row inside the frame up to its end
  pane | awk '/┌─\[/ { sub(/^[^[]*/, ""); sub(/\][^]]*$/, "]"); print; inside = 1; next }
              /└/ { inside = 0 }
              inside { split($0, part, "│"); sub(/ +$/, "", part[2]); if (part[2] != "") print part[2] }'
}
send Enter
wait_for "$(printf '%s' "$expected_box" | head -1)" 5 || bad "no MIME box"
[ "$(box_lines)" = "$expected_box" ] && ok "MIME box lines in order" || { bad "MIME box"; diff <(echo "$expected_box") <(box_lines); }
send Escape
send 2
send Enter
wait_for "Command:" 5 || bad "2 did not leave the box"
wait_row 4 "^  N" && ok "2 leaves the message unread" || bad "after 2: $(row 4)"

send Enter
wait_for "$(printf '%s' "$expected_box" | head -1)" 5 || bad "no MIME box the second time"
send Enter                                          # 3: the viewer
wait_for "Command:" 5
grep -q "^picture data" "$tmp/viewed" 2>/dev/null && head -1 "$tmp/viewed" | grep -q "^From dora" \
  && ok "the viewer got the whole message" || bad "viewer file: $(cat "$tmp/viewed" 2>&1)"
[ "$(work_files)" = 1 ] && ok "the viewer's file is deleted" || bad "work files: $(ls "$home")"

send Down
send Enter                                          # the outside pager
if command -v less >/dev/null; then
  wait_for "plain line 1" 5 && ok "less shows the message" || { bad "less did not show it"; pane; }
  row 1 | grep -q "^From erin@example.org" && ok "less starts at the separator" || bad "less row 1: $(row 1)"
  pane | grep -q "Received:\|by mx.example" && bad "less shows weeded lines" || ok "less gets the weeded copy"
  [ "$(work_files)" = 2 ] && ok "the pager's file exists while less runs" || bad "work files in less: $(ls "$home")"
  send q
else
  echo "SKIP: less is not installed; the pager copies the file instead"
  grep -q "Received:" "$tmp/paged" && bad "the pager got weeded lines" || ok "the pager gets the weeded copy"
fi
wait_for "Command:" 5 && ok "back at the index after the pager" || { bad "not back from the pager"; pane; }
[ "$(work_files)" = 1 ] && ok "the pager's file is deleted" || bad "work files after the pager: $(ls "$home")"

send "$K_QUIT_NO_WRITE"
code=$(wait_exit)
[ "$code" = 0 ] && ok "quit without write-back ends with 0" || bad "second exit: $code"
cmp -s "$mbox" "$tmp/box-before" && ok "mailbox untouched without write-back" || bad "mailbox changed"

exit $fail
