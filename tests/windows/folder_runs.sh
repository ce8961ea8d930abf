#!/usr/bin/env bash
# krenvato.exe where Windows users keep things, under Wine against the POSIX
# build, byte for byte:
#   - the example log in folders whose names lie outside any ANSI code page
#     (Łódź Logs, 日志) or inside it (Ärger Logs), an argument in UTF-8, and
#     a folder whose full name is the longest Wine starts a program in, so
#     that the log's full name passes MAX_PATH;
#   - installs in folders whose names hold %, ^, &, blanks or letters
#     outside the ANSI code page, and krenvato.exe alone without msort.exe,
#     with a planted msort.exe or msort.bat in the log folder: the planted
#     program never runs (its marker file PLANTED.RAN never appears), the
#     run is the POSIX build's (kcmd beside it, and without msort for the
#     lone krenvato.exe: the failed sort, 5; there cmd.exe is not started,
#     so no empty KRENVATO.TMP is made by its redirection as kcmd's makes
#     it, and that file is not compared);
#   - msort.exe gives back a UTF-8 argument unchanged (its argv is UTF-8).
#
#   folder_runs.sh SOURCE_DIR POSIX_BUILD_DIR WINDOWS_KRENVATO WINDOWS_MSORT PLANTED_EXE WORK
set -euo pipefail
source_dir=${1:?} posix_dir=${2:?} krenvato_exe=${3:?} msort_exe=${4:?} planted=${5:?} work=${6:?}
: "${WINEPREFIX:?}"
export WINEDEBUG=${WINEDEBUG:--all}
compare=$(dirname "$0")/compare_runs.sh
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

add_case() {  # dir args...
  local c=$1
  shift
  mkdir -p "$c" && cp "$source_dir/examples/PUSALIDE.LOG" "$c/"
  : >"$c/ARGS"
  for a in "$@"; do printf '%s\n' "$a" >>"$c/ARGS"; done
}

# ---- Log folders ----
# compare_runs.sh runs each case in WORK/windows/NAME: the long name is made
# so that that folder's Windows name (Z: and the Unix path) has 257 or 258
# characters, about the most a Wine process starts in (a folder beyond
# MAX_PATH is no current directory for a new process, on Windows either);
# PUSALIDE.LOG's full name then has about 270, more than MAX_PATH.
runs=$work/folders/runs
prefix="Z:$runs/windows/"
long=""
while [ $((${#prefix} + ${#long})) -lt 260 ]; do long+="Lange Namen "; done
long=${long:0:$((257 - ${#prefix}))}
long=${long% }_
cases=$work/folders/cases
for name in "Łódź Logs" "日志" "Ärger Logs" "$long"; do add_case "$cases/$name"; done
add_case "$cases/Łódź Logs 3" 3
add_case "$cases/Ärger Logs ä" ä
echo "longest log full name: $((${#prefix} + ${#long} + 13)) characters"
"$compare" "$posix_dir/krenvato" "$krenvato_exe" "$runs" "$cases"/* || fail "log folders"

# ---- Installs with planted programs ----
posix_alone=$work/posix-alone  # kcmd without msort: the missing sort on POSIX
mkdir -p "$posix_alone" && cp "$posix_dir/krenvato" "$posix_dir/kcmd" "$posix_alone/"
for install in "KRENVATO 100%" "A^B KRENVATO" "A&B KRENVATO" "Łukasz KRENVATO" "x%OS%y" "C Tools"; do
  dir="$work/install/$install"
  mkdir -p "$dir" && cp "$krenvato_exe" "$dir/krenvato.exe"
  posix=$posix_dir/krenvato
  if [ "$install" = "C Tools" ]; then
    posix=$posix_alone/krenvato  # krenvato.exe copied alone
  else
    cp "$msort_exe" "$dir/msort.exe"
  fi
  cases=$work/planted/$install/cases
  add_case "$cases/planted exe" 2
  cp "$planted" "$cases/planted exe/msort.exe"
  add_case "$cases/planted bat" 2
  printf '@echo planted msort.bat ran >PLANTED.RAN\r\n@exit 5\r\n' >"$cases/planted bat/msort.bat"
  runs=$work/planted/$install/runs
  ignored=""
  [ "$install" != "C Tools" ] || ignored=KRENVATO.TMP
  IGNORED_FILES=$ignored "$compare" "$posix" "$dir/krenvato.exe" "$runs" "$cases"/* || fail "install folder $install"
  for c in "$runs"/windows/*/; do
    [ ! -e "$c/PLANTED.RAN" ] || fail "install folder $install: the planted program in $(basename "$c") ran"
  done
  if [ "$install" = "C Tools" ]; then
    for rc in "$runs"/windows/*.rc; do
      [ "$(cat "$rc")" = 5 ] || fail "krenvato.exe alone: exit code $(cat "$rc") instead of 5"
    done
  fi
done

# ---- msort's argv ----
(cd "$work" && "$posix_dir/msort" -zä </dev/null >/dev/null 2>posix.err) || true
(cd "$work" && wine "$msort_exe" -zä </dev/null >/dev/null 2>windows.err) || true
grep -q -F -- "-zä" "$work/posix.err" || fail "the POSIX msort does not report its argument"
cmp -s "$work/posix.err" "$work/windows.err" || fail "msort.exe's report of a UTF-8 argument differs"

echo "folder runs: $failures failed"
[ "$failures" -eq 0 ]
