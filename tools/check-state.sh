#!/usr/bin/env bash
# The mutable state of the libraries above platform/ (ruvex_base, ruvex_mail, ruvexlib,
# faltexlib, korvanelib) in a build tree: every object in a writable data section
# (.data, .bss, .data.rel.local and the thread-local .tdata/.tbss; .rodata and
# .data.rel.ro hold the const tables), function-local statics included. Each must be on
# the list below with its reason; any other fails the check, as the program's state
# belongs in its Context, handed down from main().
# Usage: tools/check-state.sh [BUILD_DIR]   (default: build/release)
set -euo pipefail
build=${1:-build/release}
command -v objdump >/dev/null || { echo "check-state: objdump is not installed" >&2; exit 1; }

# "<library> <object> <symbol>", a tab, the reason it may stay.
allowed=$(cat <<'LIST'
libruvex_mail.a copy_output.cpp.o (anonymous namespace)::background()::b	the count of the detached threads that finish a copy or let memory go: they outlive their caller, and the fork and the exit wait for them
libruvex_mail.a encoded_words.cpp.o (anonymous namespace)::converter_for(std::basic_string_view<char, std::char_traits<char> >)::converters	per thread: a cache of the opened iconv converters, no program state
libfaltexlib.a workfiles.cpp.o faltex::(anonymous namespace)::made_files	the work files faltex made, deleted by the signal handlers and at exit, which no caller hands state to
libkorvanelib.a pieces.cpp.o korvane::(anonymous namespace)::page_floor(unsigned long)::page	the page size, read once from the system
libkorvanelib.a pieces.cpp.o korvane::(anonymous namespace)::guard_mapping()::installed	the bus-error handler of the mapped input, installed once for the process
LIST
)

found=$(
  for lib in ruvex/libruvex_base.a ruvex/libruvex_mail.a ruvex/libruvexlib.a faltex/libfaltexlib.a korvane/libkorvanelib.a; do
    path=$build/$lib
    [ -f "$path" ] || { echo "check-state: $path is missing (build the tree first)" >&2; exit 1; }
    objdump -t -C "$path" | awk -v lib="${lib##*/}" '
      / file format / { member = $1; sub(/:$/, "", member); next }
      {
        tab = index($0, "\t"); if (!tab) next
        n = split(substr($0, 1, tab - 1), head, " "); section = head[n]
        if (section !~ /^\.(data|bss|tdata|tbss)(\.|$)/ || section ~ /^\.data\.rel\.ro/) next
        if (head[2] ~ /d/ && n == 3) next                     # the section symbol itself
        name = substr($0, tab + 1); sub(/^[0-9a-f]+ +/, "", name); sub(/^\.hidden +/, "", name)
        if (name == section || name ~ /^DW\.ref\./ || name ~ /^guard variable for /) next
        if (name ~ /__asan|__ubsan|__sancov|__odr_asan|^\.L/) next   # the sanitizers own
        print lib " " member " " name
      }'
  done | sort -u
)

status=0
while IFS= read -r entry; do
  [ -n "$entry" ] || continue
  if ! printf '%s\n' "$allowed" | cut -f1 | grep -qxF -- "$entry"; then
    echo "check-state: mutable state outside the Context: $entry" >&2
    status=1
  fi
done <<<"$found"
if [ "$status" -ne 0 ]; then
  echo "check-state: move it into a piece of the Context (or make a table const/constexpr)," >&2
  echo "check-state: or list it with its reason in tools/check-state.sh" >&2
fi
exit "$status"
