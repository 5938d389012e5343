#!/bin/sh
# Lays out the demo setup of ruvex under one directory (build/demo): a home with
# ruvex.rc and ruvex.msg, a mail directory with a small mailbox, a queue directory
# and a stand-in for the UUCP hand-over. Nothing outside that directory is touched.
# Usage: sh tools/make-demo.sh DEMO_DIR [BUILD_DIR]
set -eu

if [ $# -lt 1 ]; then
  echo "usage: sh tools/make-demo.sh DEMO_DIR [BUILD_DIR]" >&2
  exit 2
fi
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
demo=$(cd "$1" && pwd)
build=${2:-}

if [ ! -f "$src/share/ruvex.msg" ]; then
  echo "make-demo: $src/share/ruvex.msg is missing" >&2
  exit 1
fi
if [ -n "$build" ] && [ ! -x "$build/ruvex/ruvex" ]; then
  echo "make-demo: no ruvex binary in $build/ruvex (build it first)" >&2
  exit 1
fi

mkdir -p "$demo/home" "$demo/mail" "$demo/queue" "$demo/bin" "$demo/uucp-out"

# The UUCP hand-over stand-in keeps each message in uucp-out instead of sending it.
cat > "$demo/bin/uucp-standin" <<STANDIN
#!/bin/sh
# Demo stand-in for uux: keeps the message file given as \$1 in uucp-out.
n=\$(date +%s)-\$\$
cp "\$1" "$demo/uucp-out/\$n.msg" && echo "queued for UUCP: $demo/uucp-out/\$n.msg"
STANDIN
chmod +x "$demo/bin/uucp-standin"

# The built-in editor is not there yet: .e in the composer uses an outside one.
editor=builtin+
for e in nano vi ed; do
  if command -v "$e" >/dev/null 2>&1; then editor=$e; break; fi
done

cat > "$demo/home/ruvex.rc" <<RC
# Demo configuration written by tools/make-demo.sh; every path lies under
# $demo.
smtp "$demo/mail"
queuedir "$demo/queue"
user demo
fullname "Demo User"
host station.ampr.org
uucphost station.uucp
uucpcall "'$demo/bin/uucp-standin' \$"
zone GMT
start ham
ham-ext .txt
uucp-ext .
edit $editor
sequence seqf
print prn
quote >
weedout "Received: Message-Id: Return-Path:"
video 1
help 0
charset utf-8
RC

cp "$src/share/ruvex.msg" "$demo/home/ruvex.msg"
printf 'Demo User, station.ampr.org\n' > "$demo/home/demo.sig"
# A fresh copy of the demo mailbox each time, so the demo always starts the same;
# with the CR LF line ends of packet radio, so a write-back changes only what the
# user changed.
sed 's/$/\r/' "$src/share/demo/demo.txt" > "$demo/mail/demo.txt"

echo "Demo set up in $demo (home: $demo/home, mailbox: $demo/mail/demo.txt)"
