#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the plain Release
# builds with g++, the default clang++ and clang 16 and the packages made
# from the first (scripts/test-builds.sh), then a short libFuzzer run of
# every fuzz target, then the Windows build under Wine
# (scripts/test-windows.sh). It installs what the build and the tests need
# (scripts/install-deps.sh, both steps).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
scripts/install-deps.sh tests
jobs=$(nproc)
for preset in default asan; do
  echo "=== $preset build ==="
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" --output-on-failure
done
JOBS=$jobs scripts/test-builds.sh
echo "=== fuzz targets, 15 seconds each ==="
scripts/fuzz.sh --short 15
JOBS=$jobs scripts/test-windows.sh
