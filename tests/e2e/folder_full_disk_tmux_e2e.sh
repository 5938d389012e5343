#!/bin/bash
# A save to a folder on a full disk on a real terminal (tmux): text 13 stays readable
# after the full screen has gone, ruvex ends with 1 and the folder holds nothing. A
# folder must be a regular file, so the full disk is a small tmpfs of the test's own:
# without root (or where it cannot be mounted) the script skips (77).
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init full-disk
mbox="$tmp/mail/tester.txt"
write_rc "user tester" "fullname Tester"
prompt=$(text MSG_COMMAND_PROMPT | sed 's/ *$//')
K_SAVE=$(key 6)
mkdir -p "$tmp/full"
if [ "$(id -u)" != 0 ] || ! mount -t tmpfs -o size=64k tmpfs "$tmp/full" 2>/dev/null; then
  echo "SKIP: a failed save needs a full disk (a small tmpfs, mounted as root)"
  exit 77
fi
trap 'umount -l "$tmp/full" 2>/dev/null; e2e_cleanup' EXIT
dd if=/dev/zero of="$tmp/full/filler" bs=4k 2>/dev/null
printf 'From alice@example.org Mon Mar  3 12:00:00 2025\nFrom: alice@example.org\nSubject: Saved\n\nbody\n' > "$mbox"
start
wait_for "$prompt" 10 || { bad "no main screen (save run)"; pane; exit 1; }
send "$K_SAVE"
send Escape
tmux -L "$sock" send-keys -l "$tmp/full/folder"
tmux -L "$sock" send-keys Enter
code=$(wait_exit)
[ "$code" = 1 ] && ok "a failed save ends with 1" || bad "exit code $code after a failed save"
wait_for "$(text MSG_COPY_WRITE_ERROR)" 3 && ok "text 13 readable after the end" || { bad "text 13 lost"; pane; }
[ ! -s "$tmp/full/folder" ] && ok "the failed save left nothing in the folder" || bad "a cut-off message in the folder"
exit "$fail"
