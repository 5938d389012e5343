#!/usr/bin/env python3
"""Python's mailbox module writes mbox and MMDF mailboxes of a few hundred varied
messages; ruvex scans them (through the scan driver of the mailbox tests) and its
index must agree with what Python reads: the count, senders, subjects, dates and read
status, and the working copy must be the mailbox plus the added status lines."""
import email.utils
import mailbox
import os
import random
import subprocess
import sys
import tempfile

BINARY = os.path.join(os.environ.get("RUVEX_BINARY_DIR", "build/dev"), "tests", "ruvex_mailbox_tests")
WORDS = ("alpha beta gamma delta mail radio packet node station relay queue link "
         "frame antenna callsign gateway bulletin Hello Regards cheers").split()
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def body(rng):
    lines = []
    for _ in range(rng.randint(0, 12)):
        kind = rng.random()
        if kind < 0.08:
            lines.append("From the archive: " + rng.choice(WORDS))   # escaped by the writer
        elif kind < 0.12:
            lines.append("")
        elif kind < 0.15:
            lines.append("x" * rng.randint(1000, 5000))
        elif kind < 0.18:
            lines.append("Subject: not a header here")
        else:
            lines.append(" ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 14))))
    return "\n".join(lines) + "\n"


def make_message(rng, i, cls):
    headers = []
    has_from = rng.random() > 0.05
    sender = None
    if has_from:
        choice = rng.random()
        if choice < 0.3:
            sender = "%s <user%d@host%d.example>" % (rng.choice(WORDS).title(), i, i % 7)
        elif choice < 0.5:
            sender = "user%d@host.example (%s %s)" % (i, rng.choice(WORDS), rng.choice(WORDS))
        elif choice < 0.55:
            sender = "Long " + "n" * 300 + " <long@x.example>"
        else:
            sender = "user%d@host%d.example" % (i, i % 5)
        headers.append(("FROM" if rng.random() < 0.05 else "From", sender))
    headers.append(("To", "dest%d@here.example" % i))
    when = 700000000 + rng.randint(0, 900000000)
    if rng.random() > 0.1:
        headers.append(("Date", email.utils.formatdate(when)))
    if rng.random() > 0.08:
        words = rng.randint(0, 12)
        subject = " ".join(rng.choice(WORDS) for _ in range(words))
        headers.append(("subject" if rng.random() < 0.05 else "Subject", subject))
        if rng.random() < 0.05:
            headers.append(("Subject", "Second subject line %d" % i))
    if rng.random() < 0.3:
        headers.append(("Received", "from relay%d by node\n\tvia link %d" % (i, i)))
    if rng.random() < 0.2:
        headers.append(("MIME-Version", "1.0"))
        headers.append(("Content-Type", "text/plain; charset=us-ascii"))
        headers.append(("Content-Transfer-Encoding", "7bit"))
    text = "".join("%s: %s\n" % h for h in headers) + "\n" + body(rng)
    msg = cls(text)
    flags = rng.choice(["", "", "R", "RO", "O"])
    if flags:
        msg.set_flags(flags)
    return msg


def short_date(value):
    t = email.utils.parsedate_tz(value)
    return "%2d %s %02d:%02d" % (t[2], MONTHS[t[1] - 1], t[3], t[4])


def raw(value):
    return value.encode("ascii", "surrogateescape") if value is not None else b""


def expectations(path, kind):
    box = mailbox.mbox(path) if kind == "mbox" else mailbox.MMDF(path)
    out = []
    for msg in box:
        froms, subjects, dates = msg.get_all("From"), msg.get_all("Subject"), msg.get_all("Date")
        sender = raw(froms[-1])[:256] if froms else None
        subject = raw(subjects[-1]).lstrip(bytes(range(33)))[:34] if subjects else None
        date = short_date(dates[-1]).encode() if dates else None
        out.append((sender, subject, date, "R" in msg.get_flags(), msg.get("Status") is not None))
    box.close()
    return out


def run_scan(mailbox_path, dump, transport, mmdf):
    env = dict(os.environ)
    env.update(RUVEX_SCAN_MAILBOX=mailbox_path, RUVEX_SCAN_DUMP=dump, RUVEX_SCAN_TRANSPORT=transport,
               RUVEX_SCAN_SEPARATOR="MMDF" if mmdf else "From ", RUVEX_SCAN_MMDF="1" if mmdf else "0",
               RUVEX_SCAN_MAXLET="5000", RUVEX_TEST_FAST="1")
    r = subprocess.run([BINARY, "--gtest_filter=ScanDump.FromEnvironment"], env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    if r.returncode != 0:
        sys.stdout.write(r.stdout.decode(errors="replace"))
        raise SystemExit("scan driver failed")
    entries = []
    with open(dump) as f:
        count = int(f.readline().split()[1])
        for line in f:
            if not line.startswith("msg "):
                continue   # positions, end mark and scanned length
            p = line.split()
            unhex = lambda s: None if s == "-" else bytes.fromhex(s[1:])
            entries.append(dict(status=int(p[2]), flags=int(p[3]), offset=int(p[4]), size=int(p[5]),
                                sender=unhex(p[6]), subject=unhex(p[7]), date=unhex(p[8])))
    with open(dump + ".copy", "rb") as f:
        copy = f.read()
    assert count == len(entries)
    return entries, copy


def check(name, kind, transport, path, expected, failures):
    entries, copy = run_scan(path, path + ".dump", transport, kind == "mmdf")
    if len(entries) != len(expected):
        failures.append("%s: %d messages, Python reads %d" % (name, len(entries), len(expected)))
        return
    eol = b"\r\n" if transport == "ham" else b"\n"
    rebuilt = copy[:entries[0]["offset"]] if entries else copy
    for i, e in enumerate(entries):
        text = copy[e["offset"]:e["offset"] + e["size"]]
        sender, subject, date, read, has_status = expected[i]
        got = (e["sender"], e["subject"], e["date"], bool(e["status"] & 2))
        if got != (sender, subject, date, read):
            failures.append("%s message %d: ruvex %r, Python %r" % (name, i + 1, got, (sender, subject, date, read)))
        if not has_status:
            added = eol + b"Status: U" + eol + eol
            at = text.find(added)
            if at < 0:
                failures.append("%s message %d: no added status line" % (name, i + 1))
            else:
                text = text[:at] + eol + eol + text[at + len(added):]
        rebuilt += text
    # The closing marker of the last message is no message: it follows the last entry.
    tail = copy[entries[-1]["offset"] + entries[-1]["size"]:] if entries else b""
    if tail.strip(b"\x01\r\n") or (kind == "mmdf") != bool(tail):
        failures.append("%s: %r after the last message" % (name, tail[:40]))
    rebuilt += tail
    with open(path, "rb") as f:
        original = f.read()
    if transport == "ham":
        original = original.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    if rebuilt != original:
        failures.append("%s: working copy is not the mailbox plus status lines" % name)


def main():
    if not os.path.exists(BINARY):
        raise SystemExit("missing %s" % BINARY)
    rng = random.Random(20240601)
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for kind in ("mbox", "mmdf"):
            path = os.path.join(tmp, kind)
            box = mailbox.mbox(path) if kind == "mbox" else mailbox.MMDF(path)
            cls = mailbox.mboxMessage if kind == "mbox" else mailbox.MMDFMessage
            box.lock()
            for i in range(300):
                box.add(make_message(rng, i, cls))
            box.flush()
            box.unlock()
            box.close()
            expected = expectations(path, kind)
            check(kind + "/uucp", kind, "uucp", path, expected, failures)
            # The same mailbox with CR LF lines under packet radio.
            crlf = path + ".crlf"
            with open(path, "rb") as f, open(crlf, "wb") as g:
                g.write(f.read().replace(b"\n", b"\r\n"))
            check(kind + "/ham", kind, "ham", crlf, expected, failures)
    for f in failures[:20]:
        print(f)
    if failures:
        raise SystemExit("%d differences" % len(failures))
    print("mailbox e2e: mbox and MMDF agree with Python's mailbox module")


if __name__ == "__main__":
    main()
