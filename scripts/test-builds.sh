#!/usr/bin/env bash
# Builds the way users and packagers do, so that their builds stay clean: the
# plain Release build `cmake -B DIR -DCMAKE_BUILD_TYPE=Release` (tests on),
# once with g++ and once with clang, each with warnings as errors, and runs
# every test in both; then makes the packages from the g++ build and tries
# them (scripts/test-package.sh).
#
#   scripts/test-builds.sh           both builds, in build/gcc and build/clang
#   JOBS=2 scripts/test-builds.sh    with two build and test jobs (default: nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}

# The code needs std::source_location, which clang has from version 15 on;
# scripts/install-deps.sh installs clang 16.
find_clang() {
  local candidate
  for candidate in clang++-16 clang++-17 clang++-18 clang++-15 clang++; do
    command -v "$candidate" >/dev/null || continue
    if (($("$candidate" -dumpversion | cut -d. -f1) >= 15)); then
      echo "$candidate"
      return
    fi
  done
  echo "no clang++ of version 15 or later" >&2
  return 1
}

# A user's build: the compiler given by CXX, as in `CXX=clang++ cmake ...`.
build_and_test() {
  local dir=$1 compiler=$2
  echo "=== $dir: $compiler, Release, warnings as errors ==="
  CXX=$compiler cmake -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKRENVATO_WERROR=ON >/dev/null
  local configured
  configured=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt")
  if [[ $(basename "$configured") != "$compiler" && $(command -v "$compiler") != "$configured" ]]; then
    echo "$dir was configured with $configured, not $compiler: remove $dir" >&2
    return 1
  fi
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest -j "$jobs" --timeout 600 --output-on-failure)
}

build_and_test build/gcc g++
build_and_test build/clang "$(find_clang)"
scripts/test-package.sh build/gcc
