#!/bin/sh
# Builds every fuzz target (tests/fuzz/*_fuzz.cpp) with clang and libFuzzer and runs
# each for a short while. Skipped with a note when clang is not installed.
out=${1:-build/fuzz}
secs=${FUZZ_SECONDS:-20}
top=$(cd "$(dirname "$0")/../.." && pwd)
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found, fuzz targets skipped"
  exit 0
fi
mkdir -p "$out"
# clang without its libFuzzer runtime cannot build the targets: say so, do not fail.
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$out/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$out/probe.cpp" -o "$out/probe" >/dev/null 2>&1; then
  echo "fuzz: clang++ cannot link libFuzzer targets here, fuzz targets skipped"
  exit 0
fi
rm -f "$out/probe" "$out/probe.cpp"
set -e
cmake -S "$top/tests/fuzz" -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DRUVEX_TOP="$top" >/dev/null
cmake --build "$out" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
for t in "$out"/*_fuzz; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  mkdir -p "$out/corpus/$name"
  echo "fuzz: $name for ${secs}s"
  "$t" -max_total_time="$secs" -max_len=65536 -timeout=10 -rss_limit_mb=2048 "$out/corpus/$name" >"$out/$name.log" 2>&1 || {
    tail -n 40 "$out/$name.log"; exit 1; }
done
