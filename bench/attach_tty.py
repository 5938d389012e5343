#!/usr/bin/env python3
# The attach command as the user waits for it: a real ruvex on a pseudo-terminal with
# its real waits, into the packet-radio queue, timed from the Enter on the file name
# until the index is back (the wait after "queued" ended by the next key), against the
# system's encoder writing the same file and a sync of what it wrote (the job file is
# synced too), in pairs. A 20 MB file of random bytes in base64 and quoted-printable
# (the reference is `base64` for both), and a 20 MB text of Latin-1 prose in
# quoted-printable. ATTACH_MB sets the size.
# Usage: bench/attach_tty.py [build-dir]
import os
import random
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as b

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
ruvex = os.path.join(build, "ruvex", "ruvex")
if not os.access(ruvex, os.X_OK):
    sys.exit("attach_tty: no binary at %s" % ruvex)
if not shutil.which("base64"):
    sys.exit("attach_tty: no base64 program (coreutils)")
runs = b.runs_setting(5)
mb = int(os.environ.get("ATTACH_MB", "20"))
work = b.workdir("attach-tty")

PROMPT = b.catalogue_text(132).strip()
QUEUED = b.catalogue_text(65).split("%")[0]


def step(t, text, what):
    if t.wait_for(text, 120) is None:
        t.quit()
        sys.exit("attach_tty: no %s (output: %r)" % (what, t.seen[-400:]))


def attach(path, content_answer, encoding_answer):
    """Seconds from the Enter on the file name to the index after the job."""
    t = b.Pty(ruvex, home, home, fast=False)
    step(t, PROMPT, "index")
    t.drain(0.05)
    t.send(b.command_key(27))
    step(t, b.catalogue_text(96).strip(), "To prompt")
    t.send("dest@far.example\r")
    step(t, b.catalogue_text(244).strip(), "Cc prompt")
    t.send("\r")
    step(t, b.catalogue_text(70).strip(), "Subject prompt")
    t.send("the file\r")
    step(t, b.catalogue_text(242), "content-type menu")
    t.send(content_answer + "\r")
    step(t, b.catalogue_text(243), "encoding menu")
    t.send(encoding_answer + "\r")
    step(t, b.catalogue_text(98), "file name box")
    t.drain(0.05)
    t.seen = b""
    t.send(path)
    start = time.perf_counter()
    t.send("\r")
    step(t, QUEUED, "queued message")
    t.seen = b""
    t.send(b.command_key(14))   # redraw: the whole screen is written again
    step(t, PROMPT, "index after the job")
    took = time.perf_counter() - start
    t.quit()
    return took


try:
    home, _ = b.make_home(work, extra=("start ham",))
    open(os.path.join(work, "mail", "tester.txt"), "wb").close()   # an empty mailbox
    queue = os.path.join(work, "queue")
    os.makedirs(queue, exist_ok=True)
    rng = random.Random(20270104)
    binary = os.path.join(work, "archive.bin")
    with open(binary, "wb") as f:
        f.write(rng.randbytes(mb * 1000000))
    text = os.path.join(work, "report.txt")
    with open(text, "wb") as f:
        words = [w.encode() for w in b.WORDS] + ["caf\xe9".encode("latin-1"), "gr\xfc\xdfe".encode("latin-1")]
        lines = [b" ".join(rng.choice(words) for _ in range(rng.randint(5, 11))) for _ in range(997)]
        body = b"\n".join(lines) + b"\n"
        f.write(body * (mb * 1000000 // len(body)))
    for path in (binary, text):
        b.warm(path)
    ref_out = os.path.join(queue, "reference")

    def base64_sync(path):
        def reference():
            with open(ref_out, "wb") as out:
                took = b.run_process(["base64", path], stdout=out)
            took += b.run_process(["sync", ref_out])
            os.remove(ref_out)
            return took
        return reference

    def measured(path, content_answer, encoding_answer, label):
        def run():
            took = attach(path, content_answer, encoding_answer)
            jobs = [n for n in os.listdir(queue) if n.endswith(".wrk")]
            if len(jobs) != 1:
                sys.exit("attach_tty: %d jobs queued by the %s, expected 1" % (len(jobs), label))
            for name in os.listdir(queue):
                os.remove(os.path.join(queue, name))
            os.sync()   # the disk has taken the job before the next pair
            return took
        return run

    cases = (("base64 of %d MB of random bytes" % mb, binary, "4", "2", "<= 1.5"),
             ("quoted-printable of %d MB of random bytes" % mb, binary, "4", "1", "<= 2"),
             ("quoted-printable of a %d MB Latin-1 text" % mb, text, "1", "1", "<= 2"))
    for label, path, content_answer, encoding_answer, goal in cases:
        refs, ours = b.pairs(runs, base64_sync(path), measured(path, content_answer, encoding_answer, label))
        b.report("attach: %s, file name to index" % label, ours, refs, "base64 + sync", goal)
finally:
    shutil.rmtree(work, ignore_errors=True)
