#!/bin/bash
# Attach on a real terminal (tmux) under packet radio: the content-type menu answered
# 7 (asked again, the field keeps the 7), then 3 (image/gif), the encoding menu 2
# (base64), and a binary image file; the job carries the MIME header rows and
# Python's email module decodes its body back to the image's bytes.
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init attach
mbox="$tmp/mail/tester.txt"
write_rc "user tester" "fullname Tester" "help 0" "start ham" "edit vi"
printf 'From x Mon Mar  3 12:00:00 2025\r\nFrom: a@b\r\nSubject: hi\r\n\r\nbody\r\n' > "$mbox"
python3 -c '
import sys
data = b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\r\n\n\r!" + bytes(range(256)) * 8 + b"\x00;"
open(sys.argv[1], "wb").write(data)' "$home/pic.gif"

K_ATTACH=$(key 27); K_QUIT_NO_WRITE=$(key 19)
start
wait_for "Command:" 10 && ok "main screen" || { bad "no main screen"; pane; exit 1; }
send "$K_ATTACH"
wait_for "$(text MSG_TO_PROMPT | sed 's/ *$//')" 5 || { bad "no To prompt"; pane; exit 1; }
line "pic@dest.example"
line ""
line "A picture"
wait_for "$(text MSG_ATTACH_KIND)" 5 && ok "content-type menu" || { bad "no content-type menu"; pane; exit 1; }
line "7"
wait_for "$(text MSG_ATTACH_KIND)" 3 && ok "asked again after 7" || bad "menu gone after 7"
send BSpace
line "3"
wait_for "$(text MSG_ATTACH_ENCODING)" 5 && ok "encoding menu" || { bad "no encoding menu"; pane; exit 1; }
line "2"
wait_for "$(text MSG_FILE_TO_SEND | sed 's/ *$//')" 5 || { bad "no file box"; pane; exit 1; }
line "pic.gif"
wait_for "Command:" 10 || { bad "no main screen after the attach"; pane; }
wait_for "$(text MSG_DONE)" 5 && ok "done" || bad "no done text"
[ -f "$tmp/queue/1.txt" ] && [ -f "$tmp/queue/1.wrk" ] && ok "job queued" || { bad "no job"; pane; exit 1; }
grep -a -q $'^Content-Type: image/gif\r$' "$tmp/queue/1.txt" && ok "image/gif" || bad "no image/gif row"
python3 "$SRC/tests/ruvex/send/check_message.py" "$tmp/queue/1.txt" crlf - "decoded=$home/pic.gif" \
  MIME-Version=1.0 Content-Type=image/gif Content-Transfer-Encoding=base64 To=pic@dest.example \
  && ok "decodes to the image's bytes" || bad "attachment does not decode to the image"

send "$K_QUIT_NO_WRITE"
wait_exit >/dev/null || bad "did not end"
exit $fail
