#!/usr/bin/env bash
# bench/shrink_bench.sh: the whole run on logs of many distinct names against
# a log of the same size with 100 000 names, side by side in one run.
#
# For every N: a seeded log of 1.5 N entries in which every one of N names
# (DOS paths of 40 to 60 bytes, or of B bytes with --name-bytes B) has one or
# two entries (a few three), and a
# log of as many entries with 100 000 names, both with one body line per
# entry. The two are run in turn, A B A B ..., keep 1, standard output to a
# file; printed are the median wall time per entry of each, their ratio,
# and the peak memory (VmHWM) of krenvato's own process, read while it
# runs, without the sort it starts. The machine's load before and after.
#
#   bench/shrink_bench.sh [--names "1000000 3000000 10000000"] [--rounds R] [--name-bytes B]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

sizes="1000000 3000000 10000000" rounds=3 name_bytes=0
while [ $# -gt 0 ]; do
  case "$1" in
    --names) sizes=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --name-bytes) name_bytes=$2; shift 2 ;;
    *) echo "usage: $0 [--names \"N ...\"] [--rounds R] [--name-bytes B]" >&2; exit 2 ;;
  esac
done

cmake --preset release >/dev/null
cmake --build --preset release -j 6 >/dev/null
bin=$root/build/release
data=$root/build/bench-data
mkdir -p "$data"
work=$(mktemp -d "${TMPDIR:-/tmp}/krenvato-shrink-XXXXXX")
trap 'rm -rf "$work"' EXIT

# run LOG: wall seconds of one run, and the own process's peak in KiB.
run() {
  cp "$1" "$work/PUSALIDE.LOG"
  cat "$work/PUSALIDE.LOG" > /dev/null
  local start end pid peak=0 v
  start=$(date +%s.%N)
  (cd "$work" && exec "$bin/krenvato" > "$work/console.txt") &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    v=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$v" ] && peak=$v
    sleep 0.05
  done
  wait "$pid" || true
  end=$(date +%s.%N)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.2f", b - a}') $peak"
}

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
printf '%-10s %-8s %10s %10s %8s %12s\n' names entries "s distinct" "s 100k" ratio "own peak MiB"
for n in $sizes; do
  entries=$((n * 3 / 2))
  lengths="--long-names 1" tag=""
  [ "$name_bytes" != 0 ] && lengths="--name-bytes $name_bytes" tag="-$name_bytes"
  distinct=$data/distinct-$n$tag.log few=$data/few-$n$tag.log
  [ -f "$distinct" ] || "$bin/bench/genlog" --entries "$entries" --names "$n" --every-name 1 $lengths --body-lines 1 > "$distinct"
  [ -f "$few" ] || "$bin/bench/genlog" --entries "$entries" --names 100000 $lengths --body-lines 1 > "$few"
  : > "$work/a" && : > "$work/b" && : > "$work/peak"
  for _ in $(seq "$rounds"); do
    read -r t p < <(run "$distinct"); echo "$t" >> "$work/a"; echo "$p" >> "$work/peak"
    read -r t _ < <(run "$few"); echo "$t" >> "$work/b"
  done
  a=$(median < "$work/a") b=$(median < "$work/b") peak=$(sort -n "$work/peak" | tail -1)
  awk -v n="$n" -v e="$entries" -v a="$a" -v b="$b" -v p="$peak" 'BEGIN {
    printf "%-10s %-8s %10.2f %10.2f %7.2fx %12.0f   (%.2f / %.2f us per entry)\n", n, e, a, b, a / b, p / 1024, a / e * 1e6, b / e * 1e6 }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
