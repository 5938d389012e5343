#!/bin/bash
# The built-in editor on a terminal of 132 x 50 (tmux): the alias file opened from the
# main screen, the ruler reaching column 130, the end marker in column 130 and the
# flags from column 128. A tmux that cannot make a window of that size skips (77).
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init editor-wide
write_rc "user joe" "help 0" "start ham"
printf 'From a@b Mon Mar  3 12:00:00 2025\r\nFrom: a@b\r\nSubject: hi\r\n\r\nhello\r\n' > "$tmp/mail/joe.txt"
K_ALIAS=$(key 25); K_QUIT_NO_WRITE=$(key 19)

tmux_session "cd '$home' && $(ruvex_command); echo \$? > '$tmp/exit'"
tmux -L "$sock" resize-window -x 132 -y 50 2>/dev/null || tmux -L "$sock" kill-server
if ! tmux -L "$sock" has-session 2>/dev/null || [ "$(tmux -L "$sock" display -p '#{window_width}x#{window_height}')" != 132x50 ]; then
  echo "SKIP: this tmux cannot resize a window to 132x50"
  exit 77
fi
# ruvex reads the size at start: run it again on the resized window.
tmux -L "$sock" respawn-pane -k "cd '$home' && $(ruvex_command); echo \$? > '$tmp/exit'; sleep 600"
wait_for "Ruvex 3.21" 10 || { bad "no main screen at 132x50"; pane; }
send "$K_ALIAS"
wait_for "# Alias file started by" 5 || { bad "alias file not opened at 132x50"; pane; }
ruler=$(row 2)
# The ruler's line characters take several bytes: count characters.
[ "$(python3 -c 'import sys; print(sys.argv[1][129:130])' "$ruler")" = 3 ] && ok "ruler reaches column 130 at 132 columns" \
  || bad "ruler at 132 columns: $ruler"
[ "$(row 3 | cut -c130)" = "<" ] && ok "end marker in column 130" || bad "text row: $(row 3)"
[ "$(row 1 | cut -c128)" = W ] && ok "flags from column 128" || bad "status line: $(row 1)"
send M-q
send "$K_QUIT_NO_WRITE"
wait_exit >/dev/null || bad "did not end (132x50)"
exit "$fail"
