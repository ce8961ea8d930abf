#!/usr/bin/env bash
# Builds the way users and packagers do, so that their builds stay clean: the
# plain Release build `cmake -B DIR -DCMAKE_BUILD_TYPE=Release` (tests on),
# with g++, with the system's default clang++ (clang 14 on Debian 12) and
# with clang 16, each with warnings as errors, and runs every test in each;
# then makes the packages from the g++ build and tries them
# (scripts/test-package.sh).
#
#   scripts/test-builds.sh           the builds, in build/gcc, build/clang and build/clang-16
#   JOBS=2 scripts/test-builds.sh    with two build and test jobs (default: nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}

configured_compiler() { sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$1/CMakeCache.txt"; }

# A user's build: the compiler given by CXX, as in `CXX=clang++ cmake ...`.
build_and_test() {
  local dir=$1 compiler=$2
  echo "=== $dir: $compiler, Release, warnings as errors ==="
  # CMake keeps the compiler of the first configure; a directory made with
  # another one (build/clang was clang 16 before) is made again.
  if [[ -f $dir/CMakeCache.txt && $(configured_compiler "$dir") != "$(command -v "$compiler")" ]]; then
    echo "$dir was configured with $(configured_compiler "$dir"), not $compiler: making it again"
    rm -rf "$dir"
  fi
  CXX=$compiler cmake -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKRENVATO_WERROR=ON >/dev/null
  if [[ $(configured_compiler "$dir") != "$(command -v "$compiler")" ]]; then
    echo "$dir was configured with $(configured_compiler "$dir"), not $compiler" >&2
    return 1
  fi
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest -j "$jobs" --timeout 600 --output-on-failure)
}

build_and_test build/gcc g++
build_and_test build/clang clang++
# clang 16 takes the call site from std::source_location, which clang 14
# lacks; the fuzzing uses it too. Skipped where clang++ is clang 16 already.
if [[ $(clang++ -dumpversion | cut -d. -f1) != 16 ]]; then
  build_and_test build/clang-16 clang++-16
fi
scripts/test-package.sh build/gcc
