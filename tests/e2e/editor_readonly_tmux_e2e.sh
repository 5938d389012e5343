#!/bin/bash
# The built-in editor saving into a read-only directory on a real terminal (tmux): the
# failed save says so and keeps the text, the file stays untouched, and the save
# succeeds once the directory is writable again; an alias file of mode 000 says why
# it cannot be loaded. Root runs the program as nobody through setpriv, and skips (77)
# when it cannot.
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init editor-readonly
write_rc "user joe" "help 0" "start ham"
printf 'From a@b Mon Mar  3 12:00:00 2025\r\nFrom: a@b\r\nSubject: hi\r\n\r\nhello\r\n' > "$tmp/mail/joe.txt"
K_ALIAS=$(key 25); K_QUIT_NO_WRITE=$(key 19)
printf '# Alias file started by Ruvex 3.21\r\nteam a@x.example b@y.example\r\n' > "$home/alias"

# Root writes into read-only directories: the program runs as nobody then.
as_user=""
if [ "$(id -u)" = 0 ]; then
  if command -v setpriv >/dev/null && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
    chmod 755 "$tmp"
    chmod -R a+rwX "$tmp/home" "$tmp/mail" "$tmp/queue"
  else
    echo "SKIP: read-only save: running as root and cannot change to another user"
    exit 77
  fi
fi
cp "$home/alias" "$tmp/alias.before"
tmux_session "cd '$home' && $as_user $(ruvex_command); echo \$? > '$tmp/exit'"
wait_for "Ruvex 3.21" 10 || { bad "no main screen (second run)"; pane; exit 1; }
send "$K_ALIAS"
wait_for "# Alias file started by" 5 || { bad "alias file not opened"; pane; exit 1; }
chmod 555 "$home"
send IC                                   # insert mode
tmux -L "$sock" send-keys -l -- "kept "
send M-q
wait_for "$(text MSG_EDITOR_NOT_SAVED | sed 's/%s.*//')" 5 && ok "failed save reported" || { bad "no report of the failed save"; pane; }
row 3 | grep -q "^kept # Alias file" && ok "text kept in the editor" || bad "text row: $(row 3)"
cmp -s "$home/alias" "$tmp/alias.before" && ok "alias file untouched" || bad "alias file changed"
chmod a+rwx "$home"
send M-q
wait_for "$(text MSG_COMMAND_PROMPT | sed "s/ *$//")" 5 && ok "second Alt+Q saves and leaves" || { bad "editor still open"; pane; }
head -1 "$home/alias" | grep -q "^kept # Alias file" && ok "saved after the retry" || bad "alias file: $(head -1 "$home/alias")"
# A file of mode 000: no right to read it.
chmod 000 "$home/alias"
send "$K_ALIAS"
wait_for "$(text MSG_CANNOT_OPEN | sed "s|%s|$home/alias: Permission denied|")" 5 && ok "alias file of mode 000: the reason is shown" \
  || { bad "mode 000: no reason on the screen"; pane; }
chmod 644 "$home/alias"
send "$K_QUIT_NO_WRITE"
wait_exit >/dev/null || { bad "did not end (second run)"; pane; }
exit "$fail"
