#!/bin/sh
# Checks that the C++ lines a change touches are in the house style (.clang-format):
# clang-format runs over the lines changed since the base and any difference fails.
# The base is FORMAT_BASE when set, else the merge base with origin/main, else (on main
# itself, or without a remote) the commit before HEAD; with no base nothing is checked.
cd "$(dirname "$0")/.." || exit 2
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "format: not a git tree, nothing checked"; exit 0; }
command -v git-clang-format >/dev/null 2>&1 || { echo "format: git-clang-format is not installed" >&2; exit 2; }

head=$(git rev-parse -q --verify HEAD) || { echo "format: no commit yet, nothing checked"; exit 0; }
base=${FORMAT_BASE:-}
if [ -z "$base" ] && git rev-parse -q --verify origin/main >/dev/null; then
    base=$(git merge-base HEAD origin/main 2>/dev/null) || base=""
    [ "$base" = "$head" ] && base=""
fi
[ -n "$base" ] || base=$(git rev-parse -q --verify HEAD~ 2>/dev/null) || base=""
[ -n "$base" ] || { echo "format: no base to compare with, nothing checked"; exit 0; }

# The working tree against the base, committed and uncommitted changes alike. The
# diff is empty when the changed lines are in the style.
diff=$(git clang-format --quiet --diff --extensions cpp,h "$base") || exit 2
# Trailing comments stand two or three blanks after the code ("}  // namespace" and
# "x;   // why" are both the house's), so hunks that differ only there are let pass.
left=$(printf '%s\n' "$diff" | python3 -c '
import re, sys
def norm(line):
    return re.sub(r"(?<=\S)[ \t]{2,}(?=//)", "  ", line)
out, hunk, head = [], [], []
def close():
    old = [norm(l[1:]) for l in hunk if l.startswith("-")]
    new = [norm(l[1:]) for l in hunk if l.startswith("+")]
    if old != new:
        out.extend(head + hunk)
        head.clear()
for line in sys.stdin.read().splitlines():
    if line.startswith("diff --git"):
        close(); hunk = []; head[:] = [line]
    elif line.startswith("@@"):
        close(); hunk = [line]
    elif hunk:
        hunk.append(line)
    else:
        head.append(line)
close()
print("\n".join(out))
') || exit 2
if [ -n "$left" ]; then
    printf '%s\n' "$left"
    echo "format: these changed lines are not in the house style (git clang-format $(git rev-parse --short "$base") fixes them)" >&2
    exit 1
fi
echo "format: the changed lines since $(git rev-parse --short "$base") are in the house style"
