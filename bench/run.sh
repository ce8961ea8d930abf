#!/usr/bin/env bash
# bench/run.sh: the benchmark of a whole run, side by side in one run on one
# machine. Builds the "release" preset, generates seeded logs, warms the page
# cache, and prints for each the best wall time of a few rounds of:
#   - the read floor: cat of the log twice to /dev/null;
#   - krenvato, keep 1, its console to a file (stream route);
#   - the peer: a two-pass awk program keeping the last entry per name;
# each on one processor, on two and on all the script may use (taskset
# pins the tool, the floor and the peer alike), as the table of targets
# asks; then the screen route in tmux and the tool's own peak memory, the
# run on examples/PUSALIDE.LOG, the machine's load before and after, every
# target with its figure, and bench/msort_bench.sh, msort against the
# system's sort.
#
# The logs: the benchmark log (by default one million entries of a hundred
# thousand names, about 1 GiB), a quarter of it (as many names), and a log
# of one entry per name (100 000 entries of as many names, long names, one
# body line each, about 20 MB).
#
#   bench/run.sh [--entries N] [--names M] [--rounds R] [--cpus LIST] [--no-msort]
#
# --cpus gives the processors to use (a taskset list, by default all the
# script may use); one processor is the list's last, two its last two, as
# work pinned elsewhere on a shared machine tends to sit on the first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

entries=1000000 names=100000 rounds=5 msort=1 cpus=
while [ $# -gt 0 ]; do
  case "$1" in
    --entries) entries=$2; shift 2 ;;
    --names) names=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --no-msort) msort=0; shift ;;
    *) echo "usage: $0 [--entries N] [--names M] [--rounds R] [--cpus LIST] [--no-msort]" >&2; exit 2 ;;
  esac
done

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
bin=$root/build/release
data=$root/build/bench-data
mkdir -p "$data"
work=$(mktemp -d "${TMPDIR:-/tmp}/krenvato-bench-XXXXXX")
trap 'tmux -L krenvato-bench kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# The processors to use, and the three settings of the table: one
# processor, two, all.
expand_cpus() {
  local part out=()
  IFS=, read -ra parts <<< "$1"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then out+=($(seq "${part%-*}" "${part#*-}")); else out+=("$part"); fi
  done
  echo "${out[@]}"
}
allowed=${cpus:-$(taskset -pc $$ | sed 's/.*: //')}
read -ra cpu_list <<< "$(expand_cpus "$allowed")"
last=$((${#cpu_list[@]} - 1))
settings="1"
[ "${#cpu_list[@]}" -ge 2 ] && settings="$settings 2"
[ "${#cpu_list[@]}" -ge 3 ] && settings="$settings all"
cpus_of() {
  case "$1" in
    1) echo "${cpu_list[$last]}" ;;
    2) echo "${cpu_list[$((last - 1))]},${cpu_list[$last]}" ;;
    all) echo "$allowed" ;;
  esac
}
cores_of() { [ "$1" = all ] && echo "${#cpu_list[@]}" || echo "$1"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# best_of CPUS CMD...: best wall time in seconds (to the millisecond) and
# the peak resident set (KiB) of the best round, CMD pinned to CPUS. Each
# round begins once the dirty pages of the rounds before are on disk (sync,
# not timed): a round then pays for its own writes, not for the write-back
# of the run before, as a run of the tool on a log does once a day. The
# console's capture of the round before is removed first (not timed
# either): emptying it is the shell's work before the tool starts (freeing
# the 135 MB capture of the 1 GiB log once it is on disk takes ext4 about
# 60 ms), not the tool's. The tool's own output files, like the peer's
# output, are emptied in the timed round, as in every run.
best_of() {
  local cpus=$1 best="" best_rss="" t rss start end
  shift
  for _ in $(seq "$rounds"); do
    rm -f "$work/console.txt"
    sync
    start=$(date +%s%N)
    taskset -c "$cpus" /usr/bin/time -f "%M" -o "$work/time" "$@" > /dev/null 2>&1 || true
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

# use_log FILE GENLOG-ARGS...: the log, generated once, as the work
# directory's PUSALIDE.LOG, its pages on disk (so that their write-back
# does not fall into the timed runs) and in the page cache.
use_log() {
  local log=$1
  shift
  [ -f "$log" ] || "$bin/bench/genlog" "$@" > "$log"
  cp "$log" "$work/PUSALIDE.LOG"
  sync "$work/PUSALIDE.LOG"
  cat "$work/PUSALIDE.LOG" > /dev/null
}

# measure LABEL AWK-SETTINGS: for each setting of processors the floor and
# the tool, and for those in AWK-SETTINGS the peer too, on the log in the
# work directory. Rows go to $work/table as
# "label setting tool floor tool_rss awk".
measure() {
  local label=$1 awk_settings=" $2 " setting cpus floor tool tool_rss peer
  for setting in $settings; do
    cpus=$(cpus_of "$setting")
    read -r floor _ < <(best_of "$cpus" bash -c run_floor)
    read -r tool tool_rss < <(best_of "$cpus" bash -c run_tool)
    peer=-
    if [[ $awk_settings == *" $setting "* ]]; then
      read -r peer _ < <(best_of "$cpus" bash -c run_awk)
      cmp -s "$work/KRENVATO.LOG" "$work/awk.out" || echo "$label: the shrunken log differs from the awk peer's output" >&2
    fi
    echo "$label $setting $tool $floor $tool_rss $peer" >> "$work/table"
  done
}

# extras LABEL: the screen route against the stream route on all
# processors, and the tool's own peak; to $work/extras as
# "label screen_ratio own_peak_kib".
extras() {
  local tool screen own
  read -r tool _ < <(best_of "$(cpus_of all)" bash -c run_tool)
  screen=$(best_screen)
  own=$(own_peak)
  awk -v l="$1" -v t="$tool" -v s="$screen" -v o="$own" 'BEGIN { printf "%s %.2f %s\n", l, s / t, o }' >> "$work/extras"
}

load_before=$(load)
: > "$work/table"
: > "$work/extras"
use_log "$data/log-$entries-$names.log" --entries "$entries" --names "$names"
big_size=$(stat -L -c %s "$work/PUSALIDE.LOG")
measure benchmark "1 all"
extras benchmark
use_log "$data/log-$((entries / 4))-$names.log" --entries $((entries / 4)) --names "$names"
quarter_size=$(stat -L -c %s "$work/PUSALIDE.LOG")
measure quarter "all"
extras quarter
use_log "$data/log-every-name-$names.log" --entries "$names" --names "$names" --every-name 1 --long-names 1 --body-lines 1
every_size=$(stat -L -c %s "$work/PUSALIDE.LOG")
measure every-name "1 all"

# The example log: best of 20 whole runs, in milliseconds.
cp examples/PUSALIDE.LOG "$work/PUSALIDE.LOG"
example_ms=$(for _ in $(seq 20); do
  s=$(date +%s%N); (cd "$work" && "$bin/krenvato" > /dev/null); e=$(date +%s%N)
  echo $(((e - s) / 1000000))
done | sort -n | head -1)
load_after=$(load)

printf '\nWhole runs, keep 1, best of %s; processors %s (%s; one: %s, two: %s); load %s before, %s after\n' \
  "$rounds" "$allowed" "${#cpu_list[@]}" "$(cpus_of 1)" "$(cpus_of 2)" "$load_before" "$load_after"
printf '  benchmark log: %s entries, %s names, %s bytes\n' "$entries" "$names" "$big_size"
printf '  quarter log: %s entries, %s names, %s bytes\n' $((entries / 4)) "$names" "$quarter_size"
printf '  every-name log: %s entries, one per name, %s bytes\n\n' "$names" "$every_size"
printf '  %-11s %8s %10s %10s %8s %10s %10s %9s\n' log cores krenvato floor x-floor "peak KiB" awk awk/tool
awk -v all="$(cores_of all)" '{
  cores = $2 == "all" ? all " (all)" : $2
  ratio = $6 == "-" ? "-" : sprintf("%.1fx", $6 / $3)
  peer = $6 == "-" ? "-" : $6 " s"
  printf "  %-11s %8s %8s s %8s s %7.1fx %10s %10s %9s\n", $1, cores, $3, $4, $3 / $4, $5, peer, ratio
}' "$work/table"
awk '{ printf "  %s log: screen route / stream route %.2fx, krenvato'"'"'s own peak %d KiB\n", $1, $2, $3 }' "$work/extras"
printf '  example log (examples/PUSALIDE.LOG), best of 20: %s ms\n' "$example_ms"

# The count budget of the tool, from its header, for the memory target.
budget_mib=$(sed -n 's/.*kCountTableBudget = \([0-9]*\)u << 20.*/\1/p' tool/counts/count_store.h)
echo
echo "Targets"
awk -v budget="$budget_mib" -v ex="$example_ms" '
  function verdict(ok) { return ok ? "met" : "NOT MET" }
  FNR == 1 { file++ }
  file == 1 { key = $1 " " $2; tool[key] = $3; floor[key] = $4; peer[key] = $6 }
  file == 2 { screen[$1] = $2; peak[$1] = $3 }
  function floor_target(setting, most, label) {
    if (!((("benchmark " setting) in tool))) return
    r = tool["benchmark " setting] / floor["benchmark " setting]
    printf "  benchmark log, %-20s krenvato / floor %5.1fx (at most %dx)   %s\n", label, r, most, verdict(r <= most)
  }
  function awk_target(key, least, label) {
    if (!(key in peer) || peer[key] == "-") return
    r = peer[key] / tool[key]
    printf "  %-35s awk / krenvato %5.1fx (at least %dx) %s\n", label, r, least, verdict(r >= least)
  }
  END {
    floor_target("1", 6, "one processor")
    floor_target("2", 4, "two processors")
    floor_target("all", 3, "all processors")
    awk_target("benchmark 1", 8, "benchmark log, one processor")
    awk_target("every-name 1", 5, "every-name log, one processor")
    awk_target("every-name all", 5, "every-name log, all processors")
    awk_target("quarter all", 10, "quarter log, all processors")
    split("benchmark quarter", logs, " ")
    for (i = 1; i <= 2; i++) if ((l = logs[i]) in screen)
      printf "  %-35s screen / stream %.2fx (at most 1.2x) %s, own peak %d MiB (at most %d + 32) %s\n", l " log",
        screen[l], verdict(screen[l] <= 1.2), peak[l] / 1024, budget, verdict(peak[l] / 1024 <= budget + 32)
    printf "  example log %d ms (at most 10 ms) %s\n", ex, verdict(ex <= 10)
  }' "$work/table" "$work/extras"

if [ "$msort" = 1 ]; then
  echo
  bench/msort_bench.sh
fi
