#!/usr/bin/env python3
# Start to index shown: a real ruvex on a pseudo-terminal, timed from its start until
# its first full screen (index and prompt) is written, against cp of the mailbox as a
# whole process (both started through the same small launcher), in pairs, on each
# generated mailbox (bench/benchlib.py sizes), mutt read-only beside it where installed;
# and the start of a 1-message mailbox at maxlet 1000000 with its peak memory.
# Usage: bench/start.py [build-dir]
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as b

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
ruvex = os.path.join(build, "ruvex", "ruvex")
if not os.access(ruvex, os.X_OK):
    sys.exit("start: no binary at %s" % ruvex)
runs = b.runs_setting(5)
work = b.workdir("start")
try:
    home, mbox = b.make_home(work)
    copy = os.path.join(work, "copy")

    def cp():
        t = b.run_process(b.launched(ruvex, ["cp", mbox, copy]))
        os.remove(copy)
        return t

    ratios = {}
    for label, mb, size in b.sizes():
        n = b.make_mailbox(mbox, mb, size)
        b.warm(mbox)
        peaks = []
        refs, ours = b.pairs(runs, cp, lambda: b.start_to_index(ruvex, home, home, peak=peaks))
        mutt = b.peer_times(lambda: b.mutt_to_index(ruvex, mbox, work), runs)
        goal = "<= 1.2" if size >= b.HUGE else "<= 1.5"
        ratios[label] = b.report("start to index, %s (%d messages)" % (label, n), ours, refs, "cp", goal,
                                 b.peer_text("mutt", mutt, ours))
        # The whole process at its peak: index, texts, the scan's buffers and the pages
        # of the mailbox mapped at the time.
        print("start to index, %s: peak memory %.1f MB, %.0f bytes a message" % (label, max(peaks) / 1024, max(peaks) * 1024 / n))
        if size >= b.HUGE:
            b.row("start peak memory, %s" % label, "%.1f MB" % (max(peaks) / 1024), "the largest message %.1f MB"
                  % (size / b.MB), "%.2f" % (max(peaks) * 1024 / size), "<= 2 of the largest message")
        else:
            b.row("start peak memory, %s" % label, "%.1f MB, %.0f B/message" % (max(peaks) / 1024, max(peaks) * 1024 / n),
                  "-", "-", "follows the mailbox")
        os.remove(mbox)

    small, large = "200 MB, 2 KB messages", "5 GB, 2 KB messages"
    if small in ratios and large in ratios:
        b.row("start ratio to cp, 5 GB against 200 MB", "%.2f" % ratios[large], "%.2f" % ratios[small],
              "%.2f" % (ratios[large] / ratios[small]), "within 10%")

    # A 1-message mailbox at maxlet 1000000: time and peak memory of a whole start;
    # cp of that mailbox, started the same way, shows what any start costs here.
    home1, mbox1 = b.make_home(os.path.join(work, "one"), maxlet=1000000)
    if b.make_mailbox(mbox1, 0, 2000) != 1:
        sys.exit("start: the small mailbox does not hold one message")
    copy1 = os.path.join(work, "copy1")

    def cp1():
        t = b.run_process(b.launched(ruvex, ["cp", mbox1, copy1]))
        os.remove(copy1)
        return t

    peaks = []
    refs, ours = b.pairs(runs, cp1, lambda: b.start_to_index(ruvex, home1, home1, peak=peaks))
    small_min, small_med = b.summary(ours)
    ref_min, ref_med = b.summary(refs)
    print("1 message at maxlet 1000000: start to index min %.4f s median %.4f s; peak memory %.1f MB; "
          "cp min %.4f s median %.4f s" % (small_min, small_med, max(peaks) / 1024, ref_min, ref_med))
    b.row("start, 1 message at maxlet 1000000", "%.4f / %.4f s, %.1f MB" % (small_min, small_med, max(peaks) / 1024),
          "cp %.4f / %.4f s" % (ref_min, ref_med), "-", "< 0.010 s, < 10 MB")
finally:
    shutil.rmtree(work, ignore_errors=True)
