#!/usr/bin/env bash
# Measures a run printing many decision-like lines through the console:
# the screen route in an 80x25 tmux pane against the stream route writing
# to a file. Uses the screen test program (build/<preset>/tests/screen_tests),
# which plays a console script when KRENVATO_SCREEN_SCRIPT is set.
#   scripts/measure-screen.sh [lines] [preset]
set -euo pipefail
cd "$(dirname "$0")/.."
lines=${1:-200000}
preset=${2:-default}
exe=$PWD/build/$preset/tests/screen_tests
work=$(mktemp -d)
trap 'tmux -L krenvato-measure kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
text="NAME.TXT gefunden, hat 2 Eintrag/e, max. 1 Eintrag/e, nicht protokolliert. "
hex=$(printf '%s' "$text" | od -An -tx1 | tr -d ' \n')
script="clear lines:$lines:$hex"

now() { date +%s%N; }

start=$(now)
KRENVATO_SCREEN_SCRIPT=$script "$exe" >"$work/out" </dev/null
stream_ms=$(( ($(now) - start) / 1000000 ))

cat >"$work/run.sh" <<SH
start=\$(date +%s%N)
KRENVATO_SCREEN_SCRIPT='$script' '$exe'
echo \$(( (\$(date +%s%N) - start) / 1000000 )) > '$work/screen_ms'
sleep 3600
SH
tmux -L krenvato-measure -f /dev/null new-session -d -x 80 -y 25 "sh $work/run.sh"
while [ ! -s "$work/screen_ms" ]; do sleep 0.05; done
screen_ms=$(cat "$work/screen_ms")
echo "lines: $lines"
echo "stream route to a file: ${stream_ms} ms ($(wc -c <"$work/out") bytes)"
echo "screen route in tmux:   ${screen_ms} ms"
tmux -L krenvato-measure capture-pane -p | tail -3
