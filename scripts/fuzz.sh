#!/usr/bin/env bash
# Fuzzes with libFuzzer: builds the fuzz targets with clang (15 or later),
# AddressSanitizer and UndefinedBehaviorSanitizer in build/fuzz, then runs
# one target for the given number of seconds over its corpus, or every
# target one after the other.
#
#   scripts/fuzz.sh                      every target, 60 seconds each
#   scripts/fuzz.sh --short 15           every target, 15 seconds each
#   scripts/fuzz.sh parse_number 600     one target, ten minutes
#
# New inputs the fuzzer finds go to build/fuzz/corpus/NAME (the seed corpus
# in fuzz/corpus/NAME is only read); a crashing input is written to
# build/fuzz/artifacts/ and the script fails (after the other targets have
# run, when it runs them all).
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(parse_number normalise_argument number_round_trip line_reader placement screen_model count_line
  kcmd_parse msort_fold)
default_seconds=60

# A clang of version 15 or later with libFuzzer (clang 16 from Debian 12's
# packages); clang 16 and its libFuzzer are installed when none is there.
find_clang() {
  local candidate
  for candidate in clang++-16 clang++-17 clang++-18 clang++-15 clang++; do
    command -v "$candidate" >/dev/null || continue
    local major
    major=$("$candidate" -dumpversion | cut -d. -f1)
    local probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }'
    if ((major >= 15)) && echo "$probe" | "$candidate" -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
      echo "$candidate"
      return
    fi
  done
}

clang=$(find_clang)
if [[ -z "$clang" ]]; then
  echo "installing clang-16 and libclang-rt-16-dev"
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang-16 libclang-rt-16-dev
  clang=$(find_clang)
fi

build() {
  cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKRENVATO_SANITIZE=ON -DKRENVATO_LIBFUZZER=ON -DKRENVATO_WERROR=ON >/dev/null
  local jobs
  jobs=$(nproc)
  ((jobs <= 8)) || jobs=8
  cmake --build build/fuzz -j "$jobs" --target "${@/#/fuzz_}"
}

run() {
  local name=$1 seconds=$2
  mkdir -p "build/fuzz/corpus/$name" build/fuzz/artifacts
  echo "=== fuzz_$name for $seconds s ==="
  "build/fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="build/fuzz/artifacts/$name-" "build/fuzz/corpus/$name" "fuzz/corpus/$name"
}

# Every target in turn; a target that finds a crash does not stop the
# others, and the script fails at the end, naming them.
run_all() {
  build "${targets[@]}"
  local name failed=()
  for name in "${targets[@]}"; do run "$name" "$1" || failed+=("$name"); done
  if ((${#failed[@]} > 0)); then
    echo "crashes found by: ${failed[*]} (inputs in build/fuzz/artifacts/)" >&2
    return 1
  fi
}

if (($# == 0)); then
  run_all "$default_seconds"
elif (($# == 2)) && [[ $1 == --short ]]; then
  [[ $2 =~ ^[1-9][0-9]*$ ]] || { echo "--short takes a number of seconds, not '$2'" >&2; exit 2; }
  run_all "$2"
elif (($# == 2)); then
  [[ " ${targets[*]} " == *" $1 "* ]] || { echo "unknown target '$1' (${targets[*]})" >&2; exit 2; }
  build "$1"
  run "$1" "$2"
else
  echo "usage: $0 [NAME SECONDS | --short SECONDS]   (NAME: ${targets[*]})" >&2
  exit 2
fi
