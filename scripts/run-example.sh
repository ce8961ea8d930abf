#!/usr/bin/env bash
# Builds krenvato and runs it on the example log in a scratch directory.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target krenvato msort kcmd
work=$(mktemp -d /tmp/krenvato-example-XXXXXX)
cp examples/PUSALIDE.LOG "$work/"
echo "=== running krenvato in $work ==="
status=0
(cd "$work" && "$OLDPWD/build/default/krenvato" "$@") || status=$?
echo
echo "=== exit status $status; files in $work ==="
ls -l "$work"
exit "$status"
