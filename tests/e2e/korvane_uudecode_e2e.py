#!/usr/bin/env python3
# Whole-program test of korvane against sharutils: a binary file is uuencoded, split
# into mailed parts in shuffled order, joined by korvane and decoded by uudecode,
# which must give back the exact bytes. Also quoted parts, repeated parts, a missing
# part and the command-line cases; and postings of the shapes that mail readers meet
# ("M" headers after the marker line, a small last part, other mail after the
# posting): every one that uudeview recovers, korvane and uudecode must recover too.
import os
import random
import shutil
import subprocess
import sys
import tempfile

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def korvane_binary():
    build = os.environ.get("RUVEX_BINARY_DIR")
    if build and os.path.exists(os.path.join(build, "korvane", "korvane")):
        return os.path.join(build, "korvane", "korvane")
    return shutil.which("korvane")


KORVANE = korvane_binary()
if not KORVANE or not shutil.which("uuencode") or not shutil.which("uudecode") \
        or not shutil.which("uudeview"):
    print("needs the korvane binary, sharutils (uuencode, uudecode) and uudeview")
    sys.exit(1)

work = tempfile.mkdtemp(prefix="korvane-e2e-")
rng = random.Random(1993)
original = rng.randbytes(300 * 1024)
with open(os.path.join(work, "big.bin"), "wb") as f:
    f.write(original)
encoded = subprocess.run(["uuencode", "big.bin", "big.bin"], cwd=work, check=True,
                         capture_output=True).stdout.decode("ascii").rstrip("\n").split("\n")
assert encoded[0].startswith("begin ") and encoded[-1] == "end"
TOTAL = 9


def split_parts(lines, count):
    size = -(-len(lines) // count)
    return [lines[i * size:(i + 1) * size] for i in range(count)]


PARTS = split_parts(encoded, TOTAL)


def mail(n, lines):
    # A header with the marker line; "M" headers stand before it, as they would
    # otherwise count as data lines.
    return ["From poster Mon Dec 13 10:00:00 1993",
            "Message-ID: <big.%d@example.org>" % n,
            "MIME-Version: 1.0",
            "From: poster@example.org",
            "Subject: big.bin - Part %d/%d" % (n, TOTAL),
            "To: reader@example.org",
            "Date: Mon, 13 Dec 1993 10:00:00 +0100",
            ""] + lines + ["", "-- ", "The poster", ""]


def posting(order, parts=PARTS, eol="\r\n", quote=""):
    lines = []
    for n in order:
        lines += mail(n, parts[n - 1])
    return "".join(quote + line + eol for line in lines).encode("ascii")


def run_korvane(name, data, *args):
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(data)
    result = subprocess.run([KORVANE, path] + list(args), capture_output=True)
    return result, path


def decode(uu_path):
    out = uu_path + ".decoded"
    result = subprocess.run(["uudecode", "-o", out, uu_path], capture_output=True)
    if result.returncode != 0:
        return None
    with open(out, "rb") as f:
        return f.read()


def shuffled(numbers):
    numbers = list(numbers)
    rng.shuffle(numbers)
    return numbers


def expect_round_trip(label, name, data, *args):
    result, path = run_korvane(name, data, *args)
    check(result.returncode == 0, label + ": exit status 0")
    uu = os.path.splitext(path)[0] + ".uu"
    check(decode(uu) == original, label + ": uudecode gives back the exact bytes")
    return result, uu


# Shuffled parts with CR LF line ends: exact bytes, CR LF output, messages in order.
order = shuffled(range(1, TOTAL + 1))
result, uu = expect_round_trip("crlf", "post.txt", posting(order))
with open(uu, "rb") as f:
    out = f.read()
check(out == "".join(line + "\r\n" for line in encoded).encode("ascii"),
      "crlf: output is the uuencoded lines in order with CR LF")
want = "Searching for parts...\n" + "".join("  found part %d\n" % n for n in order)
want += "Writing parts...\n"
want += "".join("  wrote %d lines for part %d\n" % (len(PARTS[n - 1]), n)
                for n in range(1, TOTAL + 1))
want += "done."
check(result.stdout.decode() == want, "crlf: progress messages in order")

# LF line ends read as well.
expect_round_trip("lf", "post-lf.txt", posting(shuffled(range(1, TOTAL + 1)), eol="\n"))

# Every line quoted by "> ", trim_left 2.
expect_round_trip("quoted", "quoted.txt",
                  posting(shuffled(range(1, TOTAL + 1)), quote="> "), "Part ", "2")

# Repeated parts: a damaged copy of some parts first, the good copy later wins.
damaged = [["M" + "".join(rng.choice("ABCDEFGHIJ") for _ in range(60)) if l.startswith("M") else l
            for l in part] for part in PARTS]
first = posting([2, 5, 9], parts=damaged)
expect_round_trip("repeated", "repeated.txt",
                  first + posting(shuffled(range(1, TOTAL + 1))))

# A missing middle part: reported, the rest written, and the run ends non-zero; the
# decoded file lacks exactly that part's bytes (its lines are all full-length, 45
# bytes each).
missing = 5
result, path = run_korvane("missing.txt", posting(shuffled(n for n in range(1, TOTAL + 1)
                                                           if n != missing)))
check(result.returncode != 0, "missing: non-zero exit status")
check(b"\n  part 5 not found\n" in result.stdout and result.stdout.endswith(b"done."),
      "missing: the missing part is reported, the run goes on to its end")
start = sum(len(p) for p in PARTS[:missing - 1]) - 1  # data lines before part 5
lost = len(PARTS[missing - 1])
want_bytes = original[:start * 45] + original[(start + lost) * 45:]
check(decode(os.path.join(work, "missing.uu")) == want_bytes,
      "missing: decoded output lacks exactly the missing part")

# Command-line cases.
for args in ([], ["?abc"]):
    r = subprocess.run([KORVANE] + args, capture_output=True)
    check(r.returncode == 0 and b"Version Dec 13 1993\n\n" in r.stdout
          and r.stdout.endswith(b"each line.  Default 0.\n"), "usage text for %r" % args)
r = subprocess.run([KORVANE, "/?"], capture_output=True, cwd=work)
check(r.returncode != 0 and r.stdout == b"unable to read '/?'", "/? is a file name")
result, path = run_korvane("none.txt", posting([1, 2]), "part ")
check(result.returncode != 0 and
      result.stdout == b"Searching for parts...\nNo parts found.  Check the part_name_prefix.\n"
      and not os.path.exists(os.path.join(work, "none.uu")), "no parts: failure, no output file")
result, path = run_korvane("x.uu", posting(range(1, TOTAL + 1)))
check(result.returncode == 0 and decode(os.path.join(work, "x.uuu")) == original,
      "x.uu is joined into x.uuu and the input stays")
with open(path, "rb") as f:
    check(f.read() == posting(range(1, TOTAL + 1)), "x.uu: the input is untouched")


# Postings as mail readers save them, in both line ends: "M" header lines after the
# marker line, a last part with no full-length line, other mail with uuencoded data
# after the posting. uudeview is the reference: what it recovers, korvane must.
def uudeview_recovers(name, data, want_name, want):
    out = os.path.join(work, name + ".uudeview")
    os.mkdir(out)
    path = os.path.join(out, "input")
    with open(path, "wb") as f:
        f.write(data)
    subprocess.run(["uudeview", "-i", "-o", "-q", "-p", out, path], capture_output=True)
    got = os.path.join(out, want_name)
    if not os.path.exists(got):
        return False
    with open(got, "rb") as f:
        return f.read() == want


def encode(name, data):
    return subprocess.run(["uuencode", name], input=data, check=True,
                          capture_output=True).stdout.decode("ascii").rstrip("\n").split("\n")


def reader_mail(n, total, lines, headers_after):
    # The marker in the Subject line, then "M" header lines before the body.
    head = ["From poster Mon Dec 13 10:00:00 1993", "From: poster@example.org",
            "Subject: small.bin - Part %d/%d" % (n, total)]
    after = ["Message-ID: <small.%d@example.org>" % n, "MIME-Version: 1.0",
             "Date: Mon, 13 Dec 1993 10:00:00 +0100"]
    return head + (after if headers_after else []) + [""] + lines + ["", "-- ", "The poster", ""]


small = rng.randbytes(45 * 100 + 20)       # the last line carries 20 bytes
small_lines = encode("small.bin", small)
small_parts = [small_lines[0:20], small_lines[20:40], small_lines[40:60], small_lines[60:80],
               small_lines[80:-3], small_lines[-3:]]   # part 6: the short line, "`", "end"
other_mail = (["From other Mon Dec 13 11:00:00 1993", "From: other@example.org",
               "Subject: another file", "Message-ID: <other@example.org>", ""]
              + encode("other.bin", rng.randbytes(45 * 30)) + [""])
shapes = {
    "M headers": (True, []),
    "M headers, other mail after": (True, other_mail),
    "plain headers, other mail after": (False, other_mail),
}
for shape, (headers_after, after) in shapes.items():
    for eol in ("\n", "\r\n"):
        label = "%s, %s" % (shape, "LF" if eol == "\n" else "CR LF")
        lines = []
        for n in shuffled(range(1, 7)):
            lines += reader_mail(n, 6, small_parts[n - 1], headers_after)
        data = "".join(line + eol for line in lines + after).encode("ascii")
        name = "peer-" + "".join(c if c.isalnum() else "-" for c in label) + ".txt"
        check(uudeview_recovers(name, data, "small.bin", small), label + ": uudeview recovers it")
        result, path = run_korvane(name, data)
        check(result.returncode == 0, label + ": exit status 0")
        check(decode(os.path.splitext(path)[0] + ".uu") == small,
              label + ": korvane and uudecode give back the exact bytes")

shutil.rmtree(work)
if failures:
    print("%d check(s) failed" % len(failures))
    sys.exit(1)
print("all korvane checks passed")
