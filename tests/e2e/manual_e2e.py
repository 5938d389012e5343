#!/usr/bin/env python3
# The manual pages: each lints clean with mandoc and renders with man, and they name
# what the program really has: every ruvex.rc keyword of the settings table, every
# command key of the shipped catalogue, every composer escape and every environment
# variable the sources read. Read from the sources, so a new keyword or key that the
# manual lacks fails here.
import glob
import os
import re
import shutil
import subprocess
import sys

SRC = os.environ.get("RUVEX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
MAN = os.path.join(SRC, "share", "man")
PAGES = ["ruvex.1", "ruvex.rc.5", "faltex.1", "korvane.1"]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


for tool in ("mandoc", "man"):
    if not shutil.which(tool):
        print("needs", tool, "(Debian packages mandoc and man-db)")
        sys.exit(1)


def render(page):
    env = dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="", LC_ALL="C.UTF-8")
    out = subprocess.run(["man", "--warnings", "-l", os.path.join(MAN, page)],
                         capture_output=True, text=True, env=env)
    check(out.returncode == 0, f"{page}: man -l exits {out.returncode}")
    check(out.stderr.strip() == "", f"{page}: man --warnings says {out.stderr.strip()!r}")
    # Drop overstrike (bold, underline) so the text can be searched.
    return re.sub(r".\x08", "", out.stdout).replace("\u2010", "-").replace("\u2212", "-")


rendered = {}
for page in PAGES:
    path = os.path.join(MAN, page)
    check(os.path.exists(path), f"{page} missing")
    if not os.path.exists(path):
        continue
    lint = subprocess.run(["mandoc", "-T", "lint", "-W", "style", path],
                          capture_output=True, text=True)
    check(lint.returncode == 0 and lint.stdout.strip() == "" and lint.stderr.strip() == "",
          f"{page}: mandoc -T lint says {(lint.stdout + lint.stderr).strip()!r}")
    rendered[page] = render(page)


def source_files():
    return [f for f in glob.glob(os.path.join(SRC, "ruvex", "**", "*.cpp"), recursive=True)]


def settings_keywords():
    for f in source_files():
        text = open(f, encoding="utf-8", errors="replace").read()
        if '{"fido", Kind::ignore}' in text:
            table = text[text.index('{"fido", Kind::ignore}'):]
            table = table[:table.index("};")]
            return re.findall(r'"([A-Za-z0-9_-]+)"', table)
    return []


def environment_variables():
    names = set()
    for f in source_files() + glob.glob(os.path.join(SRC, "platform", "*.cpp")):
        text = open(f, encoding="utf-8", errors="replace").read()
        names.update(re.findall(r'(?:env_into|dos_getenv|dos_has_env|getenv)\("([A-Z_]+)"', text))
    names.discard("RUVEX_TEST_FAST")   # for the test suite only
    return sorted(names)


def command_keys():
    for line in open(os.path.join(SRC, "share", "ruvex.msg"), encoding="latin-1"):
        if line.startswith("83:"):
            return [c for c in line[3:].rstrip("\r\n") if c != " "]
    return []


keywords = settings_keywords()
check(len(keywords) > 40, f"settings table not found in the sources ({len(keywords)} keywords)")
rc = rendered.get("ruvex.rc.5", "")
for kw in keywords:
    check(re.search(r"(^|[\s,])" + re.escape(kw) + r"([\s,;.:]|$)", rc, re.M) is not None,
          f"ruvex.rc(5) does not name the keyword {kw}")

ruvex = rendered.get("ruvex.1", "")
index = ruvex[ruvex.find("THE INDEX"):ruvex.find("READING")]
keys = command_keys()
check(len(keys) > 20, "text 83 not found in share/ruvex.msg")
for key in keys:
    check(re.search(r"^\s+" + re.escape(key) + r"(\s|$)", index, re.M) is not None,
          f"ruvex(1) does not describe the command key {key!r}")

for escape in (".?", ".e", ".m", ".p", ".r", ".q"):
    check(re.search(r"^\s+" + re.escape(escape) + r"(\s|$)", ruvex, re.M) is not None,
          f"ruvex(1) does not describe the composer escape {escape}")

for name in environment_variables():
    check(re.search(r"^\s+" + name + r"\s", ruvex, re.M) is not None,
          f"ruvex(1) ENVIRONMENT does not name {name}")

for page, sections in {"ruvex.1": ["EXIT STATUS", "FILES", "EXAMPLES", "ENVIRONMENT"],
                       "korvane.1": ["EXIT STATUS"], "faltex.1": ["EXIT STATUS", "FILES"]}.items():
    for section in sections:
        check(re.search(r"^" + section + r"$", rendered.get(page, ""), re.M) is not None,
              f"{page} lacks the section {section}")

if failures:
    print(f"{len(failures)} failure(s)")
    sys.exit(1)
print("manual pages: all checks passed")
