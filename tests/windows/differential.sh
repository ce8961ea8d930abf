#!/usr/bin/env bash
# The cross-platform differential test: COUNT generated hostile cases
# (hostile_logs.exe, seeded) through both builds.
#
#   differential.sh GENERATOR_EXE COUNT SEED POSIX_KRENVATO WINDOWS_KRENVATO WORK
set -euo pipefail
generator=${1:?} count=${2:?} seed=${3:?} posix=${4:?} windows=${5:?} work=${6:?}
export WINEDEBUG=${WINEDEBUG:--all}
rm -rf "$work" && mkdir -p "$work/cases"
wine "$generator" "$work/cases" "$count" "$seed"
exec "$(dirname "$0")/compare_runs.sh" "$posix" "$windows" "$work/runs" "$work/cases"/case-*
