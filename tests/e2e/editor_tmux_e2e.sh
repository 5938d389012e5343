#!/bin/bash
# The built-in editor in the whole program on a real terminal (tmux): compose with
# `edit builtin+`, open the editor with .e, type a paragraph that word wrap breaks,
# leave with Alt+Q and check the queued message holds the wrapped lines; the alias
# key creates the alias file with its comment line and edits it, also through a
# resize; a 10 MB alias file takes the keys typed at once behind the alias key; an
# alias file that cannot be loaded (a directory, too many lines) says why
# and the message stays over the index; under charset utf-8 a UTF-8 alias file is
# shown and saved as UTF-8 with what was typed. A terminal of 132 x 50 and a save into
# a read-only directory have scripts of their own (editor_wide_, editor_readonly_).
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init editor
write_rc "user joe" "help 0" "start ham"
printf 'From a@b Mon Mar  3 12:00:00 2025\r\nFrom: a@b\r\nSubject: hi\r\n\r\nhello\r\n' > "$tmp/mail/joe.txt"
K_COMPOSE=$(key 7); K_ALIAS=$(key 25); K_QUIT_NO_WRITE=$(key 19)

# ---- compose, .e, a paragraph with word wrap, Alt+Q --------------------------------
paragraph="Packet radio mail waits in the queue until the station connects to the gateway, which may take hours on a busy evening, so keep messages short and to the point."
start
wait_for "Ruvex 3.21" 10 && ok "main screen" || { bad "no main screen"; pane; exit 1; }
send "$K_COMPOSE"
line "a@b.example"
line ""
line "Wrapped"
wait_for "$(text MSG_COMPOSE_INTRO | sed 's/%c/./')" 5 || { bad "no body prompt"; pane; exit 1; }
line ".e"
wait_for "To: a@b.example   Subject: Wrapped" 5 && ok "editor open with its title" || { bad "no editor"; pane; exit 1; }
row 1 | grep -q "^   1/  1 " && ok "status line position" || bad "status line: $(row 1)"
flags() { row 1 | cut -c76-78; }   # W, I and * in columns C-4 to C-2
[ "$(flags)" = "W" ] && ok "status line flags" || bad "flags: '$(flags)'"
tmux -L "$sock" send-keys -l -- "$paragraph"
wait_until '[ "$(flags)" = "W *" ]' && ok "modified flag" || bad "flags after typing: '$(flags)'"
send F1
wait_for "Keys of the built-in editor" 3 && ok "help screen" || bad "no help screen"
pane | grep -qF -- "$(text MSG_EDITOR_HELP_UNDO | sed 's/^ *//')" && pane | grep -qF -- "$(text MSG_EDITOR_HELP_PASTE | sed 's/^ *//')" \
  && ok "help screen shows undo, cut and paste" || bad "help screen: $(row 22)"
send Space
wait_for "To: a@b.example" 3 && ok "editor screen restored after help" || bad "not restored: $(row 1)"
# A resize while the editor waits for a key: status line, ruler and text take the new size.
if tmux -L "$sock" resize-window -x 100 -y 40 2>/dev/null; then
  wait_until '[ "$(row 1 | cut -c96-98)" = "W *" ]' && ok "status line follows a resize" \
    || bad "status line after the resize: '$(row 1)'"
  row 2 | cut -c81-100 | grep -q '[0-9]' && ok "ruler spans the wider screen" || bad "ruler: '$(row 2)'"
  tmux -L "$sock" resize-window -x 80 -y 25
  wait_until '[ "$(flags)" = "W *" ]' && ok "and follows it back" || bad "status line after resizing back: '$(row 1)'"
fi
send M-q
wait_for "$(text MSG_BACK_FROM_EDITOR)" 5 && ok "back from the editor" || { bad "editor did not return"; pane; }
line "."
wait_for "$(text MSG_DONE)" 5 && ok "message sent" || { bad "not sent"; pane; }
job="$tmp/queue/1.txt"
[ -f "$job" ] && ok "job queued" || { bad "no job"; ls -l "$tmp/queue"; exit 1; }
body=$(sed '1,/^\r$/d' "$job" | tr -d '\r')
printf '%s\n' "$body" | sed 's/ *$//' | awk 'length($0) > 66 { bad = 1 } END { exit bad }' \
  && ok "no non-blank beyond column 66" \
  || { bad "a line is too long"; printf '%s\n' "$body"; }
[ "$(printf '%s\n' "$body" | grep -c .)" -ge 3 ] && ok "paragraph wrapped into lines" || bad "not wrapped: $body"
joined=$(printf '%s\n' "$body" | grep . | tr -d '\n')
[ "$joined" = "$paragraph" ] && ok "queued lines hold the paragraph" || { bad "paragraph differs"; printf '%s\n' "$body"; }

# ---- the alias key: the file is created and edited ----------------------------------
send "$K_ALIAS"
wait_for "# Alias file started by Ruvex 3.21 on " 5 && ok "alias file opened with its comment line" \
  || { bad "no alias file in the editor"; pane; }
[ "$(grep -c '' "$home/alias")" = 1 ] && ok "new alias file holds one line" || bad "alias file: $(cat -A "$home/alias")"
send C-NPage
send End
send Enter
tmux -L "$sock" send-keys -l -- "team a@x.example b@y.example"
send M-q
wait_for "$(text MSG_COMMAND_PROMPT | sed "s/ *$//")" 5 || bad "main screen not back"
tail -1 "$home/alias" | tr -d '\r' | grep -qx "team a@x.example b@y.example" && ok "alias line saved" \
  || bad "alias file: $(cat -A "$home/alias")"
send "$K_QUIT_NO_WRITE"
wait_exit >/dev/null || bad "did not end"

# ---- a 10 MB alias file, keys typed at once behind the alias key ---------------------
# The first screen shows before the rest of the file is made into lines: the keys
# typed meanwhile wait, and act on the whole text.
mv "$home/alias" "$tmp/alias.kept"
awk 'BEGIN { for (i = 1; i <= 200000; i++) printf "alias%d user%d@host.example and a few words more\r\n", i, i }' > "$home/alias"
{ head -n 199999 "$home/alias"; printf 'alias200000 user200000@host.example and a few words more typed\r\n'; } > "$tmp/alias.expected"
start
wait_for "Ruvex 3.21" 10 || { bad "no main screen (10 MB alias file)"; pane; }
tmux -L "$sock" send-keys "$K_ALIAS" C-NPage End
tmux -L "$sock" send-keys -l -- " typed"
tmux -L "$sock" send-keys M-q
wait_until 'cmp -s "$home/alias" "$tmp/alias.expected"' 20 && ok "10 MB alias file: keys typed at once all taken, the rest kept" \
  || { bad "10 MB alias file: $(tail -c 200 "$home/alias" | cat -A)"; pane; }
wait_for "$(text MSG_COMMAND_PROMPT | sed "s/ *$//")" 5 || bad "main screen not back (10 MB alias file)"
send "$K_QUIT_NO_WRITE"
wait_exit >/dev/null || bad "did not end (10 MB alias file)"
mv "$tmp/alias.kept" "$home/alias"

# ---- an alias file the editor cannot load: the reason stays on the screen ----------
# (a directory, and more lines than the editor's memory holds; mode 000 is in
# editor_readonly_tmux_e2e.sh, where the program runs as another user than root)
mv "$home/alias" "$tmp/alias.kept"
mkdir "$home/alias"
start
wait_for "Ruvex 3.21" 10 || { bad "no main screen (alias directory)"; pane; }
send "$K_ALIAS"
wait_for "$(text MSG_CANNOT_OPEN | sed "s|%s|$home/alias: Is a directory|")" 5 && ok "alias directory: the reason is shown" \
  || { bad "alias directory: no reason on the screen"; pane; }
row 1 | grep -q "Ruvex 3.21" && ok "and stays over the index" || bad "status line: $(row 1)"
rmdir "$home/alias"
yes x | head -n 1600000 > "$home/alias"
send "$K_ALIAS"
wait_for "$(text MSG_NO_MEMORY)" 10 && ok "alias file of too many lines: the reason is shown" \
  || { bad "too many lines: no reason on the screen"; pane; }
[ "$(wc -l < "$home/alias")" = 1600000 ] && ok "and the file is untouched" || bad "alias file changed"
send "$K_QUIT_NO_WRITE"
wait_exit >/dev/null || bad "did not end (alias directory)"
mv "$tmp/alias.kept" "$home/alias"

# ---- charset utf-8: a UTF-8 alias file shown as its characters, UTF-8 typed and kept -
write_rc "user joe" "help 0" "start ham" "charset utf-8"
mv "$home/alias" "$tmp/alias.kept"
printf 'gr\303\274\303\237e \346\227\245\346\234\254 x@y\r\nnext n@z\r\n' > "$home/alias"
start
wait_for "Ruvex 3.21" 10 || { bad "no main screen (utf-8)"; pane; }
send "$K_ALIAS"
wait_for "grüße 日本 x@y" 5 && ok "utf-8: the alias file shown as its characters" || { bad "utf-8: $(row 3)"; pane; }
send End
tmux -L "$sock" send-keys -l -- " €é字!"
wait_for "grüße 日本 x@y €é字!" 5 && ok "utf-8: typed characters shown" || bad "utf-8 typed: $(row 3)"
row 1 | grep -q "^   1/ 21 " && ok "utf-8: the cursor counts columns (a wide character two)" || bad "status: $(row 1)"
send M-q
wait_for "$(text MSG_COMMAND_PROMPT | sed "s/ *$//")" 5 || bad "main screen not back (utf-8)"
[ "$(od -An -tx1 "$home/alias" | tr -d ' \n')" = "$(printf 'gr\303\274\303\237e \346\227\245\346\234\254 x@y \342\202\254\303\251\345\255\227!\r\nnext n@z\r\n' | od -An -tx1 | tr -d ' \n')" ] \
  && ok "utf-8: saved as UTF-8, the other line byte for byte" || bad "utf-8 file: $(od -c "$home/alias" | head)"
send "$K_QUIT_NO_WRITE"
wait_exit >/dev/null || bad "did not end (utf-8)"
mv "$tmp/alias.kept" "$home/alias"
exit "$fail"
