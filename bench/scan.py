#!/usr/bin/env python3
# The scan alone: a full scan of each generated mailbox against a copy of it made the
# way cp makes one, both timed in the same process (the driver), in pairs.
# Usage: bench/scan.py [build-dir]
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as b
from driver import build_driver

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
runs = b.runs_setting(5)
work = b.workdir("scan")
try:
    driver = build_driver(build, work)
    mbox = os.path.join(work, "mbox")
    for label, mb, size in b.sizes():
        n = b.make_mailbox(mbox, mb, size)
        b.warm(mbox)
        out = subprocess.run([driver, mbox, b.CATALOGUE, "scan", str(runs)], cwd=work, capture_output=True,
                             text=True, check=True).stdout
        refs, ours = [], []
        for line in out.splitlines():
            if line.startswith("pair "):
                _, cp, scan, count = line.split()
                if int(count) != n:
                    sys.exit("scan: %s messages indexed of %d" % (count, n))
                refs.append(float(cp))
                ours.append(float(scan))
        b.report("scan alone, %s" % label, ours, refs, "cp-like copy", "<= 1.3")
        os.remove(mbox)
finally:
    shutil.rmtree(work, ignore_errors=True)
