#!/bin/bash
# The charset setting on a real terminal (tmux): an index of messages with RFC 2047
# encoded words and UTF-8 text in "utf-8" mode shows the decoded text, a wide-character
# sender and subject keep the columns of the rows below them, and the pager shows the
# decoded title and header lines, UTF-8 body text and a stray byte as its code page
# 437 glyph. The same mailbox in "cp437" mode shows every byte as its glyph, as before.
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init charset
mbox="$tmp/mail/tester"

wide_subject="漢字の件名はとても長い題名ですね本当"      # 19 wide characters, 38 columns
wide_line="x$(printf '字%.0s' $(seq 1 41))"               # 83 columns: wraps before the 80th
{
  printf 'From joerg@example.org Mon Mar  3 12:00:00 2025\n'
  printf 'From: =?utf-8?Q?J=C3=B6rg_M=C3=BCller?= <joerg@example.org>\n'
  printf 'Subject: =?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?=\n'
  printf 'Date: Mon, 3 Mar 2025 12:00:00 +0000\n\n'
  printf 'Übergrößenträger café\n'
  printf 'latin-1: caf\351 end\n'
  printf 'decomposed: cafe\314\201 ok\n'
  printf '%s\n' "$wide_line"
  printf 'From taro@example.jp Mon Mar  3 12:00:00 2025\n'
  printf 'From: =?utf-8?B?5bGx55Sw5aSq6YOO?= <taro@example.jp>\n'
  printf 'Subject: %s\n' "$wide_subject"
  printf 'Date: Mon, 3 Mar 2025 12:00:00 +0000\n\n'
  printf 'body\n'
  printf 'From cafe@example.org Mon Mar  3 12:00:00 2025\n'
  printf 'From: cafe@example.org\n'
  printf 'Subject: =?iso-8859-1?Q?Caf=E9?= =?windows-1252?Q?=80_and_=93more=94?=\n'
  printf 'Date: Mon, 3 Mar 2025 12:00:00 +0000\n\n'
  printf 'body\n'
} > "$mbox"
cp "$mbox" "$tmp/original"

# Display column where TEXT starts in row N of the pane (wide characters count two).
column_of() {
  row "$1" | python3 -c 'import sys, unicodedata
line, text = sys.stdin.read().rstrip("\n"), sys.argv[1]
at = line.find(text)
print(-1 if at < 0 else sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line[:at]))' "$2"
}
# Display columns of row N.
columns_of() {
  row "$1" | python3 -c 'import sys, unicodedata
print(sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in sys.stdin.read().rstrip("\n")))'
}

# ---- "utf-8" ----
write_rc "user tester" "fullname Tester" "start uucp" "help 0" "charset utf-8"
start
if wait_for "Ruvex 3.21" 10; then ok "main screen"; else bad "no main screen"; pane; exit 1; fi
wait_for "Jörg Müller" 5 && ok "encoded sender decoded" || { bad "sender: $(row 4)"; pane; }
row 4 | grep -qF "Grüße aus Köln" && ok "encoded subject decoded" || bad "subject: $(row 4)"
row 5 | grep -qF "山田太郎" && ok "wide encoded sender" || bad "wide sender: $(row 5)"
row 5 | grep -qF "漢字の件名はとても長い" && ok "wide subject shown" || bad "wide subject: $(row 5)"
row 6 | grep -qF "Café€ and “more”" && ok "latin-1 and windows-1252 words, no blank between adjacent words" || bad "row 6: $(row 6)"
d4=$(column_of 4 "Mar 12:00"); d5=$(column_of 5 "Mar 12:00"); d6=$(column_of 6 "Mar 12:00")
[ "$d4" -ge 0 ] && [ "$d4" = "$d5" ] && [ "$d5" = "$d6" ] && ok "dates aligned after a wide sender ($d4)" || bad "date columns $d4 $d5 $d6"
s4=$(column_of 4 "Grüße"); s5=$(column_of 5 "漢字"); s6=$(column_of 6 "Café")
[ "$s4" = "$s5" ] && [ "$s5" = "$s6" ] && ok "subjects start in one column ($s4)" || bad "subject columns $s4 $s5 $s6"
w5=$(columns_of 5)
[ "$w5" -le 80 ] && [ "$(row 5 | grep -o '漢字の件名はとても長い題' | head -1)" = "漢字の件名はとても長い題" ] \
  && ! row 5 | grep -qF "本当" && ok "wide subject cut by columns ($w5)" || bad "wide subject cut: $w5: $(row 5)"

send Enter
wait_for "Message 1 from" 5 || { bad "no pager"; pane; }
row 1 | grep -qF "Message 1 from Jörg Müller <joerg@example.o" && row 1 | grep -qF ": Grüße aus Köln" \
  && ok "pager title decoded and cut by columns" || bad "title: $(row 1)"
pane | grep -qF "From: Jörg Müller <joerg@example.org>" && ok "From line decoded" || { bad "From line"; pane; }
pane | grep -qF "Subject: Grüße aus Köln" && ok "Subject line decoded" || bad "Subject line"
pane | grep -qF "Übergrößenträger café" && ok "UTF-8 body" || bad "UTF-8 body"
pane | grep -qF "latin-1: cafΘ end" && ok "a stray byte shows its code page 437 glyph" || bad "stray byte"
pane | grep -qF "decomposed: café ok" && ok "a combining accent joins its letter" || bad "combining: $(pane | grep decomposed)"
first=$(pane | grep -n "^x字" | cut -d: -f1)
if [ -n "$first" ]; then
  [ "$(columns_of "$first")" = 79 ] && row $((first + 1)) | grep -q "^字字 *$" \
    && ok "a wide character never crosses the right edge" || bad "wrap: $(row "$first") / $(row $((first + 1)))"
else
  bad "wide line not found"; pane
fi
send q
wait_for "Command:" 5 || bad "not back at the index"
# The subject search finds the decoded text, typed with an accent.
send "$(key 26)"
wait_for "Search" 3 || bad "no search box"
line "café"
send Enter
wait_for "Message 3 from cafe@example.org" 5 && ok "subject search matches the decoded subject" || { bad "search: $(row 1)"; pane; }
send q
wait_for "Command:" 5 || bad "not back at the index"
send "$(key 19)"
wait_exit >/dev/null
cmp -s "$mbox" "$tmp/original" && ok "the mailbox is unchanged" || bad "mailbox changed"

# ---- "cp437": every byte as its glyph, as without the setting ----
cp437() { python3 -c 'import sys; print(sys.argv[1].encode("utf-8", "surrogateescape").decode("cp437"), end="")' "$1"; }
for setting in "charset cp437" ""; do
  write_rc "user tester" "fullname Tester" "start uucp" "help 0" $setting
  start
  wait_for "Ruvex 3.21" 10 || { bad "no main screen (${setting:-default})"; pane; continue; }
  row 4 | grep -qF "=?utf-8?Q?J=C3=B6rg_M=C3=BC 3" && ok "${setting:-default}: encoded words as they stand" || bad "${setting:-default}: $(row 4)"
  row 5 | grep -qF "$(cp437 "漢字の")" && ok "${setting:-default}: UTF-8 bytes as code page 437 glyphs" || bad "${setting:-default}: $(row 5)"
  # Byte for byte as the old screen: the subject is its first 25 bytes, one glyph each.
  row 5 | grep -qF "216 $(cp437 "$(printf '%s' "$wide_subject" | head -c 25)")" \
    && ok "${setting:-default}: subject cut at 25 bytes" || bad "${setting:-default}: $(row 5)"
  send Enter
  wait_for "Message 1 from" 5 || { bad "no pager"; pane; }
  pane | grep -qF "$(cp437 "Übergrößenträger")" && ok "${setting:-default}: body bytes as glyphs" || bad "${setting:-default}: body"
  send q
  wait_for "Command:" 5
  send "$(key 19)"
  wait_exit >/dev/null
done
cmp -s "$mbox" "$tmp/original" && ok "the mailbox is still unchanged" || bad "mailbox changed"
exit $fail
