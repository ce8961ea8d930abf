#!/usr/bin/env bash
# bench/run.sh: the benchmark of a whole run, side by side in one run on one
# machine. Builds the "release" preset, generates a seeded log (default: one
# million entries of a hundred thousand names, about 1 GiB), warms the page
# cache, and prints the best wall time of a few rounds and the peak memory:
#   - the read floor: cat of the log twice to /dev/null;
#   - krenvato, keep 1, standard output to a file (stream route);
#   - the peer: a two-pass awk program keeping the last entry per name;
#   - krenvato in tmux (screen route), against the stream route;
# and then bench/msort_bench.sh, msort against the system's sort.
#
#   bench/run.sh [--entries N] [--names M] [--rounds R] [--no-msort]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

entries=1000000 names=100000 rounds=3 msort=1
while [ $# -gt 0 ]; do
  case "$1" in
    --entries) entries=$2; shift 2 ;;
    --names) names=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --no-msort) msort=0; shift ;;
    *) echo "usage: $0 [--entries N] [--names M] [--rounds R] [--no-msort]" >&2; exit 2 ;;
  esac
done

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
bin=$root/build/release
data=$root/build/bench-data
mkdir -p "$data"
log=$data/log-$entries-$names.log
[ -f "$log" ] || "$bin/bench/genlog" --entries "$entries" --names "$names" > "$log"
work=$(mktemp -d "${TMPDIR:-/tmp}/krenvato-bench-XXXXXX")
trap 'tmux -L krenvato-bench kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$log" "$work/PUSALIDE.LOG"
cat "$work/PUSALIDE.LOG" > /dev/null

# best_of CMD...: best wall time in seconds and the peak resident set (KiB)
# of the best round.
best_of() {
  local best="" best_rss="" t rss
  for _ in $(seq "$rounds"); do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" > /dev/null 2>&1 || true
    read -r t rss < "$work/time"
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t best_rss=$rss; fi
  done
  echo "$best $best_rss"
}

run_tool() { (cd "$work" && "$bin/krenvato" > "$work/console.txt"); }
run_floor() { cat "$work/PUSALIDE.LOG" "$work/PUSALIDE.LOG" > /dev/null; }
run_awk() { LC_ALL=C awk -v keep=1 -f "$root/bench/keep_last.awk" "$work/PUSALIDE.LOG" "$work/PUSALIDE.LOG" > "$work/awk.out"; }
run_screen() {
  tmux -L krenvato-bench -f /dev/null new-session -d -x 80 -y 25 -c "$work" \
    "'$bin/krenvato' ; tmux -L krenvato-bench wait-for -S done"
  tmux -L krenvato-bench wait-for done
  tmux -L krenvato-bench kill-server 2>/dev/null || true
}
export -f run_tool run_floor run_awk run_screen
export work bin root

read -r floor floor_rss < <(best_of bash -c run_floor)
read -r tool tool_rss < <(best_of bash -c run_tool)
read -r peer peer_rss < <(best_of bash -c run_awk)
cmp -s "$work/KRENVATO.LOG" "$work/awk.out" && same="identical" || same="DIFFERENT"
read -r screen _ < <(best_of bash -c run_screen)

size=$(stat -c %s "$log")
printf '\nWhole run: %s entries, %s names, log %s bytes, keep 1 (best of %s)\n' "$entries" "$names" "$size" "$rounds"
printf '  %-36s %8s s %10s KiB\n' "read floor (cat log twice)" "$floor" "$floor_rss"
printf '  %-36s %8s s %10s KiB\n' "krenvato, stream route" "$tool" "$tool_rss"
printf '  %-36s %8s s %10s KiB\n' "awk peer (two passes)" "$peer" "$peer_rss"
printf '  %-36s %8s s\n' "krenvato, screen route in tmux" "$screen"
awk -v t="$tool" -v f="$floor" -v p="$peer" -v s="$screen" 'BEGIN {
  printf "  krenvato / floor %.1fx   awk / krenvato %.1fx   screen / stream %.2fx\n", t / f, p / t, s / t }'
echo "  shrunken log against the awk peer's output: $same"

if [ "$msort" = 1 ]; then
  echo
  bench/msort_bench.sh
fi
