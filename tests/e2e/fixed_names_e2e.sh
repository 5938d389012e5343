#!/bin/bash
# The fixed-name files of the start directory (the body file "mailtext." and the UUCP
# message file "uucpmail.", on disk "mailtext" and "uucpmail") in a shared directory
# (mode 1777): another user's file or symbolic link standing there is refused with a
# message naming it and receives nothing of the message; a leftover of our own is
# replaced. Two users of the test's own (numeric ids, set with setpriv), so it runs
# only as root.
set -u
[ "$(id -u)" = 0 ] || { echo "SKIP: needs root to act as two users"; exit 77; }
command -v setpriv >/dev/null || { echo "SKIP: setpriv is not installed"; exit 77; }
BIN="${RUVEX_BINARY_DIR:?}/ruvex/ruvex"
SRC="${RUVEX_SOURCE_DIR:?}"
recorder="$SRC/tests/ruvex/send/stand-ins/record-args.sh"
me=54321 other=54322
as() { local who=$1; shift; setpriv --reuid="$who" --regid="$who" --clear-groups "$@"; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/ruvex-fixed-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
fail=0
ok() { echo "ok: $1"; }
bad() { echo "FAIL: $1"; fail=1; }

home="$tmp/home" shared="$tmp/shared"
mkdir -p "$home" "$tmp/mail" "$tmp/queue" "$tmp/record" "$shared"
chmod 1777 "$shared"
cp "$SRC/share/ruvex.msg" "$home/ruvex.msg"
foreign_text=$(sed -n 's/^330:"\(.*\)"$/\1/p' "$home/ruvex.msg")
write_rc() {   # $1: start
  cat > "$home/ruvex.rc" <<RC
smtp $tmp/mail
host hamgate
uucphost uunode
user joe
fullname "Joe Bloggs"
queuedir $tmp/queue
start $1
uucpcall "$recorder \$ % &"
RC
}
chown -R "$me:$me" "$home" "$tmp/mail" "$tmp/queue" "$tmp/record"
printf 'my own notes\n' > "$tmp/notes"
chown "$me:$me" "$tmp/notes"

# send: the message with the safe code, sent by our user from the shared directory.
send() {
  (cd "$shared" && printf 'the safe code is 4711\n' |
     as "$me" env -i HOME="$home" RECORD_DIR="$tmp/record" RUVEX_TEST_FAST=1 PATH=/usr/bin:/bin \
        ASAN_OPTIONS=detect_leaks=0 "$BIN" 'bob@far' 'Code' 2>&1)
}
# plant NAME KIND: another user's mode-666 file, or a link of theirs to our notes.
plant() {
  rm -f "$shared/$1"
  if [ "$2" = file ]; then
    as "$other" sh -c "printf 'planted\n' > '$shared/$1' && chmod 666 '$shared/$1'"
  else
    as "$other" ln -s "$tmp/notes" "$shared/$1"
  fi
}
expect_refused() {   # $1: name, $2: kind, $3: output
  case "$3" in
    *"${foreign_text/\%s/$shared/$1}"*) ok "$1 ($2 of another user): refused, named" ;;
    *) bad "$1 ($2 of another user): no refusal naming it: $3" ;;
  esac
  if [ "$2" = file ]; then
    [ "$(cat "$shared/$1")" = planted ] && [ "$(stat -c %u "$shared/$1")" = "$other" ] \
      && ok "$1: the other user's file is as it was" || bad "$1: the other user's file changed"
  else
    [ -L "$shared/$1" ] && ok "$1: the link stays" || bad "$1: the link went"
  fi
  [ "$(cat "$tmp/notes")" = "my own notes" ] && ok "$1: nothing written through a link" || bad "$1: notes overwritten"
}

for kind in file link; do
  write_rc ham
  plant mailtext "$kind"
  out=$(send)
  expect_refused mailtext "$kind" "$out"
  ls "$tmp/queue" | grep -q '\.txt$' && bad "mailtext ($kind): a job was queued" || ok "mailtext ($kind): nothing queued"
  rm -f "$shared/mailtext"

  write_rc uucp
  plant uucpmail "$kind"
  rm -f "$tmp/record/message"
  out=$(send)
  expect_refused uucpmail "$kind" "$out"
  [ ! -e "$tmp/record/message" ] && ok "uucpmail ($kind): nothing handed over" || bad "uucpmail ($kind): handed over"
  [ ! -e "$shared/mailtext" ] && ok "uucpmail ($kind): the body file is removed" || bad "uucpmail ($kind): mailtext left"
  rm -f "$shared/uucpmail"
done

# Leftovers of our own (a crash left them, one a link to our notes) are replaced.
write_rc uucp
as "$me" sh -c "printf 'old body\n' > '$shared/mailtext' && ln -s '$tmp/notes' '$shared/uucpmail'"
out=$(send)
grep -q 'the safe code is 4711' "$tmp/record/message" 2>/dev/null && ! grep -q 'old body' "$tmp/record/message" \
  && ok "our own leftovers are replaced" || bad "own leftovers: $out"
[ "$(cat "$tmp/notes")" = "my own notes" ] && ok "our own link is not followed" || bad "notes overwritten"
[ ! -e "$shared/mailtext" ] && [ ! -e "$shared/uucpmail" ] && ok "both files removed after the send" || bad "left: $(ls "$shared")"
exit $fail
