#!/usr/bin/env python3
# Reply with quote and forward of a 10 MB message as the user waits for them: a real
# ruvex on a pseudo-terminal with its real waits, into the packet-radio queue, timed
# from the command key until the index is back (the prompts answered as soon as they
# show, the wait after "queued" ended by the next key, as a user does), against cp of
# the message into the queue plus a sync of the copy (the job files are synced too),
# in pairs; and against the floor of a flow with a body file (the message copied into
# it, that copied into the queue, the copy synced). REPLY_MB sets the size.
# Usage: bench/reply_tty.py [build-dir]
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as b

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
ruvex = os.path.join(build, "ruvex", "ruvex")
if not os.access(ruvex, os.X_OK):
    sys.exit("reply_tty: no binary at %s" % ruvex)
runs = b.runs_setting(5)
mb = int(os.environ.get("REPLY_MB", "10"))
work = b.workdir("reply-tty")

PROMPT = b.catalogue_text(132).strip()
QUEUED = b.catalogue_text(65).split("%")[0]
COMPOSER = b.catalogue_text(34).split("%")[0]


def make_mailbox(path):
    line = b"Line of a long report, about as wide as the lines of ordinary mail.\r\n"
    with open(path, "wb") as f:
        f.write(b"From pat@far Mon Jan  3 12:30:00 1994\r\nFrom: Pat <pat@far>\r\n"
                b"Subject: report\r\nMessage-Id: <1@far>\r\nStatus: RO\r\n\r\n")
        f.write(line * (mb * 1000000 // len(line)))
        f.write(b"From b@x Mon Jan  3 12:31:00 1994\r\nFrom: b@x\r\nSubject: small\r\n\r\nx\r\n")


def step(t, text, what):
    if t.wait_for(text, 120) is None:
        t.quit()
        sys.exit("reply_tty: no %s (output: %r)" % (what, t.seen[-400:]))


def until_index(t):
    """The job queued: a key ends the wait of the message, the index comes back."""
    step(t, QUEUED, "queued message")
    t.seen = b""
    t.send(b.command_key(14))   # redraw: the whole screen is written again
    step(t, PROMPT, "index after the job")


def reply(t):
    t.send(b.command_key(4))
    step(t, b.catalogue_text(203).strip(), "reply address prompt")
    t.send("\r")
    step(t, "Re: report", "reply subject")
    t.send("\r")
    step(t, COMPOSER, "composer")
    t.send(".\r")
    until_index(t)


def forward(t):
    t.send(b.command_key(3))
    step(t, b.catalogue_text(69).strip(), "forward address prompt")
    t.send("fw@dest.example\r")
    step(t, b.catalogue_text(71).strip(), "forward subject")
    t.send("\r")
    until_index(t)


def timed(home, mbox, action):
    t = b.Pty(ruvex, home, home, fast=False)
    step(t, PROMPT, "index")
    t.drain(0.05)
    t.seen = b""
    start = time.perf_counter()
    action(t)
    took = time.perf_counter() - start
    t.quit()
    return took


try:
    home, _ = b.make_home(work, extra=("start ham",))
    queue = os.path.join(work, "queue")
    os.makedirs(queue, exist_ok=True)
    mbox = os.path.join(work, "mail", "tester.txt")
    make_mailbox(mbox)
    b.warm(mbox)
    ref_copy = os.path.join(queue, "reference")

    def cp_sync():
        t = b.run_process(["cp", mbox, ref_copy]) + b.run_process(["sync", ref_copy])
        os.remove(ref_copy)
        return t

    # The least the flow can do as the user waits, the body file being a file the editor
    # and the typed lines go to: the message written into the body file, that copied
    # into the queue, and the copy synced (cp + sync writes it once).
    body_copy = os.path.join(home, "body-floor")

    def floor():
        t = (b.run_process(["cp", mbox, body_copy]) + b.run_process(["cp", body_copy, ref_copy]) +
             b.run_process(["sync", ref_copy]))
        os.remove(body_copy)
        os.remove(ref_copy)
        return t

    def clear_queue():
        for name in os.listdir(queue):
            os.remove(os.path.join(queue, name))

    for label, action in (("reply with quote", reply), ("forward", forward)):
        def measured():
            took = timed(home, mbox, action)
            jobs = [n for n in os.listdir(queue) if n.endswith(".wrk")]
            if len(jobs) != 1:
                sys.exit("reply_tty: %d jobs queued by the %s, expected 1" % (len(jobs), label))
            clear_queue()
            return took
        refs, ours = b.pairs(runs, cp_sync, measured)
        b.report("%s of a %d MB message, key to index" % (label, mb), ours, refs, "cp + sync", "<= 1.5")
        floors, ours = b.pairs(runs, floor, measured)
        b.report("%s of a %d MB message, against its floor" % (label, mb), ours, floors,
                 "cp + cp + sync", "about 1")
finally:
    shutil.rmtree(work, ignore_errors=True)
