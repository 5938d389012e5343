#!/usr/bin/env python3
"""Python's reading of address-list header values: the judge of the address parser.

python_addresses.py FILE: FILE holds header values separated by NUL bytes, each the
value of a To: header (folded lines included). For each value one line: "malformed"
when Python's header parser finds the value invalid, else the mailboxes as
display-name TAB address, separated by " | " (empty for an empty group).
"""
import email
import email.errors
import email.policy
import sys

for value in open(sys.argv[1], "rb").read().decode("latin-1").split("\0"):
    msg = email.message_from_string("To: " + value + "\n\n", policy=email.policy.default)
    header = msg["To"]
    if any(isinstance(d, email.errors.InvalidHeaderDefect) for d in header.defects):
        print("malformed")
        continue
    print(" | ".join(f"{a.display_name}\t{a.addr_spec}" for a in header.addresses))
