#!/usr/bin/env bash
# bench/msort_bench.sh: times msort against the system's sort on the sort
# the tool asks for, a name list of ten million lines (one million distinct
# names, 20 to 40 bytes, CR LF), at the same memory bound, on one thread and
# on all (at most 8). Prints the best wall time of each over a few rounds,
# the peak resident memory, and msort's speed-up.
#
#   bench/msort_bench.sh [--lines N] [--distinct M] [--rounds R] [--seed S]
#
# Builds the "release" preset first. Work files go to a fresh directory
# under ${TMPDIR:-/tmp} that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

lines=10000000 distinct=1000000 rounds=3 seed=1 bound=64M
while [ $# -gt 0 ]; do
  case "$1" in
    --lines) lines=$2; shift 2 ;;
    --distinct) distinct=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    *) echo "usage: $0 [--lines N] [--distinct M] [--rounds R] [--seed S]" >&2; exit 2 ;;
  esac
done

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target msort msort_names >/dev/null
msort=$PWD/build/release/msort
gen=$PWD/build/release/bench/msort_names

work=$(mktemp -d "${TMPDIR:-/tmp}/msort-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work

"$gen" --lines "$lines" --distinct "$distinct" --seed "$seed" >"$work/names"
all=$(nproc); [ "$all" -gt 8 ] && all=8

# run NAME THREADS COMMAND...: best wall seconds and its peak RSS in MB,
# over $rounds rounds; the output of the last round stays in $work/NAME.out.
run() {
  local name=$1 threads=$2; shift 2
  local best="" best_rss=""
  for _ in $(seq "$rounds"); do
    /usr/bin/time -v -o "$work/time" "$@" <"$work/names" >"$work/$name.out"
    local wall rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0;
                         for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$work/time")
    rss=$(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$work/time")
    if [ -z "$best" ] || awk "BEGIN { exit !($wall < $best) }"; then best=$wall best_rss=$rss; fi
  done
  echo "$name $threads $best $best_rss"
}

results=$(
  run msort-1 1 "$msort" -S "$bound" --parallel=1
  run sort-1 1 env LC_ALL=C sort -S "$bound" --parallel=1
  run "msort-$all" "$all" "$msort" -S "$bound" --parallel="$all"
  run "sort-$all" "$all" env LC_ALL=C sort -S "$bound" --parallel="$all"
)

cmp -s "$work/msort-1.out" "$work/sort-1.out" || { echo "msort and sort disagree" >&2; exit 1; }
cmp -s "$work/msort-$all.out" "$work/sort-1.out" || { echo "msort on $all threads disagrees" >&2; exit 1; }

echo "input: $lines lines, $distinct distinct, $(stat -c %s "$work/names") bytes; -S $bound; best of $rounds"
echo "$results" | awk '
  { name[NR] = $1; threads[NR] = $2; wall[NR] = $3; rss[NR] = $4 }
  END {
    printf "%-8s %7s %9s %12s %9s\n", "program", "threads", "wall s", "peak RSS MB", "speed-up"
    for (i = 1; i <= NR; i += 2)
      for (j = i; j <= i + 1; j++) {
        split(name[j], p, "-")
        up = (j == i) ? sprintf("%.2fx", wall[i + 1] / wall[i]) : ""
        printf "%-8s %7d %9.2f %12d %9s\n", p[1], threads[j], wall[j], rss[j], up
      }
  }'
