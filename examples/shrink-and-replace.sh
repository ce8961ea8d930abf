#!/bin/sh
# examples/shrink-and-replace.sh: shrinks the log in a directory and puts the
# shrunken copy in its place, for a cron job or a systemd timer.
#
#   shrink-and-replace.sh DIRECTORY [N]
#
# Runs krenvato (the one named by $KRENVATO, else the one on PATH) in
# DIRECTORY, keeping the last N entries of every name (default 1). Its
# console text (code page 437, CR LF) goes to standard output. Then:
#
# - krenvato failed: PUSALIDE.LOG is left as it is; the script ends with
#   krenvato's status (53: no log, 70: another run or the log changed, 61:
#   disk full, ...).
# - PUSALIDE.LOG changed during the run: the entries appended meanwhile are
#   only in PUSALIDE.LOG, not in KRENVATO.LOG, so nothing is replaced; the
#   script ends with 75, and the next run takes them.
# - Otherwise the old log becomes PUSALIDE.BAK and KRENVATO.LOG becomes
#   PUSALIDE.LOG, in one rename; status 0. Should the writer append between
#   the check and the rename, those bytes are copied onto the new log.
#
# Without a pause of the writer a busy log may never pass the check: stop
# or pause the writer around this script when it appends all the time.
set -u

usage() {
  echo "usage: $0 DIRECTORY [N]" >&2
  exit 2
}
[ $# -ge 1 ] && [ $# -le 2 ] || usage
directory=$1
keep=${2:-1}
krenvato=${KRENVATO:-krenvato}

cd "$directory" || exit 2
if [ ! -f PUSALIDE.LOG ]; then
  echo "$0: no PUSALIDE.LOG in $directory" >&2
  exit 53
fi
size_before=$(wc -c <PUSALIDE.LOG)

"$krenvato" "$keep" </dev/null
status=$?
if [ "$status" -ne 0 ]; then
  echo "$0: krenvato ended with status $status; PUSALIDE.LOG is left as it is" >&2
  exit "$status"
fi

if [ "$(wc -c <PUSALIDE.LOG)" -ne "$size_before" ]; then
  echo "$0: PUSALIDE.LOG changed during the run; it is left as it is, run again later" >&2
  exit 75
fi

# The old log keeps its name PUSALIDE.BAK through a second link, so that the
# rename below leaves no moment without a PUSALIDE.LOG.
ln -f PUSALIDE.LOG PUSALIDE.BAK || exit 1
mv -f KRENVATO.LOG PUSALIDE.LOG || exit 1

size_after=$(wc -c <PUSALIDE.BAK)
if [ "$size_after" -gt "$size_before" ]; then
  tail -c +"$((size_before + 1))" PUSALIDE.BAK >>PUSALIDE.LOG || exit 1
  echo "$0: $((size_after - size_before)) bytes appended while the log was replaced were copied onto it" >&2
fi
exit 0
