#!/usr/bin/env python3
# Queueing: ruvex in command-line mode sends one message to QUEUE_BENCH_RECIPIENTS
# recipients (default 100) under packet radio (a job text and a work file per
# recipient, each synced), against a Python writer that writes the same files and
# syncs each, in pairs, both as whole processes.
# Usage: bench/queue.py [build-dir]
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as b

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
ruvex = os.path.join(build, "ruvex", "ruvex")
runs = b.runs_setting(5)
n = int(os.environ.get("QUEUE_BENCH_RECIPIENTS", 100))
work = b.workdir("queue")

WRITER = r'''
import os, sys
queue, n, text = sys.argv[1], int(sys.argv[2]), open(sys.argv[3], "rb").read()
for i in range(1, n + 1):
    for name, data in (("%d.txt" % i, text), ("%d.wrk" % i, b"node1\r\njoe@hamgate\r\nop1@node1\r\n")):
        fd = os.open(os.path.join(queue, name), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        os.write(fd, data)
        os.fsync(fd)
        os.close(fd)
'''
try:
    home, _ = b.make_home(work)
    with open(os.path.join(home, "ruvex.rc"), "a") as f:
        f.write("start ham\n")
    body = os.path.join(work, "body")
    with open(body, "w") as f:
        for i in range(40):
            f.write("Line %d of the weekly net report, seventy characters or so wide.\n" % i)
    recipients = " ".join("op%d@node%d" % (i, i % 7) for i in range(1, n + 1))
    env = b.ruvex_env(home)
    run_dir = os.path.join(work, "run")
    os.makedirs(run_dir)
    sample = {}

    def fresh(name):
        q = os.path.join(work, name)
        shutil.rmtree(q, ignore_errors=True)
        os.makedirs(q)
        return q

    def send():
        q = fresh("queue")
        env["SPOOLDIR"] = q
        with open(body, "rb") as stdin:
            t = b.run_process([ruvex, recipients, "Net report"], cwd=run_dir, env=env, stdin=stdin,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        jobs = [f for f in os.listdir(q) if f.endswith(".wrk")]
        if len(jobs) != n:
            sys.exit("queue: %d jobs queued, expected %d" % (len(jobs), n))
        texts = sorted(f for f in os.listdir(q) if f.endswith(".txt"))
        if texts and not sample:
            shutil.copy(os.path.join(q, texts[0]), os.path.join(work, "job.txt"))
            sample["done"] = True
        return t

    def writer():
        q = fresh("python")
        job = os.path.join(work, "job.txt")
        if not os.path.exists(job):
            with open(job, "wb") as f:
                f.write(b"x" * 3000)
        return b.run_process([sys.executable, "-c", WRITER, q, str(n), job])

    send()   # a job text of the size ruvex writes, for the writer
    refs, ours = b.pairs(runs, writer, send)
    b.report("queue %d jobs, synced" % n, ours, refs, "Python writer + fsync", "about 1")
finally:
    shutil.rmtree(work, ignore_errors=True)
