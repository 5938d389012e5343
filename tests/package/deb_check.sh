#!/bin/sh
# The Debian package as a user gets it: lintian finds no error in it, and unpacked
# into an empty root, its ruvex starts on the demo home and shows the index, its
# manual pages render, and its korvane joins a posting that uudecode turns back into
# the original bytes.  Usage: sh tests/package/deb_check.sh PACKAGE.deb
set -eu
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
fail=0
bad() { echo "FAIL: $1"; fail=1; }
ok() { echo "ok: $1"; }
for tool in dpkg-deb lintian tmux uuencode uudecode man; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (make check installs it)"; exit 1; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ruvex-deb-XXXXXX")
sock="ruvex-deb-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$tmp"' EXIT

# lintian prints E: lines for errors; warnings and notes are allowed.
lintian --no-tag-display-limit "$deb" > "$tmp/lintian" 2>&1 || true
if grep -q '^E:' "$tmp/lintian"; then bad "lintian reports errors:"; grep '^E:' "$tmp/lintian"; else ok "lintian: no errors"; fi

dpkg-deb -x "$deb" "$tmp/root"
root="$tmp/root/usr"
for f in bin/ruvex bin/faltex bin/korvane share/ruvex/ruvex.msg share/ruvex/ruvex.msg.es share/ruvex/ruvex.msg.de share/ruvex/ruvex.rc \
         share/man/man1/ruvex.1.gz share/man/man5/ruvex.rc.5.gz share/doc/ruvex/copyright; do
  [ -e "$root/$f" ] && ok "package holds /usr/$f" || bad "package lacks /usr/$f"
done
MANWIDTH=80 man -l "$root/share/man/man1/ruvex.1.gz" 2>/dev/null | grep -q "ruvex - mail reader" \
  && ok "ruvex(1) renders from the package" || bad "ruvex(1) does not render"

# The demo home, with the catalogue that the package installed.
sh "$src/tools/make-demo.sh" "$tmp/demo" >/dev/null
cp "$root/share/ruvex/ruvex.msg" "$tmp/demo/home/ruvex.msg"
cd "$tmp/demo/home"
tmux -L "$sock" new-session -d -x 80 -y 25 \
  "env HOME='$tmp/demo/home' RUVEX='$tmp/demo/home' TERM=xterm RUVEX_TEST_FAST=1 '$root/bin/ruvex'; sleep 30"
shown=0
for _ in $(seq 1 100); do
  if tmux -L "$sock" capture-pane -p | grep -q "Mailbox demo"; then shown=1; break; fi
  sleep 0.1
done
[ "$shown" = 1 ] && ok "the packaged ruvex shows the demo index" \
  || { bad "the packaged ruvex shows no index"; tmux -L "$sock" capture-pane -p; }
tmux -L "$sock" send-keys x
cd "$tmp"

# korvane joins two mailed parts, given in reverse order.
head -c 20000 /dev/urandom > "$tmp/file.bin"
uuencode file.bin < "$tmp/file.bin" > "$tmp/file.uue"
total=$(wc -l < "$tmp/file.uue")
half=$((total / 2))
{
  printf 'From a@b Tue Dec 22 06:00:00 2026\nSubject: file.bin Part 2/2\n\nPart 2/2\n'
  tail -n +$((half + 1)) "$tmp/file.uue"
  printf '\nFrom a@b Tue Dec 22 06:00:00 2026\nSubject: file.bin Part 1/2\n\nPart 1/2\n'
  head -n "$half" "$tmp/file.uue"
} > "$tmp/posting.txt"
"$root/bin/korvane" posting.txt > "$tmp/korvane.out" 2>&1 || bad "korvane exits non-zero: $(cat "$tmp/korvane.out")"
mkdir "$tmp/decoded" && (cd "$tmp/decoded" && uudecode "$tmp/posting.uu") \
  && cmp -s "$tmp/file.bin" "$tmp/decoded/file.bin" \
  && ok "the packaged korvane joins a posting" || bad "korvane's output does not decode to the file"

[ "$fail" = 0 ] && echo "package: all checks passed"
exit "$fail"
