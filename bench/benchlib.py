# What the benchmarks share: generated mailboxes of the two message shapes, a test
# home for ruvex, a real ruvex on a pseudo-terminal timed until its index is drawn,
# pairs of runs (reference, then ruvex) with their min and median, and the table row
# that bench/run.sh gathers ("TABLE", then work, ruvex, reference, ratio, goal, by tabs).
import fcntl
import os
import random
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CATALOGUE = os.path.join(SRC, "share", "ruvex.msg")
MB = 1024 * 1024

WORDS = ("alpha beta gamma delta mail radio packet node station relay queue link frame "
         "report weather net band antenna signal").split()


def catalogue_text(number):
    """Catalogue text number as the program shows it (quotes and line end dropped)."""
    text = None
    with open(CATALOGUE, encoding="latin-1") as f:
        for line in f:
            if line.startswith("%d:" % number):
                text = line.split(":", 1)[1].rstrip("\n")
    if text is None:
        sys.exit("bench: no catalogue text %d" % number)
    if text.startswith('"') and text.endswith('"'):
        text = text[1:-1]
    return text.replace("\\r", "").replace("\\n", "")


def command_key(position):
    return catalogue_text(83)[position - 1]


def message(rng, i, size):
    """One message of about size bytes: a separator, the usual header, a body."""
    head = ("From user%d@host.example Mon Jan  3 12:30:00 1994\n"
            "Received: from relay%d by node; Mon, 3 Jan 1994 12:29:00 +0100\n"
            "From: User %d <user%d@host.example>\n"
            "To: me@here.example\n"
            "Date: Mon, %02d Jan 1994 12:%02d:00 +0100\n"
            "Subject: %s %d\n"
            "Message-Id: <%d@host.example>\n"
            % (i, i % 13, i, i, 1 + i % 28, i % 60,
               " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 6))), i, i))
    if i % 3 == 0:
        head += "Status: RO\n"
    head += "\n"
    body = []
    left = max(size - len(head), 40)
    while left > 0:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 11)))[:left]
        body.append(line)
        left -= len(line) + 1
    return (head + "\n".join(body) + "\n\n").encode()


HUGE = 1000000   # from this size on a message is made as a large attachment


def huge_message(i, size):
    """A message of size bytes carrying a base64 attachment, as mail with a large file
    arrives."""
    head = ("From user%d@host.example Mon Jan  3 12:30:00 1994\n"
            "From: User %d <user%d@host.example>\nTo: me@here.example\n"
            "Date: Mon, %02d Jan 1994 12:%02d:00 +0100\nSubject: archive part %d\n"
            "Message-Id: <huge%d@host.example>\nMIME-Version: 1.0\n"
            "Content-Type: application/octet-stream; name=\"part%d.zip\"\n"
            "Content-Transfer-Encoding: base64\n\n" % (i, i, i, 1 + i % 28, i % 60, i, i, i))
    line = (("%d" % i) * 76)[:76].encode() + b"\n"
    lines = max((size - len(head)) // len(line), 1)
    return head.encode() + line * lines + b"\n"


def make_mailbox(path, mb, message_size):
    """A mailbox of about mb megabytes of messages of about message_size bytes, at
    least one message (mb 0 gives exactly one); returns the number of messages.
    Messages of HUGE bytes or more carry an attachment each."""
    if message_size >= HUGE:
        count = max(mb * MB // message_size, 1)
        with open(path, "wb") as f:
            for i in range(count):
                f.write(huge_message(i, message_size))
        return count
    rng = random.Random(7)
    pool = [message(rng, i, message_size + rng.randint(-message_size // 4, message_size // 4))
            for i in range(4000)]
    target, size, i = mb * MB, 0, 0
    with open(path, "wb") as f:
        chunk = []
        while size < target or i == 0:
            m = pool[i % len(pool)]
            chunk.append(m)
            size += len(m)
            i += 1
            if len(chunk) >= 4000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))
    return i


def warm(path):
    """Reads the file once so that every run finds it in the page cache, after a sync so
    that the disk is not still taking a freshly made file while the runs are timed."""
    os.sync()
    with open(path, "rb") as f:
        while f.read(8 * MB):
            pass


# The 5 GB mailbox holds about 2.4 million messages: the index must take them all.
if os.environ.get("BENCH_HUGE") and not os.environ.get("BENCH_MAXLET"):
    os.environ["BENCH_MAXLET"] = "3000000"


def make_home(work, user="tester", extra=(), maxlet=None):
    """A ruvex home under work with mail directory work/mail, UUCP (LF mailboxes), an
    index of maxlet messages (default BENCH_MAXLET, else a million); returns (home,
    mailbox path)."""
    maxlet = maxlet or int(os.environ.get("BENCH_MAXLET", 1000000))
    home = os.path.join(work, "home")
    mail = os.path.join(work, "mail")
    os.makedirs(home, exist_ok=True)
    os.makedirs(mail, exist_ok=True)
    shutil.copy(CATALOGUE, os.path.join(home, "ruvex.msg"))
    with open(os.path.join(home, "ruvex.rc"), "w") as f:
        f.write("smtp %s\nqueuedir %s\nhost ham.example\nuucphost uucp.example\n"
                "user %s\nfullname Bench Mark\nstart uucp\nedit vi\nuucpcall true\nhelp 0\n"
                "maxlet %d\n" % (mail, os.path.join(work, "queue"), user, maxlet))
        for line in extra:
            f.write(line + "\n")
    # The shipped UUCP mailbox name ends in a dot, which names the file without it.
    return home, os.path.join(mail, user)


def ruvex_env(home, fast=True):
    """The environment of ruvex: the bench home, none of the user's settings; fast
    skips the fixed waits of the program (messages held on the screen)."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("RUVEX", "MAILBOX", "MAILDIR", "EDITOR", "NAME", "COMSPEC")}
    env.update(HOME=home, TERM="xterm-256color", TZ="UTC", SHELL="/bin/sh")
    if fast:
        env["RUVEX_TEST_FAST"] = "1"
    return env


def launched(ruvex, argv):
    """argv run through the build's launcher (bench/tty_start.cpp), which makes a
    terminal on the standard input the controlling one and then runs the program.
    Start-up figures start ruvex and their reference this way alike, so both pay the
    same for being started."""
    launcher = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(ruvex))), "bench", "tty_start")
    if not os.access(launcher, os.X_OK):
        sys.exit("bench: no launcher at %s (build the bench targets)" % launcher)
    return [launcher] + list(argv)


class Pty:
    """A real ruvex (or, given argv and env, a peer) on an 80 x 25 pseudo-terminal of
    its own."""

    def __init__(self, ruvex, home, cwd, fast=True, argv=None, env=None):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        # No preexec_fn: a Python child costs milliseconds before the exec; the
        # launcher takes the terminal as its controlling one and runs ruvex.
        self.start = time.perf_counter()
        self.proc = subprocess.Popen(launched(ruvex, argv or [ruvex]), stdin=slave, stdout=slave, stderr=slave,
                                     cwd=cwd, env=env or ruvex_env(home, fast), start_new_session=True)
        os.close(slave)
        self.seen = b""

    def wait_for(self, text, timeout):
        """Reads the terminal until text was written; the time since start, or None."""
        want = text.encode("latin-1")
        end = time.perf_counter() + timeout
        while want not in self.seen:
            left = end - time.perf_counter()
            if left <= 0:
                return None
            r, _, _ = select.select([self.master], [], [], left)
            if r:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    return None
                if not data:
                    return None
                self.seen += data
        return time.perf_counter() - self.start

    def wait_any(self, timeout):
        """Reads what the terminal has as soon as something comes: the moment it came
        (perf_counter), or None when nothing came in time."""
        r, _, _ = select.select([self.master], [], [], timeout)
        if not r:
            return None
        at = time.perf_counter()
        try:
            self.seen += os.read(self.master, 65536)
        except OSError:
            return None
        return at

    def drain(self, seconds):
        end = time.perf_counter() + seconds
        while True:
            left = end - time.perf_counter()
            if left <= 0:
                return
            r, _, _ = select.select([self.master], [], [], left)
            if r:
                try:
                    if not os.read(self.master, 65536):
                        return
                except OSError:
                    return

    def send(self, text):
        os.write(self.master, text.encode("latin-1"))

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def peak_kb(self):
        """Peak resident memory of ruvex so far (VmHWM), in KB."""
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def quit(self):
        """Leaves without writing back; ends the process if it does not go."""
        try:
            self.send(command_key(19))
            self.drain(0.2)
            self.proc.wait(timeout=20)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)


def start_to_index(ruvex, home, cwd, timeout=600, peak=None):
    """Seconds from the start of ruvex to its first full screen with the prompt; its
    peak memory in KB is appended to the list peak when one is given."""
    t = Pty(ruvex, home, cwd)
    shown = t.wait_for(catalogue_text(132).strip(), timeout)
    if peak is not None and shown is not None:
        peak.append(t.peak_kb())
    t.quit()
    if shown is None:
        sys.exit("bench: ruvex showed no index (output: %r)" % t.seen[-400:])
    full = catalogue_text(29).split("%")[0].encode("latin-1")
    if full and full in t.seen:
        sys.exit("bench: the index was full; the mailbox was not read whole")
    return shown


def mutt_to_index(ruvex, mbox, work, timeout=600):
    """Seconds from the start of mutt (read-only, no configuration) on mbox until its
    index with the status line is drawn; None where mutt is not installed."""
    if not shutil.which("mutt"):
        return None
    home = os.path.join(work, "mutt-home")
    os.makedirs(os.path.join(home, "Mail"), exist_ok=True)
    env = {k: v for k, v in os.environ.items() if k not in ("MAIL", "MAILDIR", "MUTTRC")}
    env.update(HOME=home, TERM="xterm-256color", TZ="UTC", MAIL=mbox)
    t = Pty(ruvex, home, home, argv=["mutt", "-n", "-F", "/dev/null", "-R", "-f", mbox], env=env)
    shown = t.wait_for("Msgs:", timeout)
    try:
        t.send("q")
        t.proc.wait(timeout=20)
    except (OSError, subprocess.TimeoutExpired):
        t.proc.kill()
        t.proc.wait()
    os.close(t.master)
    return shown


def peer_times(measure, runs):
    """A peer timed like ruvex, runs times, but once only when a run takes more than
    5 s; [] when the peer is not here."""
    first = measure()
    if first is None:
        return []
    times = [first]
    while len(times) < runs and first < 5:
        times.append(measure())
    return times


def peer_text(name, times, ours):
    """The peer column: its min / median and its ratio to ruvex's median."""
    if not times:
        return "%s not installed" % name
    pmin, pmed = summary(times)
    omed = statistics.median(ours)
    return "%s %.4f / %.4f s (%.1fx ruvex)" % (name, pmin, pmed, pmed / omed if omed > 0 else float("inf"))


def run_process(argv, **kw):
    """Seconds a whole process takes."""
    t0 = time.perf_counter()
    subprocess.run(argv, check=True, **kw)
    return time.perf_counter() - t0


def pairs(runs, reference, measured):
    """runs pairs, reference first in each; returns the two lists of seconds."""
    refs, ours = [], []
    for _ in range(runs):
        refs.append(reference())
        ours.append(measured())
    return refs, ours


def summary(xs):
    return min(xs), statistics.median(xs)


def report(work, ours, refs, reference_name, goal, peers="-"):
    """Prints the figures of one benchmark and its table row; the ratio is that of the
    medians (the min ratio in brackets); peers is the text of the peer column."""
    omin, omed = summary(ours)
    rmin, rmed = summary(refs)
    ratio = omed / rmed if rmed > 0 else float("inf")
    rmin_ratio = omin / rmin if rmin > 0 else float("inf")
    print("%s: ruvex min %.4f s median %.4f s; %s min %.4f s median %.4f s; ratio %.2f (min %.2f)"
          % (work, omin, omed, reference_name, rmin, rmed, ratio, rmin_ratio))
    print("TABLE\t%s\t%.4f / %.4f s\t%s %.4f / %.4f s\t%.2f (%.2f)\t%s\t%s"
          % (work, omin, omed, reference_name, rmin, rmed, ratio, rmin_ratio, goal, peers))
    sys.stdout.flush()
    return ratio


def row(work, ruvex, reference, ratio, goal):
    print("TABLE\t%s\t%s\t%s\t%s\t%s" % (work, ruvex, reference, ratio, goal))
    sys.stdout.flush()


def workdir(name):
    return tempfile.mkdtemp(prefix="ruvex-bench-%s-" % name, dir=os.environ.get("TMPDIR", "/tmp"))


def runs_setting(default=5):
    return int(os.environ.get("BENCH_RUNS", default))


def sizes(huge=True):
    """(label, megabytes, message size) of the mailboxes: 20 MB, 200 MB and 200 MB of
    small messages, and 200 MB of 10 MB messages (huge) always; 1 GB when BENCH_LARGE
    is set; 5 GB of 2 KB messages (about 2.4 million) when BENCH_HUGE is set."""
    shapes = [("20 MB, 2 KB messages", 20, 2000), ("200 MB, 2 KB messages", 200, 2000),
              ("200 MB, 330 B messages", 200, 330)]
    if huge:
        shapes.append(("200 MB, 10 MB messages", 200, 10 * MB))
    if os.environ.get("BENCH_LARGE"):
        shapes.append(("1 GB, 2 KB messages", 1024, 2000))
    if os.environ.get("BENCH_HUGE"):
        shapes.append(("5 GB, 2 KB messages", 5 * 1024, 2000))
    return shapes
