#!/bin/bash
# Screens that forgive, at 80 x 24 and at a larger size: change folder on a typo, a
# directory or a FIFO keeps the open mailbox with its marks; the queue list pages
# through every job in job-number order, removes a job named by a word and the text
# file of the queue's extension, cuts long work-file lines to their columns; a long
# folder list in columns; a resize on the help, information, queue and folder
# screens draws them again; texts after an answer stand apart from it; the status
# line counts "0 messages" and "1 message".
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init screens
K_DELETE=$(key 1); K_QUEUE=$(key 9); K_FOLDER=$(key 11); K_TAG=$(key 15)
K_QUIT=$(key 18); K_QUIT_NO=$(key 19); K_INFO=$(key 23)
prompt=$(text MSG_COMMAND_PROMPT | sed 's/ *$//')
removal=$(text MSG_QUEUE_REMOVE_PROMPT)
cont=$(text MSG_PRESS_TO_GO_ON)
trim() { sed 's/^ *//; s/ *$//'; }

message() {   # message FROM SUBJECT
  printf 'From %s Mon Mar  3 12:00:00 2025\r\nFrom: %s\r\nSubject: %s\r\nStatus: RO\r\n\r\nBody.\r\n\r\n' "$1" "$1" "$2"
}
resize() { tmux -L "$sock" resize-window -x "$1" -y "$2"; }
# row_starts N TEXT: waits until row N begins with TEXT (taken literally).
row_starts() { local at=$1 want=$2; wait_until '[ "$(row "$at" | cut -c1-${#want})" = "$want" ]' "${3:-10}"; }
size_at() { pane_cols=$1; pane_rows=$2; rows=$2; }
quit_no_write() {
  send "$K_QUIT_NO"
  code=$(wait_exit)
  [ "$code" = 0 ] && ok "$1: ruvex ended with 0" || bad "$1: exit code $code"
}

# ---- change folder: a name that opens nothing keeps the mailbox, marks and all ------
change_folder_run() {   # change_folder_run COLS ROWS
  local at="$1x$2"
  size_at "$1" "$2"
  write_rc "user tester" "fullname Tester" "help 0"
  rm -rf "$tmp/mail"; mkdir -p "$tmp/mail/adir.txt"; mkfifo "$tmp/mail/fifo.txt"
  { message a@example.org "Ham one"; message b@example.org "Ham two"; } > "$tmp/mail/tester.txt"
  start
  wait_row 1 "Mailbox tester: 2 messages" || { bad "$at: no main screen"; pane; return; }
  send "$K_DELETE"                       # message 1 deleted, the bar on message 2
  send "$K_TAG"                          # message 2 tagged
  wait_row 1 "(changed)" || bad "$at: no changes pending"
  marks() { [ "$(row 4 | cut -c1-3)" = " D " ] && [ "$(row 5 | cut -c1-1)" = "T" ]; }
  marks || { bad "$at: marks not set"; pane; }

  for answer in n Escape; do
    send "$K_FOLDER"
    tmux -L "$sock" send-keys -l "tpyo"; tmux -L "$sock" send-keys Enter
    wait_row $((rows - 2)) "^$(text MSG_CREATE_MAILBOX | sed 's/%s.*//')" 5 || { bad "$at: no create question"; pane; continue; }
    # The answer and what follows it stand apart.
    [ "$(row $((rows - 3)) | trim)" = "$prompt $(text MSG_FOLDER_PROMPT | trim) tpyo" ] && ok "$at: the question is not glued to the answer" \
      || bad "$at: prompt row '$(row $((rows - 3)))'"
    send "$answer"
    wait_for "$(printf "$(text MSG_FOLDER_NOT_OPENED)" tpyo tester)" 5 && ok "$at: $answer: says the mailbox stays open" \
      || { bad "$at: $answer: no text 431"; pane; }
    row 1 | grep -qF "Mailbox tester: 2 messages (changed)" && marks && ok "$at: $answer: tester kept with its marks" \
      || { bad "$at: $answer: not kept"; pane; }
  done
  [ ! -e "$tmp/mail/tpyo.txt" ] && ok "$at: no tpyo.txt created" || bad "$at: tpyo.txt created"

  for folder in adir fifo; do
    send "$K_FOLDER"
    line "$folder"
    wait_row $((rows - 1)) "$folder.txt is not a regular file" 5 && ok "$at: $folder: the reason on the message line" \
      || { bad "$at: $folder: no reason"; pane; }
    row 1 | grep -qF "Mailbox tester: 2 messages (changed)" && marks && ok "$at: $folder: tester kept with its marks" \
      || { bad "$at: $folder: not kept"; pane; }
  done

  # The marks are those written back at the end: message 1 is gone.
  send "$K_QUIT"
  code=$(wait_exit)
  [ "$code" = 0 ] && ok "$at: quit with write-back" || bad "$at: exit code $code"
  grep -q "Ham one" "$tmp/mail/tester.txt" && bad "$at: deleted message kept" || ok "$at: the delete mark was kept and written back"

  # A new folder, answered yes: "0 messages"; a long answer: the question on its own row.
  start
  wait_row 1 "Mailbox tester: 1 message " || { bad "$at: no '1 message'"; pane; }
  send "$K_FOLDER"
  tmux -L "$sock" send-keys -l "abcdefghijk"; tmux -L "$sock" send-keys Enter
  wait_row $((rows - 2)) "^$(text MSG_CREATE_MAILBOX | sed 's/%s.*//')$tmp/mail/abcdefgh.txt" 5 \
    && ok "$at: the create question on a row of its own" || { bad "$at: create question"; pane; }
  send y
  wait_row 1 "Mailbox abcdefgh: 0 messages" && ok "$at: a new folder holds 0 messages" || { bad "$at: status $(row 1)"; pane; }
  quit_no_write "$at"
}

# ---- the queue list: every job in pages, in job-number order -------------------------
queue_job() {   # queue_job NAME HOST SENDER RECIPIENT EXT
  printf '%s\r\n%s\r\n%s\r\n' "$2" "$3" "$4" > "$tmp/queue/$1.wrk"
  printf 'job text\r\n' > "$tmp/queue/$1$5"
}
# The job names of the list rows on the screen, one a line.
listed() { pane | sed -n "3,$1p" | grep -E '^[ L] [^ ]' | cut -c3-11 | sed 's/ *$//'; }
# pages_seen JOBS: turns through the pages and prints every job listed, in order.
pages_seen() {
  local jobs=$1 per first=1 last
  if [ "$jobs" -le $((rows - 4)) ]; then per=$((rows - 4)); else per=$((rows - 5)); fi
  while [ "$first" -le "$jobs" ]; do
    last=$((first + per - 1)); [ "$last" -gt "$jobs" ] && last=$jobs
    if [ "$per" = $((rows - 5)) ]; then
      row_starts $((rows - 2)) "$(printf "$(text MSG_PAGE_OF_LIST)" "$first" "$last" "$jobs")" 5 || { echo "no page $first"; return; }
      listed $((rows - 3))
    else
      wait_for "$removal" 5 || return
      [ -z "$(row $((rows - 2)) | grep -F "$(text MSG_PAGE_OF_LIST | sed 's/^%d//; s/%d.*//')")" ] || echo "a page line"
      listed $((rows - 2))
    fi
    tmux -L "$sock" send-keys PageDown
    first=$((last + 1))
  done
}

queue_pages_run() {   # queue_pages_run COLS ROWS JOBS
  local at="$1x$2" jobs=$3
  size_at "$1" "$2"
  write_rc "user tester" "fullname Tester" "help 0"
  rm -f "$tmp/queue/"*
  for n in $(seq 1 "$jobs"); do queue_job "$n" "host$n" "sender$n@ham" "rcpt$n@far" .txt; done
  message a@example.org "Ham one" > "$tmp/mail/tester.txt"
  start
  wait_for "$prompt" 10 || { bad "$at: no main screen"; pane; return; }
  send "$K_QUEUE"
  seen=$(pages_seen "$jobs")
  [ "$seen" = "$(seq 1 "$jobs")" ] && ok "$at: $jobs jobs, every one in job-number order" \
    || { bad "$at: $jobs jobs seen: $(echo $seen)"; pane; }
  line ""
  wait_for "$prompt" 5 || bad "$at: queue list not left"
  quit_no_write "$at"
}

# Jobs named by words, the queue's extension, a long work-file line.
queue_names_run() {   # queue_names_run COLS ROWS
  local at="$1x$2"
  size_at "$1" "$2"
  write_rc "user tester" "fullname Tester" "help 0" "ham-ext .msg"
  rm -f "$tmp/queue/"*
  for n in 5 25; do queue_job "$n" "host$n" "sender$n@ham" "rcpt$n@far" .msg; done
  queue_job 3 "$(printf 'h%.0s' $(seq 1 70))" "$(printf 's%.0s' $(seq 1 90))" "rcpt3@far" .msg
  printf 'hostlf\nsenderlf@ham\nrcptlf@far\n' > "$tmp/queue/lfonly.wrk"
  printf 'job text\n' > "$tmp/queue/lfonly.msg"
  message a@example.org "Ham one" > "$tmp/mail/tester.msg"
  start
  wait_for "$prompt" 10 || { bad "$at: no main screen"; pane; return; }
  send "$K_QUEUE"
  wait_for "$removal" 5 || { bad "$at: no removal prompt"; pane; return; }
  [ "$(listed $((rows - 2)) | tr '\n' ' ')" = "3 5 25 lfonly " ] && ok "$at: numbers in order, then names" \
    || bad "$at: listed $(listed $((rows - 2)) | tr '\n' ' ')"
  r3=$(pane | grep -E '^  3 ')
  [ "$(echo "$r3" | cut -c30-54 | trim)" = "rcpt3@far" ] && [ "$(echo "$r3" | cut -c13-28)" = "hhhhhhhhhhhhhhhh" ] \
    && ok "$at: a long work-file line cut to its column" || bad "$at: job 3 row '$r3'"
  [ "$(pane | grep -E '^  lfonly ' | cut -c30-54 | trim)" = "rcptlf@far" ] && ok "$at: a job with bare line feeds" \
    || bad "$at: lfonly row"
  line "lfonly"
  wait_until '[ ! -e "$tmp/queue/lfonly.wrk" ] && [ ! -e "$tmp/queue/lfonly.msg" ]' 5 \
    && ok "$at: the job lfonly removed by its name" || bad "$at: lfonly: $(ls "$tmp/queue")"
  wait_until '! listed $((rows - 2)) | grep -qx lfonly' 5 && ok "$at: the list shows it gone" || bad "$at: lfonly still listed"
  line "25"
  wait_until '[ ! -e "$tmp/queue/25.wrk" ] && [ ! -e "$tmp/queue/25.msg" ]' 5 \
    && ok "$at: job 25 removed with its .msg text" || bad "$at: 25: $(ls "$tmp/queue")"
  line ""
  wait_for "$prompt" 5 || bad "$at: queue list not left"
  quit_no_write "$at"
}

# ---- a long folder list in columns ----------------------------------------------------
folders_run() {   # folders_run COLS ROWS
  local at="$1x$2"
  size_at "$1" "$2"
  write_rc "user tester" "fullname Tester" "help 0"
  rm -rf "$tmp/mail"; mkdir -p "$tmp/mail"
  message a@example.org "Ham one" > "$tmp/mail/tester.txt"
  for n in $(seq 100 145); do : > "$tmp/mail/folder$n.txt"; done
  start
  wait_for "$prompt" 10 || { bad "$at: no main screen"; pane; return; }
  send "$K_FOLDER"
  send Enter
  wait_row "$rows" "^$cont" 5 || { bad "$at: no folder screen"; pane; return; }
  row 1 | grep -qF "$(text MSG_FOLDER_LIST | trim)" && ok "$at: the folder heading on row 1" || bad "$at: row 1 '$(row 1)'"
  names=$(pane | sed -n "3,$((rows - 3))p" | tr -s ' ' '\n' | grep -v '^$' | sort)
  [ "$names" = "$( (seq 100 145 | sed 's/^/folder/'; echo tester) | sort)" ] && ok "$at: all 47 folders in columns" \
    || { bad "$at: folders shown: $(echo $names | head -c 200)"; pane; }
  [ "$(row 3 | awk '{print $1, $2}')" = "folder100 $(row 3 | awk '{print $2}')" ] && [ "$(row 4 | awk '{print $1}')" = folder101 ] \
    && ok "$at: down the columns first" || bad "$at: rows 3/4: '$(row 3)' '$(row 4)'"
  send Enter
  wait_for "$prompt" 5 && wait_for "Ham one" 5 && ok "$at: Enter goes back to the main screen" || { bad "$at: not back"; pane; }
  quit_no_write "$at"
}

# ---- a resize on each screen -----------------------------------------------------------
resize_run() {
  size_at 120 30
  write_rc "user tester" "fullname Tester" "help 0"
  rm -rf "$tmp/mail"; mkdir -p "$tmp/mail"
  message a@example.org "Ham one" > "$tmp/mail/tester.txt"
  for n in $(seq 100 145); do : > "$tmp/mail/folder$n.txt"; done
  rm -f "$tmp/queue/"*
  for n in $(seq 1 30); do queue_job "$n" "host$n" "sender$n@ham" "rcpt$n@far" .txt; done
  queue_job lfonly hostlf senderlf rcptlf .txt
  start
  wait_for "$prompt" 10 || { bad "resize: no main screen"; pane; return; }
  help_top=$(text MSG_HELP_SCREEN_1 | sed 's/\\002//g' | trim)

  # resized NAME KEY ROWS COLS_TO ROWS_TO CHECK LEAVE: the screen opened by KEY at
  # ROWS rows, the terminal made COLS_TO x ROWS_TO, CHECK true, left by LEAVE.
  resized() {
    send "$2"
    wait_row "$3" "^$cont" 5 || { bad "resize: no $1 screen"; pane; }
    resize "$4" "$5"
    wait_row "$5" "^$cont" 5 && eval "$6" && ok "$1 screen drawn again at $4x$5" || { bad "$1 after the resize"; pane; }
    send "$7"
    wait_for "$prompt" 5 || bad "$1 screen not left"
  }
  resized help "?" 30 80 24 '[ "$(row 1 | trim)" = "$help_top" ]' Enter
  resized information "$K_INFO" 24 120 30 '[ "$(row 9 | trim)" = "$(text MSG_NOTICE_1)" ]' Space

  send "$K_QUEUE"
  row_starts 29 "$removal" 5 || { bad "resize: no queue at 120x30"; pane; }
  tmux -L "$sock" send-keys -l "lf"
  wait_row 29 "lf\$" 5
  resize 80 24
  wait_until '[ "$(row 23 | sed "s/ *lf\$//")" = "$removal" ]' 5 && row_starts 22 "$(printf "$(text MSG_PAGE_OF_LIST)" 1 19 31)" 5 && [ "$(listed 21 | head -1)" = 1 ] \
    && ok "queue screen drawn again at 80x24, the answer kept" || { bad "queue after the resize"; pane; }
  tmux -L "$sock" send-keys -l "only"; tmux -L "$sock" send-keys Enter
  wait_until '[ ! -e "$tmp/queue/lfonly.wrk" ]' 5 && ok "the answer typed across the resize removes lfonly" \
    || bad "lfonly not removed"
  line ""
  wait_for "$prompt" 5 || bad "queue not left"

  send "$K_FOLDER"
  send Enter
  wait_row 24 "^$cont" 5 || { bad "resize: no folder screen"; pane; }
  resize 120 30
  wait_row 30 "^$cont" 5 && row 1 | grep -qF "$(text MSG_FOLDER_LIST | trim)" && [ "$(row 27 | awk '{print $1}')" = folder124 ] \
    && ok "folder screen drawn again at 120x30" || { bad "folder screen after the resize"; pane; }
  send Enter
  wait_for "$prompt" 5 && ok "folder screen left" || bad "folder screen not left"
  quit_no_write "resize"
}

for size in "80 24" "120 30"; do
  # shellcheck disable=SC2086
  change_folder_run $size
  folders_run $size
  queue_names_run $size
done
for jobs in 21 22 45; do
  queue_pages_run 80 24 "$jobs"
  queue_pages_run 132 43 "$jobs"
done
resize_run
exit $fail
