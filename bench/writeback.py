#!/usr/bin/env python3
# Write-back of a 200 MB mailbox (2 KB messages) with a few messages deleted, synced,
# against cp of the mailbox and a sync of the copy, in pairs (a fresh mailbox before
# each pair, not timed): a few seconds after the scan, as a user reads before quitting,
# and right after it, there also against the floor a crash-safe rewrite has (the fresh
# working copy synced first); and opening the last message against the first.
# WRITEBACK_MB sets the size, WRITEBACK_PAUSE the seconds; BENCH_HUGE=1 adds the same at
# 5 GB. Usage: bench/writeback.py [build-dir]
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as b
from driver import build_driver

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
runs = b.runs_setting(5)
mb = int(os.environ.get("WRITEBACK_MB", 200))
pause = float(os.environ.get("WRITEBACK_PAUSE", 3))
work = b.workdir("writeback")
def measure(mb, runs, right_after=True):
    pristine = os.path.join(work, "pristine")
    mbox = os.path.join(work, "mbox")
    copy = os.path.join(work, "copy")
    wc = os.path.join(work, "working-copy")
    b.make_mailbox(pristine, mb, 2000)

    def fresh():
        shutil.copy(pristine, mbox)
        subprocess.run(["sync", mbox], check=True)
        b.warm(mbox)

    def cp_sync():
        fresh()
        t0 = time.perf_counter()
        subprocess.run(["cp", mbox, copy], check=True)
        subprocess.run(["sync", copy], check=True)
        t = time.perf_counter() - t0
        os.remove(copy)
        return t

    # Only the write-back is timed (the driver times it itself), then the sync after it.
    def writeback(seconds):
        fresh()
        out = subprocess.run([driver, mbox, b.CATALOGUE, "writeback", str(seconds)], cwd=work,
                             capture_output=True, text=True, check=True).stdout
        t = [float(line.split()[1]) for line in out.splitlines() if line.startswith("writeback")]
        if not t:
            sys.exit("writeback: the driver did not report")
        t0 = time.perf_counter()
        subprocess.run(["sync", mbox], check=True)
        return t[0] + time.perf_counter() - t0

    refs, ours = b.pairs(runs, cp_sync, lambda: writeback(pause))
    ratio = b.report("write-back, %d MB, synced, %g s after the scan" % (mb, pause), ours, refs, "cp + sync",
                     "<= 1.5")
    # The least a write-back right after the scan can do and stay whole across a crash:
    # the working copy the scan has just written (still on its way to the disk) synced,
    # since the recovery finishes the rewrite from it, then the mailbox written and synced.
    def floor():
        fresh()
        subprocess.run(["cp", mbox, wc], check=True)   # as the scan leaves its copy
        t0 = time.perf_counter()
        subprocess.run(["sync", wc], check=True)
        subprocess.run(["cp", mbox, copy], check=True)
        subprocess.run(["sync", copy], check=True)
        t = time.perf_counter() - t0
        os.remove(copy)
        os.remove(wc)
        return t

    if right_after:
        refs, ours = b.pairs(runs, cp_sync, lambda: writeback(0))
        # Right after the scan the working copy it wrote is still on its way to the disk, and
        # the write-back waits for it first (the recovery record relies on it): no goal
        # against cp; against the floor above, where it stands.
        b.report("write-back, %d MB, synced, right after the scan" % mb, ours, refs, "cp + sync", "-")
        floors, ours = b.pairs(runs, floor, lambda: writeback(0))
        b.report("write-back, %d MB, right after the scan, against its floor" % mb, ours, floors,
                 "sync of the fresh working copy + cp + sync", "about 1")

    fresh()
    out = subprocess.run([driver, mbox, b.CATALOGUE, "open"], cwd=work, capture_output=True, text=True,
                         check=True).stdout
    opened = [line.split() for line in out.splitlines() if line.startswith("open")]
    if len(opened) == 2:
        first, last = float(opened[0][2]), float(opened[1][2])
        print("open message %s: %.3f ms, message %s: %.3f ms" % (opened[0][1], 1000 * first, opened[1][1],
                                                               1000 * last))
        b.row("open the last message of %d MB" % mb, "%.3f ms" % (1000 * last),
              "the first: %.3f ms" % (1000 * first), "%.2f" % (last / first), "about 1")
    for name in (pristine, mbox):
        os.remove(name)
    return ratio


try:
    driver = build_driver(build, work)
    at_size = measure(mb, runs)
    if os.environ.get("BENCH_HUGE"):
        # The same at 5 GB (about 2.4 million messages): the time grows with the mailbox.
        at_5gb = measure(5 * 1024, min(runs, 3), right_after=False)
        b.row("write-back ratio to cp + sync, 5 GB against %d MB" % mb, "%.2f" % at_5gb, "%.2f" % at_size,
              "%.2f" % (at_5gb / at_size), "within 10%")
finally:
    shutil.rmtree(work, ignore_errors=True)
