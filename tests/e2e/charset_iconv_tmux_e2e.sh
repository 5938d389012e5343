#!/bin/bash
# Encoded words in the charsets of Japanese, Russian and Chinese mail (Shift_JIS,
# ISO-2022-JP, KOI8-R, GB2312, Big5) under "charset utf-8": the index and the pager
# show them decoded, and a word whose bytes are no text in its charset stays as it
# stands.
set -u

. "${RUVEX_SOURCE_DIR:?}/tests/e2e/lib/tmux.sh"
e2e_init charset-iconv
mbox="$tmp/mail/tester"

# charset, encoded-word payload of the name, of the subject, and their text.
cases=(
  "shift_jis|l+mW2A==|k/qWe4zqgsyMj5a8|鈴木|日本語の件名"
  "iso-2022-jp|GyRCOzNFRBsoQg==|GyRCRnxLXDhsJUYlOSVIGyhC|山田|日本語テスト"
  "koi8-r|6dfBzg==|8NLJ18XUIM3J0g==|Иван|Привет мир"
  "gb2312|1cXI/Q==|1tDOxNb3zOI=|张三|中文主题"
  "big5|s6+kQA==|wWPF6aSkpOU=|陳一|繁體中文"
)
for c in "${cases[@]}"; do
  IFS='|' read -r cs name subject _ _ <<< "$c"
  printf 'From x@example.org Mon Mar  3 12:00:00 2025\n'
  printf 'From: =?%s?B?%s?= <x@example.org>\n' "$cs" "$name"
  printf 'Subject: =?%s?B?%s?=\n' "$cs" "$subject"
  printf 'Date: Mon, 3 Mar 2025 12:00:00 +0000\n\nbody\n'
done > "$mbox"
{
  printf 'From y@example.org Mon Mar  3 12:00:00 2025\n'
  printf 'From: y@example.org\n'
  printf 'Subject: =?shift_jis?Q?=93?= kept\n'
  printf 'Date: Mon, 3 Mar 2025 12:00:00 +0000\n\nbody\n'
} >> "$mbox"

write_rc "user tester" "fullname Tester" "start uucp" "help 0" "charset utf-8"
start
if wait_for "Ruvex 3.21" 10; then ok "main screen"; else bad "no main screen"; pane; exit 1; fi
r=4
for c in "${cases[@]}"; do
  IFS='|' read -r cs _ _ name subject <<< "$c"
  row $r | grep -qF "$name" && row $r | grep -qF "$subject" && ok "$cs: index row decoded" || bad "$cs: $(row $r)"
  r=$((r + 1))
done
row 9 | grep -qF "=?shift_jis?Q?=93?= kept" && ok "an undecodable word stays as it stands" || bad "row 9: $(row 9)"

first=1
for c in "${cases[@]}"; do
  IFS='|' read -r cs _ _ name subject <<< "$c"
  [ $first = 1 ] || send Down
  first=0
  send Enter
  if wait_for "Subject: $subject" 5; then
    pane | grep -qF "From: $name <x@example.org>" && ok "$cs: pager decoded" || { bad "$cs: pager From"; pane; }
  else
    bad "$cs: pager Subject"; pane
  fi
  send q
  wait_for "Command:" 5 || bad "not back at the index"
done
send "$(key 19)"
wait_exit >/dev/null
exit $fail
