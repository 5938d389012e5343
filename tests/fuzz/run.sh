#!/bin/sh
# Builds every fuzz target (tests/fuzz/*_fuzz.cpp) with clang and libFuzzer and runs
# all at once for a short while, each corpus seeded from the fixtures of the tests (the
# shipped catalogue, sample ruvex.rc and demo mailbox, and tests/fuzz/seeds). clang or
# its libFuzzer runtime missing is a failure: tools/ensure-deps.sh installs both.
out=${1:-build/fuzz}
secs=${FUZZ_SECONDS:-20}
top=$(cd "$(dirname "$0")/../.." && pwd)
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found (tools/ensure-deps.sh installs clang)" >&2
  exit 1
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$out/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$out/probe.cpp" -o "$out/probe" >/dev/null 2>&1; then
  echo "fuzz: clang++ cannot link libFuzzer targets (tools/ensure-deps.sh installs libclang-rt-dev)" >&2
  exit 1
fi
rm -f "$out/probe" "$out/probe.cpp"
set -e
cmake -S "$top/tests/fuzz" -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DRUVEX_TOP="$top" >/dev/null
cmake --build "$out" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

# seed TARGET NAME PREFIX FILE: FILE with the bytes PREFIX (octal escapes, the target's
# choice bytes) in front, as corpus entry NAME.
seed() {
  [ -f "$4" ] || return 0
  { printf "$3"; cat "$4"; } >"$out/corpus/$1/seed-$2"
}
for t in "$out"/*_fuzz; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  mkdir -p "$out/corpus/$name"
  for f in "$top/tests/fuzz/seeds/$name"/*; do
    [ -f "$f" ] && cp "$f" "$out/corpus/$name/seed-$(basename "$f")"
  done
done
seed catalogue_fuzz ruvex.msg '' "$top/share/ruvex.msg"
seed config_fuzz ruvex.rc '' "$top/share/ruvex.rc"
seed scan_fuzz demo-uucp '\004' "$top/share/demo/demo.txt"
seed scan_fuzz demo-ham '\005' "$top/share/demo/demo.txt"
seed writeback_fuzz demo-uucp '\004\017' "$top/share/demo/demo.txt"
seed writeback_fuzz demo-ham '\005\363' "$top/share/demo/demo.txt"

# The targets run side by side, so the whole run takes about FUZZ_SECONDS.
set +e
pids=""
for t in "$out"/*_fuzz; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  echo "fuzz: $name for ${secs}s"
  "$t" -max_total_time="$secs" -max_len=65536 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$out/$name-" \
    "$out/corpus/$name" >"$out/$name.log" 2>&1 &
  pids="$pids $!:$name"
done
status=0
for p in $pids; do
  if ! wait "${p%%:*}"; then
    echo "fuzz: ${p#*:} failed"
    tail -n 40 "$out/${p#*:}.log"
    status=1
  fi
done
exit $status
