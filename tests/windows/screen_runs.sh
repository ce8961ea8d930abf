#!/usr/bin/env bash
# The screen route of krenvato.exe in a Wine console in tmux, read back
# from the console's own buffer by console_probe.exe:
#   example   the example log: the same screen as the POSIX build's in a
#             tmux pane of the same size, the same files, cursor shown again;
#   break     Ctrl+C during the first phase: "*Unterbrochen*", the key
#             prompt, exit code 130 after a key, the name list closed whole;
#   pause     Ctrl+S stops the run until a key, then it ends normally;
#   printer   Ctrl+P without a printer: the run ends with code 57.
#
#   screen_runs.sh SOURCE_DIR POSIX_KRENVATO WINDOWS_KRENVATO PROBE_EXE WORK
set -euo pipefail
source_dir=${1:?} posix=${2:?} windows=${3:?} probe=${4:?} work=${5:?}
: "${WINEPREFIX:?}"
export WINEDEBUG=${WINEDEBUG:--all}
server=krenvato-wine-$$
tmux_() { tmux -L "$server" "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true' EXIT
rm -rf "$work" && mkdir -p "$work"
windows_path=$(winepath -w "$windows" 2>/dev/null)
failures=0
fail() { echo "FAILED $1: $2"; failures=$((failures + 1)); }

# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# A pane of 80 x 25 running the Windows build on the probe in $work/$2.
# Wine's console on a terminal leaves the terminal's line discipline in
# place, where a Windows console hands every key over: "keys" sets the
# terminal raw, so that Ctrl+S and Ctrl+P reach the console as keys; with
# "signals" it is left as it is, and Ctrl+C reaches Wine as SIGINT, which
# Wine passes on as the console's Ctrl+C event (in raw mode Wine's console
# would deliver Ctrl+C as a character instead of that event).
start_wine() {  # keys|signals name args...
  local mode=$1 name=$2
  shift 2
  local raw=""
  [ "$mode" = keys ] && raw="stty raw -echo"
  cat >"$work/$name.sh" <<SCRIPT
#!/usr/bin/env bash
cd "$work/$name"
$raw
wine "$probe" "..\\\\$name.cells" "$windows_path" $* </dev/tty
echo \$? >"$work/$name.rc"
trap '' INT
exec sleep 600
SCRIPT
  chmod +x "$work/$name.sh"
  tmux_ new-session -d -s "$name" -x 80 -y 25 "$work/$name.sh"
}

start_posix() {  # name
  cat >"$work/$1.sh" <<SCRIPT
#!/usr/bin/env bash
cd "$work/$1"
env -u COMSPEC "$posix"
echo \$? >"$work/$1.rc"
trap '' INT
exec sleep 600
SCRIPT
  chmod +x "$work/$1.sh"
  tmux_ new-session -d -s "$1" -x 80 -y 25 "$work/$1.sh"
}

pane() { tmux_ capture-pane -p -t "$1"; }

# A log whose first phase lasts long enough to press keys in.
big_log() {
  awk 'BEGIN { sep = "===================="; printf "%s\r\n", sep;
               for (i = 0; i < 1200000; i++) printf "Datei: C:\\DIR\\NAME%d.TXT\r\nBody %d\r\n%s\r\n", i % 3000, i, sep }' >"$1"
}

# ---- example ----
mkdir -p "$work/example-posix" "$work/example"
cp "$source_dir/examples/PUSALIDE.LOG" "$work/example-posix/"
cp "$source_dir/examples/PUSALIDE.LOG" "$work/example/"
start_posix example-posix
start_wine keys example
if wait_for "[ -s '$work/example.rc' ] && [ -s '$work/example-posix.rc' ]" 120; then
  pane example-posix >"$work/example-posix.screen"
  head -n 25 "$work/example.cells" >"$work/example.screen"
  cmp -s "$work/example-posix.screen" "$work/example.screen" ||
    fail example "screens differ: $(diff "$work/example-posix.screen" "$work/example.screen" | head -5 | tr '\n' ' ')"
  [ "$(cat "$work/example.rc")" = "$(cat "$work/example-posix.rc")" ] || fail example "exit codes differ"
  tail -n 1 "$work/example.cells" | grep -q ' visible$' || fail example "cursor not shown again: $(tail -n 1 "$work/example.cells")"
  for f in KRENVATO.LOG KRENVATO.ANZ; do
    cmp -s "$work/example-posix/$f" "$work/example/$f" || fail example "$f differs"
  done
else
  fail example "no end within 120 s"
fi

# ---- break, pause, printer: a long first phase ----
for name in break pause printer; do
  mkdir -p "$work/$name"
  big_log "$work/$name/PUSALIDE.LOG"
done

start_wine signals break
if wait_for "[ -e '$work/break/KRENVATO.LOG' ]" 60; then
  tmux_ send-keys -t break C-c
  if wait_for "pane break | grep -q 'Unterbrochen'" 60; then
    sleep 0.5
    tmux_ send-keys -t break x
  fi
  if wait_for "[ -s '$work/break.rc' ]" 60; then
    [ "$(cat "$work/break.rc")" = 130 ] || fail break "exit code $(cat "$work/break.rc"), not 130"
    grep -q '\*Unterbrochen\*$' "$work/break.cells" || fail break "no *Unterbrochen* in the console"
    tail -n 1 "$work/break.cells" | grep -q ' visible$' || fail break "cursor not shown again"
    [ "$(tail -c 2 "$work/break/KRENVATO.LOG" | od -An -c | tr -d ' ')" = '\r\n' ] ||
      fail break "the name list does not end with a whole line"
    [ ! -e "$work/break/KRENVATO.TMP" ] || fail break "the sort ran"
  else
    fail break "no end after the break and a key"
  fi
else
  fail break "the run did not start"
fi

start_wine keys pause
if wait_for "[ -e '$work/pause/KRENVATO.LOG' ]" 60; then
  tmux_ send-keys -t pause C-s
  sleep 1
  before=$(stat -c %s "$work/pause/KRENVATO.LOG")
  sleep 1.5
  after=$(stat -c %s "$work/pause/KRENVATO.LOG")
  [ "$before" = "$after" ] || fail pause "the name list grew while paused ($before, then $after)"
  [ ! -s "$work/pause.rc" ] || fail pause "the run ended while paused"
  tmux_ send-keys -t pause x
  if wait_for "[ -s '$work/pause.rc' ]" 240; then
    [ "$(cat "$work/pause.rc")" = 0 ] || fail pause "exit code $(cat "$work/pause.rc") after resuming"
  else
    fail pause "no end after resuming"
  fi
else
  fail pause "the run did not start"
fi

start_wine keys printer
if wait_for "[ -e '$work/printer/KRENVATO.LOG' ]" 60; then
  tmux_ send-keys -t printer C-p
  wait_for "pane printer | grep -q 'Beliebige Taste'" 60 && sleep 0.5 && tmux_ send-keys -t printer x
  if wait_for "[ -s '$work/printer.rc' ]" 60; then
    [ "$(cat "$work/printer.rc")" = 57 ] || fail printer "exit code $(cat "$work/printer.rc"), not 57"
  else
    fail printer "no end after Ctrl+P"
  fi
else
  fail printer "the run did not start"
fi

echo "4 screen cases, $failures failed"
[ "$failures" -eq 0 ]
