# The walk that the source checks share: each C++ file under the given folders with its
# comments left out, searched for a pattern, every hit printed as "check: file:line: code".
# Sourced by tools/check-file-calls.sh and tools/check-engine-calls.sh.

# The lines of $1 without comments: whole-line ones and those after code (a "//" inside
# a string such as "http://" is kept, as it follows no blank).
code_of() {
  sed -E -e 's#(^|[[:space:]])//.*$##' -e 's#/\*.*\*/##g' "$1"
}

# walk_sources NAME SKIP_FUNCTION GREP_ARGS... -- FOLDERS...: prints each hit of the
# grep in the sources of the folders (but the files SKIP_FUNCTION accepts) as
# "NAME: file:line: code" on stderr; returns 1 when there was any.
walk_sources() {
  local name=$1 skip=$2 file found line status=0
  shift 2
  local args=()
  while [ "$1" != "--" ]; do args+=("$1"); shift; done
  shift
  while IFS= read -r file; do
    "$skip" "$file" && continue
    found=$(code_of "$file" | grep -nE "${args[@]}" || true)
    [ -n "$found" ] || continue
    status=1
    while IFS= read -r line; do
      echo "$name: $file:${line%%:*}: ${line#*:}" >&2
    done <<<"$found"
  done < <(find "$@" \( -name '*.cpp' -o -name '*.h' \) | sort)
  return "$status"
}

no_file_skipped() { return 1; }
