#!/usr/bin/env bash
# The Windows release zip as a Windows user meets it: exactly the programs,
# README.txt and the two manuals in one top folder; every text UTF-8 (no
# doubly encoded letters) with CR LF line ends and nothing of Linux in it;
# README.txt's install path and every file it names are the zip's; the
# unpacked krenvato.exe and msort.exe answer /? with the Windows help, and
# the unpacked krenvato.exe runs the example log as the POSIX build does.
#
#   zip_check.sh ZIP WORK POSIX_KRENVATO
set -euo pipefail
zip=${1:?} work=${2:?} posix=$(realpath "${3:?}")
: "${WINEPREFIX:?}"
export WINEDEBUG=${WINEDEBUG:--all}
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/unpacked"
work=$(realpath "$work") zip=$(realpath "$zip")
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

top=$(basename "$zip" .zip)
echo "--- unzip -l $(basename "$zip")"
unzip -l "$zip"
listed=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
expected=$(printf '%s\n' "$top/README.txt" "$top/krenvato.exe" "$top/krenvato.txt" "$top/msort.exe" "$top/msort.txt" |
  LC_ALL=C sort)
[ "$listed" = "$expected" ] || fail "the zip holds $(echo $listed) instead of $(echo $expected)"
unzip -q "$zip" -d "$work/unpacked"
dir=$work/unpacked/$top

# The texts: UTF-8 with a byte order mark, CR LF, no mojibake, the letters
# the pages hold read right.
for text in README.txt krenvato.txt msort.txt; do
  f=$dir/$text
  [ -f "$f" ] || continue
  python3 - "$f" <<'PY' || fail "$text is not Windows text"
import re, sys
data = open(sys.argv[1], 'rb').read()
problems = []
if not data.startswith(b'\xef\xbb\xbf'): problems.append('no byte order mark')
try:
    text = data[3:].decode('utf-8')
except UnicodeDecodeError as e:
    problems.append('not UTF-8: %s' % e)
    text = ''
bare = len(re.findall(rb'(?<!\r)\n', data)) + len(re.findall(rb'\r(?!\n)', data))
if bare: problems.append('%d line ends that are not CR LF' % bare)
if not data.endswith(b'\r\n'): problems.append('no line end at the end')
# UTF-8 read as Latin-1 or Windows-1252 and encoded again: "Ã¼", "â€".
mojibake = re.findall('[ÃÂâ][\u0080-\u00bf\u20ac\u201a-\u203a]', text)
if mojibake: problems.append('mojibake: %s' % ' '.join(sorted(set(mojibake))))
if '\ufffd' in text: problems.append('replacement characters')
for p in problems: print('%s: %s' % (sys.argv[1], p))
sys.exit(1 if problems else 0)
PY
done
grep -q "drücken" "$dir/krenvato.txt" || fail "krenvato.txt lacks the umlauts of the key prompt"
grep -q "Unzulässiger Funktionsaufruf" "$dir/README.txt" || fail "README.txt lacks the umlauts of code 5"

# Nothing of Linux in the manuals.
for text in krenvato.txt msort.txt; do
  for word in lpr kcmd SIGINT SIGTERM SIGHUP SIGQUIT /tmp ulimit O_TMPFILE mkstemp nohup "man krenvato" \
              "msort(1)" "krenvato(1)" "sort(1)" locale TERM; do
    ! grep -q -w -F -- "$word" "$dir/$text" || fail "$text speaks of $word"
  done
done

# README.txt: the install path is the zip's top folder, every file it names
# is in the zip (cmd.exe is the system's, out.txt an example of a
# redirection).
grep -q -F "C:\\Program Files\\$top\\krenvato.exe" "$dir/README.txt" ||
  fail "README.txt's install path is not C:\\Program Files\\$top\\krenvato.exe"
for named in $(grep -o -E '\b[a-z][a-z0-9_-]*\.(txt|exe|md)\b' "$dir/README.txt" | sort -u); do
  case $named in cmd.exe | out.txt) continue ;; esac
  [ -f "$dir/$named" ] || fail "README.txt names $named, which the zip does not hold"
done

# /? as the unpacked programs give it.
for program in krenvato msort; do
  help=$(cd "$work" && wine "$dir/$program.exe" "/?" </dev/null 2>/dev/null | tr -d '\r')
  echo "--- $program.exe /?"
  printf '%s\n' "$help" | iconv -f CP437 -t UTF-8
  for word in lpr "man " kcmd; do
    ! printf '%s' "$help" | grep -q -F -- "$word" || fail "$program.exe /? speaks of $word"
  done
  printf '%s' "$help" | grep -q -F "$program.txt" || fail "$program.exe /? does not name $program.txt"
done

# The unpacked program on the example log, against the POSIX build.
mkdir -p "$work/cases/example-3" && cp "$here/../../examples/PUSALIDE.LOG" "$work/cases/example-3/" &&
  echo 3 >"$work/cases/example-3/ARGS"
"$here/compare_runs.sh" "$posix" "$dir/krenvato.exe" "$work/runs" "$work/cases/example-3" ||
  fail "the unpacked krenvato.exe differs from the POSIX build"

echo "zip check: $failures failed"
[ "$failures" -eq 0 ]
