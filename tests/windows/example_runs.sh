#!/usr/bin/env bash
# krenvato.exe on the example log under Wine against the POSIX build, byte
# for byte: several arguments, a second run over the first one's files, and
# a log directory that holds a program called msort.exe of its own (the run
# must still use ours).
#
#   example_runs.sh SOURCE_DIR POSIX_KRENVATO WINDOWS_KRENVATO PLANTED_EXE WORK
set -euo pipefail
source_dir=${1:?} posix=${2:?} windows=${3:?} planted=${4:?} work=${5:?}
cases=$work/cases
rm -rf "$cases" && mkdir -p "$cases"
add_case() {  # name args...
  local c=$cases/$1
  shift
  mkdir -p "$c" && cp "$source_dir/examples/PUSALIDE.LOG" "$c/"
  : >"$c/ARGS"
  for a in "$@"; do printf '%s\n' "$a" >>"$c/ARGS"; done
}
add_case example
add_case example-keep-3 3
add_case example-keep-0 0
add_case example-negative -1
add_case example-word abc
add_case example-overflow 1e39
add_case planted-msort 2
cp "$planted" "$cases/planted-msort/msort.exe"
add_case second-run 1
(cd "$cases/second-run" && env -u COMSPEC setsid "$posix" 5 </dev/null >/dev/null 2>&1 && rm -f KRENVATO.TMP) || true
exec "$(dirname "$0")/compare_runs.sh" "$posix" "$windows" "$work/runs" "$cases"/*
