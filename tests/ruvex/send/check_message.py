#!/usr/bin/env python3
"""Checks one outgoing message file with Python's email module.

check_message.py FILE crlf|lf EXPECTED_BODY_FILE [Name=Value ...] [-Name] [unixfrom=...]
Name=Value: the header occurs once with that value; -Name: it does not occur.
addresses:Name=a,b: the header's address list, as RFC 5322 readers split it, is a, b.
unfolded:Name=Value: the header occurs once, and unfolded (RFC 5322) has that value.
date-near=SECONDS: the Date names a moment within two minutes of that Unix time.
decoded:Name=Value: the header, its RFC 2047 encoded words decoded, is Value.
text=FILE: the body, decoded by its transfer encoding and read in its declared
charset, is the UTF-8 text of FILE.
"""
import email
import email.header
import email.policy
import email.utils
import sys


def fail(text):
    print(f"{sys.argv[1]}: {text}")
    sys.exit(1)


def main():
    path, ends, body_path, *checks = sys.argv[1:]
    data = open(path, "rb").read()
    if ends == "crlf":
        if data.count(b"\n") != data.count(b"\r\n") or data.count(b"\r") != data.count(b"\r\n"):
            fail("line ends are not all CR LF")
        data = data.replace(b"\r\n", b"\n")
    elif b"\r" in data:
        fail("a CR in a file with LF line ends")
    if not data.endswith(b"\n"):
        fail("no line end at the end")
    msg = email.message_from_bytes(data, policy=email.policy.compat32)
    if msg.defects:
        fail(f"defects {msg.defects}")
    for check in checks:
        if check.startswith("-"):
            if msg.get_all(check[1:]) is not None:
                fail(f"{check[1:]} present")
            continue
        name, value = check.split("=", 1)
        if name.startswith("addresses:"):
            header = name.split(":", 1)[1]
            got = [addr for _, addr in email.utils.getaddresses(msg.get_all(header, []))]
            if got != value.split(","):
                fail(f"{header} addresses {got!r} != {value.split(',')!r}")
            continue
        if name.startswith("decoded:"):
            header = name.split(":", 1)[1]
            raw = msg.get_all(header, [])
            if len(raw) != 1:
                fail(f"{header}: {raw!r}")
            got = str(email.header.make_header(email.header.decode_header(raw[0])))
            if got != value:
                fail(f"{header} decoded {got!r} != {value!r}")
            continue
        if name == "text":
            want = open(value, "rb").read().decode("utf-8")
            charset = msg.get_content_charset()
            if charset is None:
                fail("no charset declared")
            got = msg.get_payload(decode=True).decode(charset)
            if got != want:
                fail(f"text {got!r} != {want!r} (charset {charset})")
            continue
        if name.startswith("unfolded:"):
            header = name.split(":", 1)[1]
            got = [v.replace("\r\n", "").replace("\n", "") for v in msg.get_all(header, [])]
            if got != [value]:
                fail(f"{header} unfolded {got!r} != {value!r}")
            continue
        if name == "date-near":
            when = email.utils.parsedate_to_datetime(msg["Date"])
            if when.tzinfo is None:
                fail(f"Date {msg['Date']!r} has no offset")
            if abs(when.timestamp() - float(value)) > 120:
                fail(f"Date {msg['Date']!r} is {when.timestamp() - float(value):+.0f} s off")
            continue
        if name == "decoded":
            want = open(value, "rb").read()
            got = msg.get_payload(decode=True)
            if got != want:
                fail(f"decoded body of {len(got)} bytes differs from {value} ({len(want)} bytes)")
            continue
        if name == "unixfrom":
            got = msg.get_unixfrom()
            if got != "From " + value:
                fail(f"envelope {got!r}")
            continue
        got = msg.get_all(name)
        if got != [value]:
            fail(f"{name}: {got!r} != {value!r}")
    if email.utils.parsedate_to_datetime(msg["Date"]) is None:
        fail("Date unreadable")
    if body_path == "-":
        return
    expected = open(body_path, "rb").read().decode("latin-1")
    body = msg.get_payload()
    if body != expected:
        fail(f"body {body!r} != {expected!r}")


main()
