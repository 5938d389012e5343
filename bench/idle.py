#!/usr/bin/env python3
# An idle ruvex at its index: a real ruvex on a pseudo-terminal, its CPU time and its
# wake-ups (context switches) over IDLE_SECONDS (default 10) with nobody typing, and
# how long mail appended by another process takes to show, several times.
# Usage: bench/idle.py [build-dir]
import os
import shutil
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as b

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
ruvex = os.path.join(build, "ruvex", "ruvex")
seconds = float(os.environ.get("IDLE_SECONDS", 10))
runs = b.runs_setting(5)
work = b.workdir("idle")


def switches(pid):
    total = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if "ctxt_switches" in line:
                total += int(line.split()[1])
    return total


try:
    home, mbox = b.make_home(work)
    b.make_mailbox(mbox, 0, 2000)   # one message: the new ones show on the first page
    t = b.Pty(ruvex, home, home, fast=False)   # the waits a user sees
    if t.wait_for(b.catalogue_text(132).strip(), 30) is None:
        sys.exit("idle: ruvex showed no index")
    t.drain(1.0)
    cpu0, sw0, t0 = t.cpu_seconds(), switches(t.proc.pid), time.perf_counter()
    t.drain(seconds)
    cpu1, sw1, t1 = t.cpu_seconds(), switches(t.proc.pid), time.perf_counter()
    share = 100 * (cpu1 - cpu0) / (t1 - t0)
    wakeups = (sw1 - sw0) / (t1 - t0)
    print("idle %.0f s: %.3f s CPU (%.3f%% of a core), %.1f wake-ups a second" % (t1 - t0, cpu1 - cpu0, share, wakeups))
    b.row("idle at the index, %.0f s" % (t1 - t0), "%.3f%% of a core, %.1f wake-ups/s" % (share, wakeups), "-", "-",
          "< 0.1%")


    delays = []
    rng = b.random.Random(3)
    for i in range(runs):
        subject = "Late arrival %d" % i
        text = b.message(rng, 900000 + i, 1500).replace(b"Subject: ", b"Subject: " + subject.encode() + b" ", 1)
        t.drain(0.5)
        t.seen = b""
        start = time.perf_counter()
        with open(mbox, "ab") as f:
            f.write(text)
        shown = t.wait_for(subject, 30)
        if shown is None:
            sys.exit("idle: new mail %d not shown within 30 s" % i)
        delays.append(time.perf_counter() - start)
    t.quit()
    print("new mail shown after: min %.3f s median %.3f s max %.3f s" % (min(delays), statistics.median(delays),
                                                                        max(delays)))
    b.row("new mail shown after delivery", "%.3f / %.3f s (max %.3f)" % (min(delays), statistics.median(delays),
                                                                       max(delays)), "-", "-", "< 1 s")
finally:
    shutil.rmtree(work, ignore_errors=True)
