#!/usr/bin/env bash
# Builds krenvato and runs it on the example log in a scratch directory. It
# installs only the build tools (scripts/install-deps.sh build) and builds
# the three programs without the tests, in build/example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake -S . -B build/example -DCMAKE_BUILD_TYPE=Release -DKRENVATO_TESTS=OFF >/dev/null
cmake --build build/example -j "$(nproc)" --target krenvato msort kcmd
work=$(mktemp -d /tmp/krenvato-example-XXXXXX)
cp examples/PUSALIDE.LOG "$work/"
echo "=== running krenvato in $work ==="
status=0
(cd "$work" && "$OLDPWD/build/example/krenvato" "$@") || status=$?
echo
echo "=== exit status $status; files in $work ==="
ls -l "$work"
exit "$status"
