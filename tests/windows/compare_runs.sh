#!/usr/bin/env bash
# Runs the same cases through the POSIX build and the Windows build (under
# Wine) and requires identical console bytes, files and exit codes.
#
#   compare_runs.sh POSIX_KRENVATO WINDOWS_KRENVATO WORK CASE_DIR...
#
# A case directory holds the files the run starts with and ARGS, the
# arguments one a line (ARGS itself is not given to the run). Both runs get
# standard input from /dev/null and standard output in a file. File names
# are compared without regard to case: Windows's cmd.exe creates the sort's
# output as krenvato.tmp where kcmd creates KRENVATO.TMP, and either
# spelling is the same file to the tool. IGNORED_FILES names files (upper
# case, separated by blanks) that are left out of the comparison.
set -uo pipefail
posix=${1:?} windows=${2:?} work=${3:?}
shift 3
: "${WINEPREFIX:?}"
export WINEDEBUG=${WINEDEBUG:--all}
rm -rf "$work" && mkdir -p "$work"

# One run: ARGS read, the case copied, the program started there.
run_case() {  # side program case
  local side=$1 program=$2 case=$3
  local dir="$work/$side/$(basename "$case")"
  mkdir -p "$dir" && cp -p "$case"/* "$dir"/ && rm -f "$dir/ARGS"
  local args=()
  while IFS= read -r a; do args+=("$a"); done <"$case/ARGS"
  if [ "$side" = posix ]; then
    # No controlling terminal and no COMSPEC: kcmd beside the program runs the sort.
    (cd "$dir" && env -u COMSPEC setsid "$program" "${args[@]}" </dev/null >"$work/$side/$(basename "$case").out" 2>/dev/null)
  else
    (cd "$dir" && wine "$program" "${args[@]}" </dev/null >"$work/$side/$(basename "$case").out" 2>/dev/null)
  fi
  echo $? >"$work/$side/$(basename "$case").rc"
}

# name<TAB>sha of every file, names upper-cased, sorted.
listing() {
  (cd "$1" && for f in *; do
     [ -e "$f" ] || continue
     case " ${IGNORED_FILES:-} " in *" $(printf '%s' "$f" | tr a-z A-Z) "*) continue ;; esac
     printf '%s\t%s\n' "$(printf '%s' "$f" | tr a-z A-Z)" "$(sha256sum <"$f" | cut -c1-64)"
   done) | LC_ALL=C sort
}

failures=0
for case in "$@"; do
  name=$(basename "$case")
  run_case posix "$posix" "$case"
  run_case windows "$windows" "$case"
  p=$work/posix/$name w=$work/windows/$name
  problem=""
  cmp -s "$p.rc" "$w.rc" || problem+=" exit code $(cat "$p.rc") vs $(cat "$w.rc");"
  cmp -s "$p.out" "$w.out" || problem+=" console bytes differ ($(cmp "$p.out" "$w.out" 2>&1 | head -1));"
  [ "$(listing "$p")" = "$(listing "$w")" ] || problem+=" files differ: $(diff <(listing "$p") <(listing "$w") | tr '\n' ' ');"
  if [ -n "$problem" ]; then
    echo "DIFFERENT $name:$problem"
    failures=$((failures + 1))
  fi
done
echo "$# cases, $failures different"
[ "$failures" -eq 0 ]
