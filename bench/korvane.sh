#!/bin/sh
# Benchmark of korvane: joins a posting of about KORVANE_BENCH_MB megabytes (default
# 300) of uuencoded parts in mail messages, even parts first, once with LF and once
# with CR LF line ends, against the least work a join can do: cat reading the input
# twice and writing one copy of it, timed in the same run. BENCH_RUNS (default 5) pairs
# of the two, one after the other; min and median of each, the ratio of the medians
# (of the mins in brackets), and TABLE lines for bench/run.sh. uudeview, where it is
# installed, is timed beside them as the peer (it decodes the posting as well). Peak
# memory of korvane on the posting and on one a tenth of its size (it must not grow
# with the input), against uudeview's and cat's on the same posting.
# Usage: sh bench/korvane.sh [build-dir]
build=${1:-build/release}
korvane=$build/korvane/korvane
mb=${KORVANE_BENCH_MB:-300}
parts=${KORVANE_BENCH_PARTS:-200}
runs=${BENCH_RUNS:-${KORVANE_BENCH_RUNS:-5}}

if [ ! -x "$korvane" ]; then
  echo "korvane: no binary at $korvane" >&2
  exit 1
fi
for tool in uuencode awk sort /usr/bin/time; do
  command -v "$tool" >/dev/null 2>&1 || { echo "korvane: needs $tool" >&2; exit 1; }
done

# The peer, where it is installed.
peer=
command -v uudeview >/dev/null 2>&1 && peer=uudeview

work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-bench-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT INT TERM

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", b - a }'; }

# A posting of about $1 MB with line end $2, into file $3: parts of equal length, each a
# mail message with "M" header lines, the even parts first.
make_posting() {
  bytes=$(($1 * 1024 * 1024 / 62 * 45))   # uuencoding makes 61 characters of 45 bytes
  lines=$((bytes / 45 + 3))
  per_part=$(( (lines + parts - 1) / parts ))
  head -c "$bytes" /dev/urandom | uuencode bench.bin | awk -v per="$per_part" -v total="$parts" \
    -v odd="$3.odd" -v even="$3.even" -v eol="$2" '
    (NR - 1) % per == 0 {
      n = int((NR - 1) / per) + 1
      out = (n % 2) ? odd : even
      printf "From poster Mon Dec 13 10:00:00 1993%sMessage-ID: <bench.%d@example.org>%s", eol, n, eol > out
      printf "MIME-Version: 1.0%sFrom: poster@example.org%s", eol, eol > out
      printf "Subject: bench.bin - Part %d/%d%s%s", n, total, eol, eol > out
    }
    { printf "%s%s", $0, eol > out }
    NR % per == 0 { printf "%s-- %sposter%s%s", eol, eol, eol, eol > out }'
  cat "$3.even" "$3.odd" > "$3"
  rm -f "$3.even" "$3.odd"
}

# Median and min of the numbers in a file, one a line.
stats() { sort -n "$1" | awk '{ v[NR] = $1 } END { printf "%s %s\n", v[1], (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for shape in LF CRLF; do
  if [ "$shape" = LF ]; then eol='\n'; else eol='\r\n'; fi
  post=$work/post-$shape.txt
  make_posting "$mb" "$eol" "$post"
  size=$(wc -c < "$post")
  : > "$work/t_ref"; : > "$work/t_korvane"; : > "$work/t_peer"
  cat "$post" > /dev/null   # every run reads from the page cache
  i=0
  while [ "$i" -lt "$runs" ]; do
    t0=$(now)
    cat "$post" > /dev/null
    cat "$post" > "$work/copy.txt"
    t1=$(now)
    rm -f "$work/copy.txt" "$work/post-$shape.uu"
    t2=$(now)
    "$korvane" "$post" > "$work/log"
    result=$?
    t3=$(now)
    rm -f "$work/post-$shape.uu"
    if [ "$result" -ne 0 ] || ! grep -q "wrote .* lines for part $parts\$" "$work/log"; then
      echo "korvane: run on the $shape posting failed (status $result)" >&2
      tail -3 "$work/log" >&2
      exit 1
    fi
    elapsed "$t0" "$t1" >> "$work/t_ref"
    elapsed "$t2" "$t3" >> "$work/t_korvane"
    if [ -n "$peer" ]; then
      rm -rf "$work/peer"; mkdir "$work/peer"
      t4=$(now)
      uudeview -i -o -q -p "$work/peer/" "$post" > /dev/null 2>&1
      t5=$(now)
      elapsed "$t4" "$t5" >> "$work/t_peer"
    fi
    i=$((i + 1))
  done
  /usr/bin/time -f "%M" -o "$work/rss" "$korvane" "$post" > /dev/null
  rss=$(cat "$work/rss")
  rm -f "$work/post-$shape.uu"
  /usr/bin/time -f "%M" -o "$work/rss" cat "$post" > "$work/copy.txt"
  rss_cat=$(cat "$work/rss")
  rm -f "$work/copy.txt"
  rss_peer=0
  if [ -n "$peer" ]; then
    rm -rf "$work/peer"; mkdir "$work/peer"
    /usr/bin/time -f "%M" -o "$work/rss" uudeview -i -o -q -p "$work/peer/" "$post" > /dev/null 2>&1
    rss_peer=$(cat "$work/rss")
    rm -rf "$work/peer"
    set -- $(stats "$work/t_peer")
    peer_min=$1 peer_med=$2
  fi
  make_posting $((mb / 10 + 1)) "$eol" "$work/small.txt"
  /usr/bin/time -f "%M" -o "$work/rss" "$korvane" "$work/small.txt" > /dev/null
  rss_small=$(cat "$work/rss")
  rm -f "$work/small.txt" "$work/small.uu" "$post"
  set -- $(stats "$work/t_korvane") $(stats "$work/t_ref")
  awk -v shape="$shape" -v size="$size" -v parts="$parts" -v runs="$runs" -v kmin="$1" -v kmed="$2" \
      -v rmin="$3" -v rmed="$4" -v rss="$rss" -v small="$rss_small" -v mb="$mb" \
      -v peer="$peer" -v pmin="${peer_min:-0}" -v pmed="${peer_med:-0}" -v rss_peer="$rss_peer" \
      -v rss_cat="$rss_cat" 'BEGIN {
    work = sprintf("korvane, %s posting of %d MB, %d parts", shape, mb, parts)
    ref = "cat twice, once into a copy"
    printf "%s (%d bytes, %d pairs): korvane min %.4f s median %.4f s; %s min %.4f s median %.4f s; ratio %.2f (min %.2f)\n", work, size, runs, kmin, kmed, ref, rmin, rmed, kmed / rmed, kmin / rmin
    if (peer != "")
      printf "%s: uudeview (decoding it) min %.4f s median %.4f s\n", work, pmin, pmed
    printf "%s: peak memory %.1f MB, %.1f MB on a tenth of the posting; cat %.1f MB", work, rss / 1024, small / 1024, rss_cat / 1024
    if (peer != "") printf ", uudeview %.1f MB", rss_peer / 1024
    printf "\n"
    printf "TABLE\t%s\t%.4f / %.4f s\t%s %.4f / %.4f s\t%.2f (%.2f)\t<= 1.5\n", work, kmin, kmed, ref, rmin, rmed, kmed / rmed, kmin / rmin
    if (peer != "")
      printf "TABLE\t%s, uudeview beside it\t%.4f / %.4f s\tuudeview %.4f / %.4f s\t%.2f (%.2f)\t-\n", work, kmin, kmed, pmin, pmed, kmed / pmed, kmin / pmin
    printf "TABLE\tkorvane peak memory, %s posting of %d MB\t%.1f MB (a tenth of it: %.1f MB)\t", shape, mb, rss / 1024, small / 1024
    if (peer != "") printf "uudeview %.1f MB, cat %.1f MB\t%.2f\t", rss_peer / 1024, rss_cat / 1024, rss / rss_peer
    else printf "cat %.1f MB\t%.2f\t", rss_cat / 1024, rss / rss_cat
    printf "a few MB, not growing\n" }'
done
