#!/usr/bin/env bash
# bench/run.sh: the benchmark of a whole run, side by side in one run on one
# machine. Builds the "release" preset, generates seeded logs (by default
# one million entries of a hundred thousand names, about 1 GiB, and a
# quarter of it, about 256 MiB), warms the page cache, and prints for each
# the best wall time of a few rounds and the peak memory of:
#   - the read floor: cat of the log twice to /dev/null;
#   - krenvato, keep 1, standard output to a file (stream route);
#   - the peer: a two-pass awk program keeping the last entry per name;
#   - krenvato in tmux (screen route), against the stream route;
# then the run on examples/PUSALIDE.LOG, every target with its figure, and
# bench/msort_bench.sh, msort against the system's sort.
#
#   bench/run.sh [--entries N] [--names M] [--rounds R] [--no-msort]
#
# --entries gives the large log; the small one has a quarter of its entries
# and as many names.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

entries=1000000 names=100000 rounds=5 msort=1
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
work=$(mktemp -d "${TMPDIR:-/tmp}/krenvato-bench-XXXXXX")
trap 'tmux -L krenvato-bench kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# best_of CMD...: best wall time in seconds (to the millisecond) and the
# peak resident set (KiB) of the best round. Each round begins once the
# dirty pages of the rounds before are on disk (sync, not timed): a round
# then pays for its own writes, not for the write-back of the run before,
# as a run of the tool on a log does once a day. The console's capture of
# the round before is removed first (not timed either): emptying it is the
# shell's work before the tool starts (freeing the 135 MB capture of the
# 1 GiB log once it is on disk takes ext4 about 60 ms), not the tool's. The
# tool's own output files, like the peer's output, are emptied in the
# timed round, as in every run.
best_of() {
  local best="" best_rss="" t rss start end
  for _ in $(seq "$rounds"); do
    rm -f "$work/console.txt"
    sync
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$work/time" "$@" > /dev/null 2>&1 || true
    end=$(date +%s%N)
    t=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", (e - s) / 1e9 }')
    read -r rss < "$work/time"
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t best_rss=$rss; fi
  done
  echo "$best $best_rss"
}

run_tool() { (cd "$work" && "$bin/krenvato" > "$work/console.txt"); }
run_floor() { cat "$work/PUSALIDE.LOG" "$work/PUSALIDE.LOG" > /dev/null; }
run_awk() { LC_ALL=C awk -v keep=1 -f "$root/bench/keep_last.awk" "$work/PUSALIDE.LOG" "$work/PUSALIDE.LOG" > "$work/awk.out"; }
# The screen route: the tool on a tmux pane of 80 by 25, timed in the pane
# from its start to its end into $work/screen_ns; the start of the tmux
# server and of the session is not the tool's and is not timed.
run_screen() {
  rm -f "$work/screen_ns"
  tmux -L krenvato-bench -f /dev/null new-session -d -x 80 -y 25 -c "$work" \
    "bash -c 's=\$(date +%s%N); \"$bin/krenvato\"; e=\$(date +%s%N); echo \$((e - s)) > screen_ns'; tmux -L krenvato-bench wait-for -S done"
  tmux -L krenvato-bench wait-for done
  tmux -L krenvato-bench kill-server 2>/dev/null || true
}
export -f run_tool run_floor run_awk run_screen

# best_screen: the best of the screen route's rounds, in seconds, each
# round after a sync as in best_of.
best_screen() {
  local best="" t
  for _ in $(seq "$rounds"); do
    sync
    run_screen
    [ -s "$work/screen_ns" ] || { echo "the screen route's round in tmux left no time" >&2; return 1; }
    t=$(awk '{ printf "%.3f", $1 / 1e9 }' "$work/screen_ns")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  echo "$best"
}
export work bin root

# The peak of krenvato's own process, without the sort it runs: its VmHWM,
# read until it ends.
own_peak() {
  (cd "$work" && exec "$bin/krenvato" > "$work/console.txt") &
  local pid=$! last=0 v
  while kill -0 "$pid" 2>/dev/null; do
    v=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$v" ] && last=$v
    sleep 0.02
  done
  wait "$pid" || true
  echo "$last"
}

# measure ENTRIES NAMES: the figures of one log; the ratios go to
# $work/ratios as "entries floor_ratio awk_ratio screen_ratio own_peak_kib".
measure() {
  local n=$1 m=$2 log
  log=$data/log-$n-$m.log
  [ -f "$log" ] || "$bin/bench/genlog" --entries "$n" --names "$m" > "$log"
  cp "$log" "$work/PUSALIDE.LOG"
  # The copy's pages on disk first, so that their write-back does not fall
  # into the timed runs.
  sync "$work/PUSALIDE.LOG"
  cat "$work/PUSALIDE.LOG" > /dev/null
  local floor floor_rss tool tool_rss peer peer_rss screen same own size
  read -r floor floor_rss < <(best_of bash -c run_floor)
  read -r tool tool_rss < <(best_of bash -c run_tool)
  read -r peer peer_rss < <(best_of bash -c run_awk)
  cmp -s "$work/KRENVATO.LOG" "$work/awk.out" && same="identical" || same="DIFFERENT"
  screen=$(best_screen)
  own=$(own_peak)
  size=$(stat -L -c %s "$log")
  printf '\nWhole run: %s entries, %s names, log %s bytes, keep 1 (best of %s)\n' "$n" "$m" "$size" "$rounds"
  printf '  %-36s %8s s %10s KiB\n' "read floor (cat log twice)" "$floor" "$floor_rss"
  printf '  %-36s %8s s %10s KiB  (its largest process, the sort included)\n' "krenvato, stream route" "$tool" "$tool_rss"
  printf '  %-36s %8s   %10s KiB\n' "  krenvato's own process" "" "$own"
  printf '  %-36s %8s s %10s KiB\n' "awk peer (two passes)" "$peer" "$peer_rss"
  printf '  %-36s %8s s\n' "krenvato, screen route in tmux" "$screen"
  awk -v t="$tool" -v f="$floor" -v p="$peer" -v s="$screen" 'BEGIN {
    printf "  krenvato / floor %.1fx   awk / krenvato %.1fx   screen / stream %.2fx\n", t / f, p / t, s / t }'
  echo "  shrunken log against the awk peer's output: $same"
  awk -v n="$n" -v t="$tool" -v f="$floor" -v p="$peer" -v s="$screen" -v o="$own" \
    'BEGIN { printf "%s %.2f %.2f %.2f %s\n", n, t / f, p / t, s / t, o }' >> "$work/ratios"
}

: > "$work/ratios"
measure "$entries" "$names"
measure $((entries / 4)) "$names"

# The example log: best of 20 whole runs, in milliseconds.
cp examples/PUSALIDE.LOG "$work/PUSALIDE.LOG"
example_ms=$(for _ in $(seq 20); do
  s=$(date +%s%N); (cd "$work" && "$bin/krenvato" > /dev/null); e=$(date +%s%N)
  echo $(((e - s) / 1000000))
done | sort -n | head -1)
printf '\nExample log (examples/PUSALIDE.LOG), best of 20: %s ms\n' "$example_ms"

# The count budget of the tool, from its header, for the memory target.
budget_mib=$(sed -n 's/.*kCountTableBudget = \([0-9]*\)u << 20.*/\1/p' tool/counts/count_store.h)
echo
echo "Targets (each log: large, then small)"
awk -v budget="$budget_mib" -v ex="$example_ms" '
  function verdict(ok) { return ok ? "met" : "NOT MET" }
  { n[NR] = $1; fl[NR] = $2; aw[NR] = $3; sc[NR] = $4; pk[NR] = $5 }
  END {
    for (i = 1; i <= NR; i++) {
      printf "  %8d entries: stream / floor %5.1fx (at most 5x) %-8s awk / stream %4.1fx (at least 9x) %-8s\n",
        n[i], fl[i], verdict(fl[i] <= 5), aw[i], verdict(aw[i] >= 9)
      printf "  %8s          screen / stream %5.2fx (at most 1.2x) %-8s own peak %d MiB (at most %d + 32) %s\n",
        "", sc[i], verdict(sc[i] <= 1.2), pk[i] / 1024, budget, verdict(pk[i] / 1024 <= budget + 32)
    }
    printf "  example log %d ms (under 30 ms) %s\n", ex, verdict(ex < 30)
  }' "$work/ratios"

if [ "$msort" = 1 ]; then
  echo
  bench/msort_bench.sh
fi
