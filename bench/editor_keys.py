# The built-in editor as the user waits for it: a real ruvex on a pseudo-terminal edits
# a 10 MB alias file. Timed are the alias key until the file's first line is on the
# screen (load), Alt+Q after one typed character until the index is back (save and
# quit), each pair against cp of the file with an fsync (the reference, timed in the
# same run just before) and against the floor of a crash-safe save (the copy written
# beside, synced, renamed over the old, the directory synced); and single keys on the 10 MB file from the key until the
# screen's answer arrives, in pairs with the same key on a file of one screen; and
# Ctrl+PgDn sent as soon as the first line shows, until the file's end is shown.
# Usage: editor_keys.py BUILD_DIR. BENCH_RUNS sets the pairs (default 5).
import os
import random
import statistics
import sys
import tempfile
import time

import benchlib

CTRL_PGDN, CTRL_PGUP, END, ALT_Q = "\x1b[6;5~", "\x1b[5;5~", "\x1b[F", "\x1bq"


def make_text(path, size):
    rng = random.Random(7)
    lines, total = [], 0
    while total < size:
        n = rng.randint(20, 90)
        line = ""
        while len(line) < n:
            line += "word%d " % rng.randrange(1000)
        line = line[:n]
        lines.append(line)
        total += n + 1
    # The last line has no letter of the others, so that the screen writes it whole.
    lines.append("END-OF-THE-TEXT")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return lines[0], lines[-1]


def cp_sync(src, dst):
    t0 = time.perf_counter()
    cp_sync_into(src, dst)
    return time.perf_counter() - t0


def cp_sync_into(src, dst):
    with open(src, "rb") as i, open(dst, "wb") as o:
        left = os.fstat(i.fileno()).st_size
        while left > 0:
            n = os.copy_file_range(i.fileno(), o.fileno(), left)
            if n <= 0:
                break
            left -= n
        os.fsync(o.fileno())


def cp_replace_sync(src, dst):
    """What a crash-safe save cannot do without, the floor beside cp + fsync: the copy
    written beside dst, synced, renamed over dst, and the directory synced."""
    t0 = time.perf_counter()
    side = dst + ".new"
    cp_sync_into(src, side)
    os.rename(side, dst)
    d = os.open(os.path.dirname(dst), os.O_RDONLY | os.O_DIRECTORY)
    os.fsync(d)
    os.close(d)
    return time.perf_counter() - t0


def answer_time(pty, keys):
    """From writing the keys until the first bytes of the screen's answer; then the
    rest of the answer is read."""
    pty.drain(0.02)
    t0 = time.perf_counter()
    pty.send(keys)
    seen = pty.wait_any(5)
    if seen is None:
        sys.exit("editor_keys: no answer to %r" % keys)
    pty.drain(0.03)
    return seen - t0


def stats(values):
    return min(values), statistics.median(values)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    ruvex = os.path.join(os.path.abspath(build), "ruvex", "ruvex")
    runs = int(os.environ.get("BENCH_RUNS", "5"))
    work = tempfile.mkdtemp(prefix="editor-keys-")
    big_home, big_mbox = benchlib.make_home(os.path.join(work, "big"))
    small_home, small_mbox = benchlib.make_home(os.path.join(work, "small"))
    # A DOS name that ends in a dot names the file without it (older builds took the
    # dot as part of the name: both are there).
    for mbox in (big_mbox, small_mbox):
        benchlib.make_mailbox(mbox, 0, 2000)
        benchlib.make_mailbox(mbox.rstrip("."), 0, 2000)
    alias = os.path.join(big_home, "alias")
    first, last = make_text(alias, 10 * benchlib.MB)
    with open(os.path.join(small_home, "alias"), "w") as f:
        f.write("".join("alias%d user%d@host.example\n" % (i, i) for i in range(20)))
    size = os.path.getsize(alias)
    prompt = benchlib.catalogue_text(132).strip()
    alias_key = benchlib.command_key(25)
    loads, saves, refs, floors, at_once = [], [], [], [], []
    keys = {"typed character": "x", "Enter": "\r", "Ctrl+PgUp": CTRL_PGUP, "Ctrl+PgDn": CTRL_PGDN}
    on_big = {k: [] for k in keys}
    on_small = {k: [] for k in keys}
    benchlib.warm(alias)
    for _ in range(runs):
        refs.append(cp_sync(alias, alias + ".cp"))
        os.unlink(alias + ".cp")
        with open(alias + ".old", "wb") as f:
            f.write(b"x")
        floors.append(cp_replace_sync(alias, alias + ".old"))
        os.unlink(alias + ".old")
        big = benchlib.Pty(ruvex, big_home, big_home)
        small = benchlib.Pty(ruvex, small_home, small_home)
        for t in (big, small):
            if t.wait_for(prompt, 30) is None:
                sys.exit("editor_keys: no index (output %r)" % t.seen[-300:])
        big.seen = b""
        t0 = time.perf_counter()
        big.send(alias_key)
        shown = big.wait_for(first[:20], 30)
        if shown is None:
            sys.exit("editor_keys: the editor showed no text")
        loads.append(shown + big.start - t0)
        # A key as soon as the first line shows: the end of the file, on the screen.
        big.seen = b""
        t0 = time.perf_counter()
        big.send(CTRL_PGDN)
        if big.wait_for(last[:20], 30) is None:
            sys.exit("editor_keys: the end of the file was not shown")
        at_once.append(time.perf_counter() - t0)
        small.send(alias_key)
        small.wait_for("alias0", 10)
        for t in (big, small):
            t.send(CTRL_PGDN + END)
            t.drain(0.1)
        for name, k in keys.items():
            on_big[name].append(answer_time(big, k))
            on_small[name].append(answer_time(small, k))
        big.seen = b""
        t0 = time.perf_counter()
        big.send(ALT_Q)
        back = big.wait_for(prompt, 30)
        if back is None:
            sys.exit("editor_keys: the index did not come back")
        saves.append(back + big.start - t0)
        small.send(ALT_Q)
        small.wait_for(prompt, 10)
        big.quit()
        small.quit()
        # The file is the typed one now: back to the one loaded, untimed.
        make_text(alias, 10 * benchlib.MB)
        benchlib.warm(alias)
    ref_min, ref_med = stats(refs)
    total = [l + s for l, s in zip(loads, saves)]
    tot_min, tot_med = stats(total)
    print("editor keys: %d bytes; load %.1f / %.1f ms, save and quit %.1f / %.1f ms, cp + fsync %.1f / %.1f ms"
          " (min / median)" % ((size,) + tuple(1000 * v for v in stats(loads) + stats(saves) + (ref_min, ref_med))))
    print("TABLE\teditor on a terminal: 10 MB loaded, one key, saved, index back\t%.4f / %.4f s\t"
          "cp + fsync %.4f / %.4f s\t%.1f (%.1f)\t<= 1.5x" % (tot_min, tot_med, ref_min, ref_med,
                                                          tot_med / ref_med, tot_min / ref_min))
    fl_min, fl_med = stats(floors)
    print("TABLE\teditor on a terminal: the same, to what its crash-safe save cannot go below\t%.4f / %.4f s\t"
          "cp beside + fsync + rename + directory fsync %.4f / %.4f s\t%.1f (%.1f)\tfloor"
          % (tot_min, tot_med, fl_min, fl_med, tot_med / fl_med, tot_min / fl_min))
    a_min, a_med = stats(at_once)
    print("TABLE\teditor on a terminal: Ctrl+PgDn on 10 MB as soon as its first line shows, key to the end on the screen\t"
          "%.1f / %.1f ms\t\t\twithin a frame (16.7 ms)" % (1000 * a_min, 1000 * a_med))
    for name in keys:
        b_min, b_med = stats(on_big[name])
        s_min, s_med = stats(on_small[name])
        print("TABLE\teditor on a terminal: %s on 10 MB, key to screen\t%.1f / %.1f ms\t"
              "one screen %.1f / %.1f ms\t%.1f (%.1f)\twithin a frame (16.7 ms)"
              % (name, 1000 * b_min, 1000 * b_med, 1000 * s_min, 1000 * s_med, b_med / s_med, b_min / s_min))
    os.system("rm -rf '%s'" % work)


main()
