#!/usr/bin/env bash
# The screen route of krenvato.exe in a Wine console in tmux, read back
# from the console's own buffer by console_probe.exe:
#   example   the example log: the same screen as the POSIX build's in a
#             tmux pane of the same size, the same files, cursor shown again;
#   glyphs    names with every byte value but the line ends: the same screen
#             as the POSIX build's (glyphs 01h to 1Fh and 7Fh to FFh, and the
#             display's own controls);
#   break     Ctrl+C during the first phase: "*Unterbrochen*" (where the
#             break came: after a row of names it may wrap), the key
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

# Rows as lines of text: a row filled to the last column continues on the
# next one, as the console wraps there (a message printed after a row of
# names may begin at its end and go on in column 1 of the next row).
# Columns are characters, not bytes (the cells are UTF-8).
logical_lines() {
  awk '{ t = $0; n = length(t) - gsub(/[\200-\277]/, "", t); line = line $0 }
       n < 80 { print line; line = "" }
       END { if (line != "") print line }'
}
pane_shows() { pane "$1" | logical_lines | grep -qF -- "$2"; }

# What a failed case leaves to read: the pane, the probe's cells and exit
# code if it got that far, the files, and which Wine processes still run.
evidence() {  # name what
  local name=$1
  {
    echo "--- $name: $2 ($SECONDS s into the test)"
    echo "pane:"; pane "$name" 2>&1 | sed 's/^/  | /'
    if [ -s "$work/$name.rc" ]; then echo "probe's exit code: $(cat "$work/$name.rc")"; else echo "probe has not ended"; fi
    if [ -e "$work/$name.cells" ]; then echo "cells:"; sed 's/^/  | /' "$work/$name.cells"; else echo "no cells file"; fi
    echo "files:"; ls -l "$work/$name" | sed 's/^/  /'
    echo "processes:"; ps -eo pid,ppid,stat,etime,time,args | grep -E '[.]exe|[w]ineserver' | sed 's/^/  /'
  } | tee -a "$work/$name.evidence"
}

# Presses a key at the prompt until the run has ended. The tool drops keys
# typed before it starts reading (a short pause after the prompt, then the
# input is flushed), which the pane does not show; a key that came too
# early is pressed again. Fails after $2 seconds.
answer_prompt() {  # name seconds
  local name=$1 deadline=$((SECONDS + $2)) keys=0
  until [ -s "$work/$name.rc" ]; do
    ((SECONDS < deadline)) || return 1
    sleep 0.5
    tmux_ send-keys -t "$name" x
    keys=$((keys + 1))
    wait_for "[ -s '$work/$name.rc' ]" 5 || true
  done
  ((keys == 1)) || echo "note $name: $keys keys pressed before the run ended"
}

# The key prompt, then the end after a key: false, with the case failed
# and its evidence kept, when either does not come. $2 says what came
# before the prompt.
prompt_then_end() {  # name what
  local name=$1
  if ! wait_for "pane_shows $name 'Beliebige Taste'" 60; then
    fail "$name" "no key prompt within 60 s of $2"
    evidence "$name" "after $2"
    return 1
  fi
  if ! answer_prompt "$name" 60; then
    fail "$name" "no end within 60 s of pressing keys at the prompt"
    evidence "$name" "after the keys"
    return 1
  fi
}

# A log whose first phase lasts long enough to press keys in.
big_log() {  # file [entries]
  awk -v entries="${2:-1200000}" 'BEGIN { sep = "===================="; printf "%s\r\n", sep;
               for (i = 0; i < entries; i++) printf "Datei: C:\\DIR\\NAME%d.TXT\r\nBody %d\r\n%s\r\n", i % 3000, i, sep }' >"$1"
}

# Runs case $1 through both builds and compares screens, exit codes, files.
same_screen_as_posix() {  # name
  local name=$1
  cp -r "$work/$name" "$work/$name-posix"
  start_posix "$name-posix"
  start_wine keys "$name"
  if wait_for "[ -s '$work/$name.rc' ] && [ -s '$work/$name-posix.rc' ]" 120; then
    pane "$name-posix" >"$work/$name-posix.screen"
    head -n 25 "$work/$name.cells" >"$work/$name.screen"
    cmp -s "$work/$name-posix.screen" "$work/$name.screen" ||
      fail "$name" "screens differ: $(diff "$work/$name-posix.screen" "$work/$name.screen" | head -5 | tr '\n' ' ')"
    [ "$(cat "$work/$name.rc")" = "$(cat "$work/$name-posix.rc")" ] || fail "$name" "exit codes differ"
    tail -n 1 "$work/$name.cells" | grep -q ' visible$' || fail "$name" "cursor not shown again: $(tail -n 1 "$work/$name.cells")"
    for f in KRENVATO.LOG KRENVATO.ANZ; do
      cmp -s "$work/$name-posix/$f" "$work/$name/$f" || fail "$name" "$f differs"
    done
  else
    fail "$name" "no end within 120 s"
    evidence "$name" "waiting for the end"
    evidence "$name-posix" "waiting for the end"
  fi
}

# ---- example, glyphs ----
mkdir -p "$work/example" "$work/glyphs"
cp "$source_dir/examples/PUSALIDE.LOG" "$work/example/"
same_screen_as_posix example
{
  printf '====\r\n'
  for first in 1 33 65 97 129 161 193 225; do
    printf 'Datei: '
    for b in $(seq "$first" $((first + 31))); do
      case $b in 10 | 13 | 26) ;; *) printf "\\$(printf '%03o' "$b")" ;; esac
    done
    printf '\r\nbody\r\n====\r\n'
  done
} >"$work/glyphs/PUSALIDE.LOG"
same_screen_as_posix glyphs

# ---- break, pause, printer: a long first phase ----
for name in break pause printer; do
  mkdir -p "$work/$name"
done
big_log "$work/break/PUSALIDE.LOG"
big_log "$work/printer/PUSALIDE.LOG"
# The paused run must also come to its normal end after the key, with every
# name and every decision drawn in the console window, whose pace sets the
# run's where the console takes each frame (about 4000 names a second
# here): a tenth of the log still gives a first phase of some seconds to
# pause in.
big_log "$work/pause/PUSALIDE.LOG" 120000

start_wine signals break
if wait_for "[ -e '$work/break/KRENVATO.LOG' ]" 60; then
  tmux_ send-keys -t break C-c
  if ! wait_for "pane_shows break '*Unterbrochen*'" 60; then
    fail break "no *Unterbrochen* on the screen within 60 s of Ctrl+C"
    evidence break "after Ctrl+C"
  elif prompt_then_end break '*Unterbrochen*'; then
    [ "$(cat "$work/break.rc")" = 130 ] || fail break "exit code $(cat "$work/break.rc"), not 130"
    head -n 25 "$work/break.cells" | logical_lines | grep -q '\*Unterbrochen\*$' ||
      fail break "no *Unterbrochen* at the end of a line in the console"
    # The display's bytes written to the console as text (a console call
    # that failed took it for a file) show as escape characters in cells.
    ! grep -q $'\e' "$work/break.cells" || fail break "control sequences drawn as text in the console"
    tail -n 1 "$work/break.cells" | grep -q ' visible$' || fail break "cursor not shown again"
    # Empty when the break came before the first name.
    [ ! -s "$work/break/KRENVATO.LOG" ] ||
      [ "$(tail -c 2 "$work/break/KRENVATO.LOG" | od -An -c | tr -d ' ')" = '\r\n' ] ||
      fail break "the name list does not end with a whole line: ...$(tail -c 24 "$work/break/KRENVATO.LOG" | od -An -c | tr -s ' ' | tr -d '\n')"
    [ ! -e "$work/break/KRENVATO.TMP" ] || fail break "the sort ran"
  fi
else
  fail break "the run did not start"
  evidence break "waiting for the name list"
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
    evidence pause "after the key"
  fi
else
  fail pause "the run did not start"
fi

start_wine keys printer
if wait_for "[ -e '$work/printer/KRENVATO.LOG' ]" 60; then
  tmux_ send-keys -t printer C-p
  if prompt_then_end printer Ctrl+P; then
    [ "$(cat "$work/printer.rc")" = 57 ] || fail printer "exit code $(cat "$work/printer.rc"), not 57"
  fi
else
  fail printer "the run did not start"
fi

echo "5 screen cases, $failures failed"
[ "$failures" -eq 0 ]
