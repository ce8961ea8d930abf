#!/usr/bin/env bash
# Cross-builds krenvato.exe and msort.exe with MinGW-w64 (build/windows)
# and runs their tests under Wine: the portable unit tests, the example log,
# the log and install folders and the differential test against the POSIX
# build in build/default (which must be built first: scripts/test-all.sh
# does so). One Wine prefix per run, in the build directory. Then the
# release build with warnings as errors (build/windows-release-werror),
# its zip and the zip's check under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}
posix_build=${KRENVATO_POSIX_BUILD:-$PWD/build/default}
test -x "$posix_build/krenvato" || { echo "no POSIX build in $posix_build"; exit 1; }
build=build/windows
echo "=== windows build (MinGW-w64, tests under Wine) ==="
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKRENVATO_POSIX_BUILD="$posix_build" -DKRENVATO_WINEPREFIX="$PWD/$build/wineprefix"
cmake --build "$build" -j "$jobs"
# A fresh prefix per run: nothing of an earlier run's Wine state is used.
rm -rf "$build/wineprefix"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600

echo "=== windows release build (warnings as errors) and its zip ==="
release=build/windows-release-werror
cmake -S . -B "$release" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DKRENVATO_TESTS=OFF -DKRENVATO_WERROR=ON
cmake --build "$release" -j "$jobs" --target package
WINEPREFIX=$PWD/$build/wineprefix tests/windows/zip_check.sh "$release/krenvato-1.01-windows-x64.zip" \
  "$release/zip_check" "$posix_build/krenvato"
